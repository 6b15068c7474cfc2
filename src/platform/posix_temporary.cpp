// SPDX-License-Identifier: Apache-2.0
// POSIX: the temporary beside an output, its rename into place, and the
// signals that remove it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/platform.h"
#include "platform/temporary_registry.h"

namespace platform {

namespace {

// The signals whose default action ends the process without a crash: each
// that is at its default when the program starts removes the temporaries
// first. One that the program inherits as ignored (nohup, a caller that
// wants a failed write to report EPIPE or EFBIG) stays ignored. Crash
// signals (SIGSEGV, SIGABRT, ...) are left alone: after one, the program's
// state cannot be trusted.
constexpr int removingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGXFSZ};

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

void removeName(const char* name)
{
    unlink(name);
}

// Removes the temporaries, then ends the process by the same signal, with
// its default action, once the handler returns and the signal is
// unblocked: the exit status still tells which signal it was. Only
// async-signal-safe calls.
extern "C" void removeAndRaise(int signal)
{
    int callerError = errno;
    removeRecordedTemporaries(removeName);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    std::raise(signal);
    errno = callerError;
}

// Puts the temporary at target only where no file of that name exists:
// renamed without replacing where the system can, else linked (which never
// replaces) and then removed under its own name.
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

namespace {

// The process's file mode creation mask as Linux shows it in
// /proc/self/status ("Umask:\t0022"), read without changing it; false where
// the system does not show it.
bool shownUmask(mode_t& mask)
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr)
        return false;
    char line[256];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status) != nullptr) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value);
            found = true;
        }
    }
    std::fclose(status);
    return found;
}

}  // namespace

unsigned newFileMode()
{
    // umask() can only be read by setting it: between the two calls the
    // mask is 0, and two threads doing this at once can leave it 0 for
    // good. Where the system shows the mask it is read instead; elsewhere
    // the threads of this program take turns.
    mode_t mask = 0;
    if (!shownUmask(mask)) {
        static std::mutex turns;
        std::lock_guard<std::mutex> turn(turns);
        mask = umask(0);
        umask(mask);
    }
    return 0666 & ~mask;
}

int makeTemporaryBeside(const std::string& name, unsigned mode, Temporary& temporary)
{
    // The temporary's name does not grow with the output's, so that any
    // name the folder takes can be replaced.
    std::string target = finalTarget(name);
    std::size_t slash = target.rfind('/');
    std::string pattern = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".veltrane-XXXXXX";
    std::vector<char> made(pattern.begin(), pattern.end());
    made.push_back('\0');

    // Blocked on this thread while the name is being recorded, so that a
    // signal never finds a temporary that it would not remove.
    sigset_t block = removingSignalSet();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &block, &previous);
    errno = 0;
    int fd = mkstemp(made.data());
    int error = fd < 0 ? (errno != 0 ? errno : EIO) : 0;
    TemporaryRecord* record = nullptr;
    if (fd >= 0) {
        record = recordTemporary(made.data(), made.size() - 1);
        if (record == nullptr) {
            close(fd);
            unlink(made.data());
            error = ENOMEM;
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (error != 0)
        return error;
    temporary.handle = fd;
    temporary.target = target;
    temporary.record = record;

    // Only the permission bits of a replaced file are carried over: a
    // set-user-ID, set-group-ID or sticky bit is not given to new contents.
    errno = 0;
    if (fchmod(fd, static_cast<mode_t>(mode & 0777)) != 0) {
        error = errno != 0 ? errno : EIO;
        close(fd);
        temporary.handle = noHandle;
        removeTemporary(temporary);
        return error;
    }
    return 0;
}

int keepTemporary(Temporary&)
{
    return 0;
}

int placeTemporary(Temporary& temporary, bool replace)
{
    if (temporary.record == nullptr)
        return 0;
    const char* name = recordedName(temporary.record);
    int error = 0;
    if (!replace)
        error = placeWithoutReplacing(name, temporary.target.c_str());
    else if (std::rename(name, temporary.target.c_str()) != 0)
        error = errno;
    if (error != 0)
        return error;
    forgetTemporary(temporary.record);
    temporary = Temporary{};
    return 0;
}

void removeTemporary(Temporary& temporary)
{
    if (temporary.record == nullptr)
        return;
    unlink(recordedName(temporary.record));
    forgetTemporary(temporary.record);
    temporary = Temporary{};
}

void removeTemporariesOnSignals()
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

}  // namespace platform
