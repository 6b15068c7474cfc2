// The temporary file of an export kind's output.
#include "driver/temporary_output.h"

#ifdef _WIN32

// Windows: the temporary is made with CreateFileW beside the output and
// moved onto it with MoveFileExW; a Ctrl+C or a closed console removes it.
// Windows has no file modes to carry over.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "driver/file_identity.h"
#include "driver/naming.h"
#include "driver/windows_text.h"

namespace {

CRITICAL_SECTION* pendingLock()
{
    static CRITICAL_SECTION lock;
    static bool ready = (InitializeCriticalSection(&lock), true);
    (void)ready;
    return &lock;
}

std::wstring pendingName;  // guarded by pendingLock()
bool pending = false;
std::wstring target;       // the output's name while a temporary is pending

BOOL WINAPI removeOnConsoleEnd(DWORD)
{
    EnterCriticalSection(pendingLock());
    if (pending)
        DeleteFileW(pendingName.c_str());
    pending = false;
    LeaveCriticalSection(pendingLock());
    return FALSE;  // the default handler ends the program
}

void forget()
{
    EnterCriticalSection(pendingLock());
    pending = false;
    pendingName.clear();
    LeaveCriticalSection(pendingLock());
}

// Whether the name exists and is something other than a file on a disk (a
// device such as NUL, a pipe, a folder).
bool isSpecial(const std::wstring& name)
{
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    HANDLE h = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool special = GetFileType(h) != FILE_TYPE_DISK;
    CloseHandle(h);
    return special;
}

}  // namespace

int openTemporaryOutput(const std::string& outName, FilePtr& out)
{
    discardTemporaryOutput();
    std::wstring finalName = wideText(outName);
    if (isSpecial(finalName)) {
        errno = 0;
        out = openFile(outName, "wb");
        return out ? 0 : failureStatus();
    }

    std::size_t start = lastComponentStart(outName, PathRule::windows);
    std::wstring folder = wideText(outName.substr(0, start));
    std::wstring base = wideText(outName.substr(start));
    std::random_device seed;
    std::mt19937 random(seed());
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    std::wstring name;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        name = folder + L"." + base + L"." + std::to_wstring(100000 + random() % 900000);
        h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        error = GetLastError();
        if (h == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS)
            break;
    }
    if (h == INVALID_HANDLE_VALUE)
        return errnoOfSystemError(error);
    EnterCriticalSection(pendingLock());
    pendingName = name;
    pending = true;
    LeaveCriticalSection(pendingLock());
    target = finalName;

    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_WRONLY);
    if (fd < 0) {
        CloseHandle(h);
        discardTemporaryOutput();
        return EIO;
    }
    out.reset(_fdopen(fd, "wb"));
    if (!out) {
        int status = failureStatus();
        _close(fd);
        discardTemporaryOutput();
        return status;
    }
    return 0;
}

void commitTemporaryOutput(FilePtr& out, const std::string& outName)
{
    closeOutput(out, outName);
    if (!pending)
        return;
    // A link made to an input while the output was written is not followed.
    if (const char* input = inputSameAs(outName.c_str())) {
        discardTemporaryOutput();
        endProgram("veltrane: %s: is the input %s; not written\n", outName.c_str(), input);
    }
    if (!MoveFileExW(pendingName.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DWORD error = GetLastError();
        discardTemporaryOutput();
        endProgram("veltrane: %s: %s\n", outName.c_str(), std::strerror(errnoOfSystemError(error)));
    }
    forget();
}

void discardTemporaryOutput()
{
    EnterCriticalSection(pendingLock());
    if (pending)
        DeleteFileW(pendingName.c_str());
    LeaveCriticalSection(pendingLock());
    forget();
}

void removeTemporaryOnSignals()
{
    SetConsoleCtrlHandler(removeOnConsoleEnd, TRUE);
}

#else

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/file_identity.h"

namespace {

// The pending temporary's name, NUL-terminated, in storage that a signal
// handler may read: the handler only calls unlink on it.
std::vector<char> pendingName;
volatile std::sig_atomic_t pending = 0;

// The file a name finally refers to: symbolic links are followed one by
// one (a relative target is taken from the link's own folder), also to a
// target that does not exist yet.
std::string finalTarget(std::string path)
{
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size())
            return path;
        std::string target(link.data(), static_cast<std::size_t>(n));
        std::size_t slash = path.rfind('/');
        if (target[0] != '/' && slash != std::string::npos)
            target = path.substr(0, slash + 1) + target;
        path = target;
    }
    return path;
}

// The mode of a new output: 0666 less the umask.
mode_t newFileMode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

void forget()
{
    pending = 0;
    pendingName.clear();
}

std::string target;  // the output's final name while a temporary is pending

extern "C" void removeAndRaise(int signal)
{
    if (pending)
        unlink(pendingName.data());
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

}  // namespace

int openTemporaryOutput(const std::string& outName, FilePtr& out)
{
    discardTemporaryOutput();
    std::string finalName = finalTarget(outName);
    struct stat st;
    bool exists = stat(finalName.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        errno = 0;
        out = openFile(outName, "wb");
        return out ? 0 : failureStatus();
    }

    std::size_t slash = finalName.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : finalName.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? finalName : finalName.substr(slash + 1);
    std::string pattern = folder + "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');

    // Blocked while the name is being recorded, so that a signal never
    // finds a temporary that it would not remove.
    sigset_t block, previous;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigprocmask(SIG_BLOCK, &block, &previous);
    errno = 0;
    int fd = mkstemp(name.data());
    if (fd >= 0) {
        pendingName = name;
        pending = 1;
        target = finalName;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (fd < 0)
        return failureStatus();

    if (fchmod(fd, exists ? (st.st_mode & 07777) : newFileMode()) != 0) {
        int status = failureStatus();
        close(fd);
        discardTemporaryOutput();
        return status;
    }
    out.reset(fdopen(fd, "wb"));
    if (!out) {
        int status = failureStatus();
        close(fd);
        discardTemporaryOutput();
        return status;
    }
    return 0;
}

void commitTemporaryOutput(FilePtr& out, const std::string& outName)
{
    closeOutput(out, outName);
    if (!pending)
        return;
    // A link made to an input while the output was written is not followed.
    if (const char* input = inputSameAs(target.c_str())) {
        discardTemporaryOutput();
        endProgram("veltrane: %s: is the input %s; not written\n", outName.c_str(), input);
    }
    if (std::rename(pendingName.data(), target.c_str()) != 0) {
        int error = errno;
        discardTemporaryOutput();
        endProgram("veltrane: %s: %s\n", outName.c_str(), std::strerror(error));
    }
    forget();
}

void discardTemporaryOutput()
{
    if (!pending)
        return;
    unlink(pendingName.data());
    forget();
}

void removeTemporaryOnSignals()
{
    struct sigaction action {};
    action.sa_handler = removeAndRaise;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

#endif
