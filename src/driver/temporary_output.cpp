// The temporary file of an export kind's output.
#include "driver/temporary_output.h"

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
