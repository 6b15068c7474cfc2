// SPDX-License-Identifier: Apache-2.0
// POSIX: identities, opens and the standard streams' descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace platform {

namespace {

// Sockets, pipes and terminals come out as other; missing is never returned here, since a filled
// stat means the file exists.
FileKind kindOf(const struct stat& st)
{
    if (S_ISREG(st.st_mode))
        return FileKind::regular;
    if (S_ISDIR(st.st_mode))
        return FileKind::directory;
    return FileKind::other;
}

FileId idOf(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

FileFacts factsOf(const struct stat& st)
{
    FileFacts facts;
    facts.kind = kindOf(st);
    facts.identified = true;
    facts.id = idOf(st);
    facts.mode = static_cast<unsigned>(st.st_mode & 0777);
    // A negative st_size would turn into a huge unsigned number, hence the 0.
    facts.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return facts;
}

// Meant to follow directly on the failed call, whose callers here set errno to 0 beforehand, so
// that no stale value is reported. EIO stands in for an unset errno: a failure must not return 0,
// which means success.
int lastError()
{
    return errno != 0 ? errno : EIO;
}

// Puts a stream of the C library's mode on fd, which it then owns; fd is
// closed when that fails. Returns 0 or the error number.
int streamOnDescriptor(int fd, const char* mode, Stream& out)
{
    errno = 0;
    std::FILE* f = fdopen(fd, mode);
    if (f == nullptr) {
        int error = lastError();
        close(fd);
        return error;
    }
    out.reset(f);
    return 0;
}

}  // namespace

Stream openStream(const std::string& name, const char* mode)
{
    return Stream(std::fopen(name.c_str(), mode));
}

int openForReading(const std::string& name, Stream& in, bool& seekable)
{
    errno = 0;
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return lastError();
    seekable = lseek(fd, 0, SEEK_CUR) != -1;
    return streamOnDescriptor(fd, "rb", in);
}

bool readableOnce(const std::string& name)
{
    struct stat st;
    return stat(name.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

int readStreamStart(std::FILE* in, unsigned char* bytes, std::size_t most, std::size_t& got, std::uint64_t& size)
{
    // Read at an offset: the descriptor's position, and so the stream's,
    // stays where it is.
    got = 0;
    size = 0;
    const int fd = fileno(in);
    struct stat st;
    if (fstat(fd, &st) == 0)
        size = static_cast<std::uint64_t>(st.st_size);
    while (got < most) {
        errno = 0;
        ssize_t n = pread(fd, bytes + got, most - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return lastError();
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

int readDescriptor(int fd, unsigned char* bytes, std::size_t most, std::size_t& got)
{
    got = 0;
    errno = 0;
    ssize_t n = read(fd, bytes, most);
    if (n < 0)
        return lastError();
    got = static_cast<std::size_t>(n);
    return 0;
}

namespace {

// The folder that TMPDIR names, empty where it is not set; read once, on
// whichever thread asks first.
const std::string& namedTemporaryFolder()
{
    static const std::string folder = [] {
        const char* named = std::getenv("TMPDIR");
        return std::string(named != nullptr ? named : "");
    }();
    return folder;
}

// A file in folder that nobody else can reach, or -1 with errno set.
int scratchFileIn(const std::string& folder)
{
    int fd = -1;
#ifdef O_TMPFILE
    fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
#endif
    if (fd >= 0)
        return fd;
    // A name for the moment between the making and the removal only.
    std::string name = folder + "/veltrane-stdin-XXXXXX";
    errno = 0;
    fd = mkstemp(&name[0]);
    if (fd < 0)
        return -1;
    unlink(name.c_str());
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

}  // namespace

void readTemporaryFolder()
{
    namedTemporaryFolder();
}

int makeScratchFile(Stream& file)
{
    // A TMPDIR that cannot take the file leaves /tmp.
    const std::string& named = namedTemporaryFolder();
    int fd = named.empty() ? -1 : scratchFileIn(named);
    if (fd < 0)
        fd = scratchFileIn("/tmp");
    if (fd < 0)
        return lastError();
    return streamOnDescriptor(fd, "w+b", file);
}

bool identityOfPath(const std::string& path, FileId& id)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    id = idOf(st);
    return true;
}

bool identityOfStream(std::FILE* f, FileId& id)
{
    struct stat st;
    if (f == nullptr || fstat(fileno(f), &st) != 0)
        return false;
    id = idOf(st);
    return true;
}

int factsOfStream(std::FILE* f, FileFacts& facts)
{
    errno = 0;
    struct stat st;
    if (fstat(fileno(f), &st) != 0)
        return lastError();
    facts = factsOf(st);
    return 0;
}

FileFacts factsOfPath(const std::string& path)
{
    struct stat st;
    // Any failure of stat gives the default facts, kind missing: a dangling link or a folder that
    // may not be searched as well as an absent name.
    if (stat(path.c_str(), &st) != 0)
        return FileFacts{};
    return factsOf(st);
}

bool nameTaken(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool nameMissing(const std::string& path)
{
    struct stat st;
    // Other failures, such as EACCES, leave the question open and give false; nameTaken is false
    // for them too.
    return lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

int factsOfHandle(Handle h, FileFacts& facts)
{
    errno = 0;
    struct stat st;
    if (fstat(static_cast<int>(h), &st) != 0)
        return lastError();
    facts = factsOf(st);
    return 0;
}

int openForWriting(const std::string& name, OpenRule rule, Handle& h)
{
    // existingOnly adds no flag. O_TRUNC is left out for every rule, so the contents survive until
    // truncateHandle is called.
    int flags = O_WRONLY;
    if (rule == OpenRule::createOrOpen)
        flags |= O_CREAT;
    else if (rule == OpenRule::createNew)
        flags |= O_CREAT | O_EXCL;
    errno = 0;
    int fd = open(name.c_str(), flags, 0666);
    if (fd < 0)
        return lastError();
    h = fd;
    return 0;
}

int truncateHandle(Handle h)
{
    errno = 0;
    return ftruncate(static_cast<int>(h), 0) == 0 ? 0 : lastError();
}

void closeHandle(Handle h)
{
    close(static_cast<int>(h));
}

int streamOnHandle(Handle h, Stream& out)
{
    return streamOnDescriptor(static_cast<int>(h), "wb", out);
}

int standardStreamWriting(const FileFacts& facts)
{
    // A terminal is often all three.
    if (!facts.identified)
        return -1;
    // The order decides when several streams share the file: with 1 and 2 both on it, 1 is
    // returned.
    for (int fd : {1, 2, 0}) {
        int flags = fcntl(fd, F_GETFL);
        struct stat standard;
        // A closed descriptor fails F_GETFL and is passed over, as is a read-only one, such as the
        // null device that takeClosedStandardDescriptors puts in place.
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || fstat(fd, &standard) != 0)
            continue;
        if (idOf(standard) == facts.id)
            return fd;
    }
    return -1;
}

int standardStreamNamed(const std::string& name)
{
    struct stat st;
    return stat(name.c_str(), &st) == 0 ? standardStreamWriting(factsOf(st)) : -1;
}

bool identityOfStandardStream(int fd, FileId& id)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    id = idOf(st);
    return true;
}

FileFacts factsOfStandardStream(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? factsOf(st) : FileFacts{};
}

int copyStandardStream(int fd, Stream& out)
{
    // "wb" changes neither the file nor the descriptor's flags.
    errno = 0;
    // The copy gets number 3 or higher, so it cannot fill a closed standard descriptor. Closing
    // the stream closes only this copy.
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0)
        return lastError();
    return streamOnHandle(copy, out);
}

void takeClosedStandardDescriptors()
{
    // The lowest free descriptor is the one an open gets: taken in order,
    // each closed one of 0, 1, 2 is the lowest free when its turn comes.
    int callerError = errno;
    for (int fd = 0; fd <= 2; ++fd) {
        // Only EBADF means closed. The test reads errno only after fcntl has returned -1, so an
        // older value does no harm.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int taken = open("/dev/null", O_RDONLY);
        // Another number means that the slot was filled in the meantime, for instance by another
        // thread; the extra descriptor is then given back.
        if (taken >= 0 && taken != fd)
            close(taken);
    }
    errno = callerError;
}

std::string errorText(int error)
{
    char buffer[256];
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    return strerror_r(error, buffer, sizeof buffer);  // the GNU form: its text, in buffer or static
#else
    if (strerror_r(error, buffer, sizeof buffer) != 0)
        return "Unknown error " + std::to_string(error);
    return buffer;
#endif
}

}  // namespace platform
