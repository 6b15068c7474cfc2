// SPDX-License-Identifier: Apache-2.0
// The temporary file of an export kind's output.
#include "driver/temporary_output.h"

#ifdef _WIN32

// Windows: the temporary is made with CreateFileW beside the output, marked
// to be deleted when its handle closes until it is committed (however the
// program ends, killed or by Ctrl+C, no temporary is left), and moved onto
// the output with MoveFileExW. Windows has no file modes to carry over.
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "driver/failure_reason.h"
#include "driver/file_identity.h"
#include "driver/naming.h"
#include "driver/settings.h"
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
HANDLE pendingHandle = INVALID_HANDLE_VALUE;  // the temporary's, until its stream is committed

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
    pendingHandle = INVALID_HANDLE_VALUE;
}

// Marks the temporary to be deleted when its handle closes, or clears the
// mark. Returns 0 or the error number.
int markForDeletion(HANDLE h, bool deleteOnClose)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleteOnClose ? TRUE : FALSE;
    if (SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition))
        return 0;
    return errnoOfSystemError(GetLastError());
}

}  // namespace

int openTemporaryOutput(const std::string& outName, FilePtr& out)
{
    discardTemporaryOutput();
    std::wstring finalName = wideText(outName);
    if (runOptions.noClobber && GetFileAttributesW(finalName.c_str()) != INVALID_FILE_ATTRIBUTES)
        return refuseExistingOutput(outName);
    ExistingOutput existing;
    if (int status = openOutputUnlessRegular(outName, out, existing)) {
        if (status != EEXIST)
            noteErrorReason(outName, status);  // EEXIST: a refusal that says why
        return status;
    }
    if (out)
        return 0;  // a standard stream, a device or a pipe

    // The temporary's name does not grow with the output's. Shared for
    // deletion, so that the console handler's DeleteFileW works while it is
    // open.
    std::size_t start = lastComponentStart(outName, PathRule::windows);
    std::wstring folder = wideText(outName.substr(0, start));
    std::random_device seed;
    std::mt19937 random(seed());
    HANDLE h = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    std::wstring name;
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        name = folder + L".veltrane-" + std::to_wstring(100000 + random() % 900000);
        h = CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        error = GetLastError();
        if (h == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS)
            break;
    }
    if (h == INVALID_HANDLE_VALUE) {
        noteErrorReason(outName, errnoOfSystemError(error));
        return errnoOfSystemError(error);
    }
    if (int status = markForDeletion(h, true)) {
        CloseHandle(h);
        DeleteFileW(name.c_str());
        noteErrorReason(outName, status);
        return status;
    }
    EnterCriticalSection(pendingLock());
    pendingName = name;
    pending = true;
    LeaveCriticalSection(pendingLock());
    pendingHandle = h;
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
    // The temporary is kept from here on: its handle closes with the stream.
    if (pending && out) {
        HANDLE h = pendingHandle;
        pendingHandle = INVALID_HANDLE_VALUE;
        if (int status = markForDeletion(h, false)) {
            out.reset();
            discardTemporaryOutput();
            endProgram("veltrane: %s: %s\n", outName.c_str(), std::strerror(status));
        }
    }
    closeOutput(out, outName);
    if (!pending)
        return;
    // A link made to an input while the output was written is not followed.
    if (const char* input = inputSameAs(outName.c_str())) {
        discardTemporaryOutput();
        endProgram("veltrane: %s: is the input %s; not written\n", outName.c_str(), input);
    }
    // With --no-clobber the move never replaces a file that appeared
    // meanwhile.
    if (!MoveFileExW(pendingName.c_str(), target.c_str(), runOptions.noClobber ? 0 : MOVEFILE_REPLACE_EXISTING)) {
        DWORD error = GetLastError();
        discardTemporaryOutput();
        if (runOptions.noClobber && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS))
            endProgram("veltrane: %s: exists; not replaced\n", outName.c_str());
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
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/failure_reason.h"
#include "driver/file_identity.h"
#include "driver/settings.h"

namespace {

// The pending temporary's name, NUL-terminated, in storage that a signal
// handler may read: the handler only calls unlink on it. The flag is read
// by the handler on whichever thread the signal reaches, so it is an
// atomic that needs no lock; the name is in place before the flag is set.
std::vector<char> pendingName;
std::atomic<bool> pending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler reads the flag");

// The signals whose default action ends the process without a crash: each
// that is at its default when the program starts removes the temporary
// first. One that the program inherits as ignored (nohup, a caller that
// wants a failed write to report EPIPE or EFBIG) stays ignored. Crash
// signals (SIGSEGV, SIGABRT, ...) are left alone: after one, the program's
// state cannot be trusted.
constexpr int removingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGXFSZ};

// The removing signals, for blocking them while the temporary's name is
// recorded.
sigset_t removingSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : removingSignals)
        sigaddset(&set, signal);
    return set;
}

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
    pending = false;
    pendingName.clear();
}

std::string target;  // the output's final name while a temporary is pending

// Removes the temporary, then ends the process by the same signal, with its
// default action, once the handler returns and the signal is unblocked: the
// exit status still tells which signal it was. Only async-signal-safe calls.
extern "C" void removeAndRaise(int signal)
{
    int callerError = errno;
    if (pending.load())
        unlink(pendingName.data());
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    std::raise(signal);
    errno = callerError;
}

// Puts the temporary at target only where no file of that name exists:
// renamed without replacing where the system can, else linked (which never
// replaces) and then removed under its own name. Returns 0 or the error
// number.
int placeWithoutReplacing(const char* temporary, const char* target)
{
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, temporary, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
#endif
    if (link(temporary, target) != 0)
        return errno;
    unlink(temporary);
    return 0;
}

}  // namespace

int openTemporaryOutput(const std::string& outName, FilePtr& out)
{
    discardTemporaryOutput();
    struct stat st;
    if (runOptions.noClobber && lstat(outName.c_str(), &st) == 0)
        return refuseExistingOutput(outName);
    ExistingOutput existing;
    if (int status = openOutputUnlessRegular(outName, out, existing)) {
        if (status != EEXIST)
            noteErrorReason(outName, status);  // EEXIST: a refusal that says why
        return status;
    }
    if (out)
        return 0;  // a standard stream, a device or a named pipe

    // The temporary's name does not grow with the output's, so that any
    // name the folder takes can be replaced.
    std::string finalName = finalTarget(outName);
    std::size_t slash = finalName.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : finalName.substr(0, slash + 1);
    std::string pattern = folder + ".veltrane-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');

    // Blocked while the name is being recorded, so that a signal never
    // finds a temporary that it would not remove.
    sigset_t block = removingSignalSet();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &block, &previous);
    errno = 0;
    int fd = mkstemp(name.data());
    if (fd >= 0) {
        pendingName = name;
        pending = true;
        target = finalName;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (fd < 0) {
        int status = failureStatus();
        noteErrorReason(outName, status);
        return status;
    }

    // Only the permission bits of a replaced file are carried over: a
    // set-user-ID, set-group-ID or sticky bit is not given to new contents.
    if (fchmod(fd, existing.exists ? static_cast<mode_t>(existing.mode) : newFileMode()) != 0) {
        int status = failureStatus();
        close(fd);
        discardTemporaryOutput();
        noteErrorReason(outName, status);
        return status;
    }
    out.reset(fdopen(fd, "wb"));
    if (!out) {
        int status = failureStatus();
        close(fd);
        discardTemporaryOutput();
        noteErrorReason(outName, status);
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
    if (runOptions.noClobber) {
        int error = placeWithoutReplacing(pendingName.data(), target.c_str());
        if (error != 0) {
            discardTemporaryOutput();
            if (error == EEXIST)
                endProgram("veltrane: %s: exists; not replaced\n", outName.c_str());
            endProgram("veltrane: %s: %s\n", outName.c_str(), std::strerror(error));
        }
    } else if (std::rename(pendingName.data(), target.c_str()) != 0) {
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
    for (int signal : removingSignals) {
        struct sigaction inherited {};
        if (sigaction(signal, nullptr, &inherited) != 0)
            continue;
        bool byDefault = (inherited.sa_flags & SA_SIGINFO) == 0 && inherited.sa_handler == SIG_DFL;
        if (byDefault)
            sigaction(signal, &action, nullptr);
    }
}

#endif
