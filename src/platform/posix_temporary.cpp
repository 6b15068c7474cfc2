// SPDX-License-Identifier: Apache-2.0
// POSIX: the temporary beside an output, its rename into place, and the
// thread that takes the signals which end the program and removes the
// temporaries first.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/temporary_registry.h"

namespace platform {

namespace {

// The signals whose default action ends the process without a crash: each
// that is at its default (and not blocked) when the program starts is
// taken by the signal thread, which removes the temporaries first. One
// that the program inherits as ignored (nohup, a caller that wants a failed
// write to report EPIPE or EFBIG) stays ignored and unblocked: blocked, it
// would be kept pending and taken. Crash signals (SIGSEGV, SIGABRT, ...)
// are left alone: after one, the program's state cannot be trusted.
constexpr int removingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGXFSZ};

// The signals the signal thread takes, written before it starts.
sigset_t takenSignals;
std::atomic<bool> signalThreadRuns{false};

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

// The signal thread: waits for one of the signals it takes, then, holding
// the registry's lock for good (no thread makes or places a temporary from
// then on), removes the recorded temporaries and ends the process by that
// signal with its default action, so that the exit status still tells
// which it was. It waits for nothing else: a conversion in progress is
// not finished.
void* takeSignals(void*)
{
    int number = 0;
    while (sigwait(&takenSignals, &number) != 0) {
    }
    removeRecordedTemporaries(removeName);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(number, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    raise(number);  // pending on this thread until the mask lets it through
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + number);  // not reached: the default action of each ends the process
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

// A new name ".veltrane-XXXXXX" in folder.
std::string temporaryName(const std::string& folder)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::string made = folder + ".veltrane-";
    for (int i = 0; i < 6; ++i)
        made += letters[random() % (sizeof letters - 1)];
    return made;
}

#ifdef O_TMPFILE
// Whether an unnamed temporary can be linked into place: linkat reaches its
// file through /proc/self/fd (AT_EMPTY_PATH would need a privilege), which
// is looked at once.
bool unnamedLinkable()
{
    static const bool linkable = access("/proc/self/fd", X_OK) == 0;
    return linkable;
}

std::string descriptorPath(Handle fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// Puts the unnamed temporary at its target. One link where no file has the
// name: it never replaces one, and fails with EEXIST where one is there. To
// replace that file, the temporary is linked under a name of its own, which
// is renamed onto the target. The link is made and recorded under the
// registry's lock, so that a signal never finds the name unrecorded; the
// rename, which may flush the new file's data and free the replaced one's,
// goes without the lock, so that the jobs of a batch do it side by side (a
// signal meanwhile removes the recorded name, and the target keeps what it
// had, or it has the new file already).
int placeUnnamed(Temporary& temporary, bool replace)
{
    if (temporary.kept == noHandle)
        return EBADF;  // its stream was closed without keepTemporary: the file is gone
    const char* target = temporary.target.c_str();
    std::string from = descriptorPath(temporary.kept);
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, target, AT_SYMLINK_FOLLOW) == 0)
        return 0;
    int error = errno;
    if (error != EEXIST || !replace)
        return error;
    std::size_t slash = temporary.target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : temporary.target.substr(0, slash + 1);
    std::string made;
    TemporaryRecord* record = nullptr;
    {
        std::lock_guard<std::mutex> lock(registryLock());
        for (int attempt = 0; attempt < 100 && record == nullptr; ++attempt) {
            made = temporaryName(folder);
            if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, made.c_str(), AT_SYMLINK_FOLLOW) != 0) {
                error = errno;
                if (error == EEXIST)
                    continue;
                return error;
            }
            record = recordTemporary(made.c_str(), made.size());
            if (record == nullptr) {
                unlink(made.c_str());
                return ENOMEM;
            }
        }
    }
    if (record == nullptr)
        return error;
    error = std::rename(made.c_str(), target) == 0 ? 0 : errno;
    std::lock_guard<std::mutex> lock(registryLock());
    if (error != 0)
        unlink(made.c_str());
    forgetTemporary(record);
    return error;
}
#endif

}  // namespace

int makeTemporaryBeside(const std::string& name, unsigned mode, TargetName state, Temporary& temporary, bool named)
{
    // A name that nothing has is no link: it is its own target.
    std::string target = state == TargetName::missing ? name : finalTarget(name);
    std::size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);

    // A new file gets what creating a file in the folder gives (0666 less
    // the umask, or what the folder's default ACL says): nothing changes
    // its mode after.
    int fd = -1;
#ifdef O_TMPFILE
    // The temporary is made without a name: making it takes no entry in the
    // folder (whose lock every thread that creates, renames or first looks
    // up a name there waits for), and nothing is left behind however the
    // program ends, killed included. Where it cannot be (a file system
    // without such files, no /proc), the named temporary below is made
    // instead.
    if (!named && unnamedLinkable())
        fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    temporary.unnamed = fd >= 0;
#else
    (void)named;  // every temporary is named
#endif
    if (fd < 0) {
        // The temporary's name does not grow with the output's, so that any
        // name the folder takes can be replaced. Made and recorded under the
        // registry's lock, so that a signal never finds it unrecorded.
        std::lock_guard<std::mutex> lock(registryLock());
        std::string made;
        int error = EEXIST;
        for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
            made = temporaryName(folder);
            errno = 0;
            fd = open(made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            error = fd < 0 ? (errno != 0 ? errno : EIO) : 0;
        }
        if (error != 0)
            return error;
        temporary.record = recordTemporary(made.c_str(), made.size());
        if (temporary.record == nullptr) {
            close(fd);
            unlink(made.c_str());
            return ENOMEM;
        }
    }
    temporary.handle = fd;
    temporary.target = target;

    // Only the permission bits of a replaced file are carried over: a
    // set-user-ID, set-group-ID or sticky bit is not given to new contents.
    if (state == TargetName::replaced) {
        errno = 0;
        if (fchmod(fd, static_cast<mode_t>(mode & 0777)) != 0) {
            int error = errno != 0 ? errno : EIO;
            close(fd);
            temporary.handle = noHandle;
            removeTemporary(temporary);
            return error;
        }
    }
    return 0;
}

std::string temporaryPath(const Temporary& temporary)
{
    if (temporary.unnamed || temporary.record == nullptr)
        return std::string();
    std::lock_guard<std::mutex> lock(registryLock());
    return recordedName(temporary.record);
}

int keepTemporary(Temporary& temporary)
{
    if (!temporary.unnamed || temporary.handle == noHandle || temporary.kept != noHandle)
        return 0;
    errno = 0;
    int copy = fcntl(static_cast<int>(temporary.handle), F_DUPFD_CLOEXEC, 3);
    if (copy < 0)
        return errno != 0 ? errno : EIO;
    temporary.kept = copy;
    return 0;
}

int placeTemporary(Temporary& temporary, bool replace)
{
#ifdef O_TMPFILE
    if (temporary.unnamed) {
        if (int error = placeUnnamed(temporary, replace))
            return error;
        close(static_cast<int>(temporary.kept));
        temporary = Temporary{};
        return 0;
    }
#endif
    if (temporary.record == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(registryLock());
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
    if (temporary.unnamed) {
        // Gone with its last descriptor: the stream's, if it is still open,
        // and the copy.
        if (temporary.kept != noHandle)
            close(static_cast<int>(temporary.kept));
        temporary = Temporary{};
        return;
    }
    if (temporary.record == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(registryLock());
        unlink(recordedName(temporary.record));
        forgetTemporary(temporary.record);
    }
    temporary = Temporary{};
}

void removeTemporariesOnSignals()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    sigset_t blocked;
    pthread_sigmask(SIG_SETMASK, nullptr, &blocked);
    sigemptyset(&takenSignals);
    for (int signal : removingSignals) {
        struct sigaction inherited {};
        if (sigismember(&blocked, signal) == 1 || sigaction(signal, nullptr, &inherited) != 0)
            continue;
        if ((inherited.sa_flags & SA_SIGINFO) == 0 && inherited.sa_handler == SIG_DFL)
            sigaddset(&takenSignals, signal);
    }
    // Blocked here before the thread is made: every thread made from now
    // on, this one's and the library's, inherits the mask, so that only
    // the signal thread takes them. Blocked, SIGPIPE and SIGXFSZ only make
    // the failed write report EPIPE or EFBIG (see passOnWriteSignal).
    pthread_sigmask(SIG_BLOCK, &takenSignals, nullptr);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, takeSignals, nullptr) != 0) {
        pthread_sigmask(SIG_UNBLOCK, &takenSignals, nullptr);  // ended by them as they come
        return;
    }
    pthread_detach(thread);
    signalThreadRuns.store(true, std::memory_order_release);
}

void passOnWriteSignal()
{
    if (!signalThreadRuns.load(std::memory_order_acquire))
        return;
    sigset_t pending;
    if (sigpending(&pending) != 0)
        return;
    for (int number : {SIGPIPE, SIGXFSZ}) {
        if (sigismember(&takenSignals, number) == 1 && sigismember(&pending, number) == 1) {
            kill(getpid(), number);
            for (;;)
                pause();  // until the signal thread ends the process
        }
    }
}

}  // namespace platform
