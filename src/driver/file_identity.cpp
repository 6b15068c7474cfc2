// SPDX-License-Identifier: Apache-2.0
// Identities of the input files, and the output open that checks them.
#include "driver/file_identity.h"

#ifdef _WIN32

// Windows: a file is known by the serial number of its volume and its file
// index (GetFileInformationByHandle); a name is opened to ask, which follows
// symbolic links as the open of a conversion does.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "driver/settings.h"
#include "driver/standard_output.h"
#include "driver/windows_text.h"

namespace {

struct FileIdentity {
    DWORD volume;
    std::uint64_t index;
};

bool identityOfHandle(HANDLE h, FileIdentity& identity)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &info))
        return false;
    identity = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    return true;
}

bool identityOfPath(const char* path, FileIdentity& identity)
{
    HANDLE h = CreateFileW(wideText(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool known = identityOfHandle(h, identity);
    CloseHandle(h);
    return known;
}

bool sameFile(const FileIdentity& a, const FileIdentity& b)
{
    return a.volume == b.volume && a.index == b.index;
}

struct NamedFile {
    std::string name;
    FileIdentity identity;
};

std::vector<NamedFile> recordedArguments;
bool haveConvertedInput = false;
NamedFile convertedInput;

// The input that a file of this identity is, or nullptr.
const char* inputWithIdentity(const FileIdentity& identity)
{
    if (haveConvertedInput && sameFile(convertedInput.identity, identity))
        return convertedInput.name.c_str();
    for (const NamedFile& file : recordedArguments) {
        if (sameFile(file.identity, identity))
            return file.name.c_str();
    }
    return nullptr;
}

int refuseOutput(const std::string& name, const char* input)
{
    std::fprintf(stderr, "veltrane: %s: is the input %s; not written\n", name.c_str(), input);
    return EEXIST;
}

}  // namespace

void recordInputFiles(int argc, const char* const* argv)
{
    forgetInputFiles();
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        FileIdentity identity;
        if (arg[0] == '-' || !identityOfPath(arg, identity))
            continue;
        recordedArguments.push_back({arg, identity});
    }
}

void forgetInputFiles()
{
    recordedArguments.clear();
    haveConvertedInput = false;
    convertedInput.name.clear();
}

void noteConvertedInput(const char* path, std::FILE* in)
{
    FileIdentity identity;
    haveConvertedInput =
        in != nullptr && identityOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(in))), identity);
    if (haveConvertedInput)
        convertedInput = {path, identity};
}

const char* inputSameAs(const char* path)
{
    FileIdentity identity;
    if (!identityOfPath(path, identity))
        return nullptr;
    return inputWithIdentity(identity);
}

int refuseInputAsOutput(const std::string& name)
{
    const char* input = inputSameAs(name.c_str());
    return input ? refuseOutput(name, input) : 0;
}

namespace {

// The standard descriptor on the same file on a disk as h: 1 or 2 in that
// order; -1 when none is. Standard input is opened for reading only, and a
// console or a pipe has no identity to compare.
int standardDescriptorOf(HANDLE h)
{
    FileIdentity identity;
    if (GetFileType(h) != FILE_TYPE_DISK || !identityOfHandle(h, identity))
        return -1;
    const struct {
        int fd;
        DWORD handle;
    } streams[] = {{1, STD_OUTPUT_HANDLE}, {2, STD_ERROR_HANDLE}};
    for (const auto& stream : streams) {
        HANDLE standard = GetStdHandle(stream.handle);
        FileIdentity standardIdentity;
        if (standard != nullptr && standard != INVALID_HANDLE_VALUE && GetFileType(standard) == FILE_TYPE_DISK &&
            identityOfHandle(standard, standardIdentity) && sameFile(identity, standardIdentity))
            return stream.fd;
    }
    return -1;
}

// Puts a binary stream on the descriptor fd into out; closes fd when that
// fails. Returns 0 or the error number.
int streamOnDescriptor(int fd, FilePtr& out)
{
    std::FILE* f = _fdopen(fd, "wb");
    if (f == nullptr) {
        int status = failureStatus();
        _close(fd);
        return status;
    }
    out.reset(f);
    return 0;
}

// The same on the handle h, which is closed when that fails.
int streamOnHandle(HANDLE h, FilePtr& out)
{
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_WRONLY);
    if (fd < 0) {
        CloseHandle(h);
        return EIO;
    }
    return streamOnDescriptor(fd, out);
}

// The output is the file of a standard stream: its bytes go through a copy
// of that stream's descriptor, which shares its position, after all that
// the program wrote to standard output before.
int openStandardCopy(int standard, FilePtr& out)
{
    flushStandardOutput();
    errno = 0;
    int fd = _dup(standard);
    if (fd < 0)
        return failureStatus();
    _setmode(fd, _O_BINARY);  // the copy's mode only: no CR is put before each LF
    return streamOnDescriptor(fd, out);
}

// The checks of an opened output handle h: an input is refused and the file
// of a standard stream is written through that stream, h being closed in
// both cases and status set to the outcome. False when h is neither.
bool settledByIdentity(HANDLE h, const std::string& name, FilePtr& out, int& status)
{
    FileIdentity identity;
    const char* input = identityOfHandle(h, identity) ? inputWithIdentity(identity) : nullptr;
    int standard = input ? -1 : standardDescriptorOf(h);
    if (!input && standard < 0)
        return false;
    CloseHandle(h);
    status = input ? refuseOutput(name, input) : openStandardCopy(standard, out);
    return true;
}

}  // namespace

int openOutputFile(const std::string& name, FilePtr& out)
{
    out.reset();
    // OPEN_ALWAYS, not CREATE_ALWAYS: the file is emptied only once the open
    // handle is known not to be an input.
    // With --no-clobber, CREATE_NEW: only a new file is written.
    HANDLE h = CreateFileW(wideText(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           runOptions.noClobber ? CREATE_NEW : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        int status = errnoOfSystemError(error);
        // A folder cannot be opened for writing: said as elsewhere.
        DWORD attributes = GetFileAttributesW(wideText(name).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            status = EISDIR;
        // An input the user may not write (a capture kept read-only) is
        // still named as the input it is.
        if (const char* input = inputSameAs(name.c_str()))
            return refuseOutput(name, input);
        if (runOptions.noClobber && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS))
            return refuseExistingOutput(name);
        return status;
    }
    // The file of a standard stream is never emptied.
    int settled = 0;
    if (settledByIdentity(h, name, out, settled))
        return settled;
    // A file on a disk is emptied; a device (NUL, a console) or a pipe is
    // written as it is.
    if (GetFileType(h) == FILE_TYPE_DISK && !SetEndOfFile(h)) {
        int status = errnoOfSystemError(GetLastError());
        CloseHandle(h);
        return status;
    }
    return streamOnHandle(h, out);
}

int openOutputUnlessRegular(const std::string& name, FilePtr& out, ExistingOutput& existing)
{
    out.reset();
    existing = {};
    // Neither created nor emptied: a file on a disk is only looked at here.
    std::wstring wideName = wideText(name);
    HANDLE h = CreateFileW(wideName.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        int status = errnoOfSystemError(GetLastError());
        if (const char* input = inputSameAs(name.c_str()))
            return refuseOutput(name, input);
        // A file that cannot be opened for writing now (read-only, or open
        // elsewhere), or none: left to the temporary. A folder fails as the
        // open did.
        DWORD attributes = GetFileAttributesW(wideName.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return 0;
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            existing.exists = true;
            return 0;
        }
        return status;
    }
    int settled = 0;
    if (settledByIdentity(h, name, out, settled))
        return settled;
    if (GetFileType(h) == FILE_TYPE_DISK) {
        CloseHandle(h);
        existing.exists = true;
        return 0;
    }
    // A device (NUL, a console) or a pipe: written through the handle that
    // was checked.
    return streamOnHandle(h, out);
}

#else

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "driver/settings.h"
#include "driver/standard_output.h"

namespace {

struct FileIdentity {
    dev_t device;
    ino_t inode;
};

bool sameFile(const FileIdentity& a, const struct stat& b)
{
    return a.device == b.st_dev && a.inode == b.st_ino;
}

struct NamedFile {
    std::string name;
    FileIdentity identity;
};

std::vector<NamedFile> recordedArguments;
bool haveConvertedInput = false;
NamedFile convertedInput;

// The input that a file of this identity is, or nullptr.
const char* inputWithIdentity(const struct stat& st)
{
    if (haveConvertedInput && sameFile(convertedInput.identity, st))
        return convertedInput.name.c_str();
    for (const NamedFile& file : recordedArguments) {
        if (sameFile(file.identity, st))
            return file.name.c_str();
    }
    return nullptr;
}

}  // namespace

void recordInputFiles(int argc, const char* const* argv)
{
    forgetInputFiles();
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        struct stat st;
        if (arg[0] == '-' || stat(arg, &st) != 0)
            continue;
        recordedArguments.push_back({arg, {st.st_dev, st.st_ino}});
    }
}

void forgetInputFiles()
{
    recordedArguments.clear();
    haveConvertedInput = false;
    convertedInput.name.clear();
}

void noteConvertedInput(const char* path, std::FILE* in)
{
    struct stat st;
    haveConvertedInput = in != nullptr && fstat(fileno(in), &st) == 0;
    if (haveConvertedInput)
        convertedInput = {path, {st.st_dev, st.st_ino}};
}

const char* inputSameAs(const char* path)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return nullptr;
    return inputWithIdentity(st);
}

namespace {

int refuseOutput(const std::string& name, const char* input)
{
    std::fprintf(stderr, "veltrane: %s: is the input %s; not written\n", name.c_str(), input);
    return EEXIST;
}

}  // namespace

int refuseInputAsOutput(const std::string& name)
{
    const char* input = inputSameAs(name.c_str());
    return input ? refuseOutput(name, input) : 0;
}

namespace {

// The standard descriptor open for writing on the same file as st: 1, 2 or
// 0 in that order (a terminal is often all three); -1 when none is.
int standardDescriptorOf(const struct stat& st)
{
    for (int fd : {1, 2, 0}) {
        int flags = fcntl(fd, F_GETFL);
        struct stat standard;
        if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || fstat(fd, &standard) != 0)
            continue;
        if (standard.st_dev == st.st_dev && standard.st_ino == st.st_ino)
            return fd;
    }
    return -1;
}

// Puts a binary stream on the descriptor fd into out; closes fd when that
// fails. Returns 0 or the error number.
int streamOnDescriptor(int fd, FilePtr& out)
{
    std::FILE* f = fdopen(fd, "wb");
    if (f == nullptr) {
        int status = failureStatus();
        close(fd);
        return status;
    }
    out.reset(f);
    return 0;
}

// The output is the file of a standard stream: its bytes go through a copy
// of that stream's descriptor, which shares its position and its append
// mode, and after all that the program wrote to standard output before
// ("wb" changes neither the file nor the descriptor's flags).
int openStandardCopy(int standard, FilePtr& out)
{
    flushStandardOutput();
    errno = 0;
    int fd = fcntl(standard, F_DUPFD_CLOEXEC, 3);
    if (fd < 0)
        return failureStatus();
    return streamOnDescriptor(fd, out);
}

// An output name that no open reaches (a link to /dev/stdout on a socket)
// may still name a standard stream; the stream's own descriptor is then
// what is compared with the inputs. -1 when the name is no standard stream.
int standardDescriptorNamed(const std::string& name, const char*& input)
{
    struct stat st;
    int standard = stat(name.c_str(), &st) == 0 ? standardDescriptorOf(st) : -1;
    input = nullptr;
    if (standard >= 0 && fstat(standard, &st) == 0)
        input = inputWithIdentity(st);
    return standard;
}

// For an output name that could not be opened: when it names a standard
// stream, that stream's file is refused as an input or written through the
// stream, and status is set to the outcome. False when it names none.
bool settledAsStandardStream(const std::string& name, FilePtr& out, int& status)
{
    const char* input = nullptr;
    int standard = standardDescriptorNamed(name, input);
    if (input != nullptr)
        status = refuseOutput(name, input);
    else if (standard >= 0)
        status = openStandardCopy(standard, out);
    return input != nullptr || standard >= 0;
}

// The checks of an opened output descriptor fd, whose status st gets: an
// input is refused and the file of a standard stream is written through
// that stream, fd being closed in both cases (and when fstat fails) and
// status set to the outcome. False when fd is neither.
bool settledByIdentity(int fd, const std::string& name, FilePtr& out, struct stat& st, int& status)
{
    if (fstat(fd, &st) != 0) {
        status = failureStatus();
        close(fd);
        return true;
    }
    const char* input = inputWithIdentity(st);
    int standard = input ? -1 : standardDescriptorOf(st);
    if (!input && standard < 0)
        return false;
    close(fd);
    status = input ? refuseOutput(name, input) : openStandardCopy(standard, out);
    return true;
}

}  // namespace

int openOutputFile(const std::string& name, FilePtr& out)
{
    out.reset();
    // Not O_TRUNC: the file is emptied only once the open descriptor is known
    // not to be an input. With --no-clobber, O_EXCL: only a new file is
    // written, and no other can take its name in between.
    errno = 0;
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | (runOptions.noClobber ? O_EXCL : 0), 0666);
    if (fd < 0) {
        int status = failureStatus();
        // An input the user may not write (a capture kept read-only) is
        // still named as the input it is.
        if (const char* input = inputSameAs(name.c_str()))
            return refuseOutput(name, input);
        if (status == EEXIST && runOptions.noClobber)
            return refuseExistingOutput(name);
        settledAsStandardStream(name, out, status);
        return status;
    }
    // The file of a standard stream (reached through /dev/stdout, or named
    // as the file that standard output appends to) is never emptied.
    struct stat st;
    int settled = 0;
    if (settledByIdentity(fd, name, out, st, settled))
        return settled;
    // An empty file is left as it is: on ext4, truncating even an empty
    // file makes its close wait for the blocks of all that was written to
    // be allocated.
    if (S_ISREG(st.st_mode) && st.st_size != 0 && ftruncate(fd, 0) != 0) {
        int status = failureStatus();
        close(fd);
        return status;
    }
    return streamOnDescriptor(fd, out);
}

int openOutputUnlessRegular(const std::string& name, FilePtr& out, ExistingOutput& existing)
{
    out.reset();
    existing = {};
    // Neither created nor emptied: a regular file is only looked at here.
    errno = 0;
    int fd = open(name.c_str(), O_WRONLY);
    struct stat st;
    if (fd < 0) {
        int status = failureStatus();
        if (const char* input = inputSameAs(name.c_str()))
            return refuseOutput(name, input);
        if (settledAsStandardStream(name, out, status))
            return status;
        // A regular file that this user may not write (or a missing one) is
        // still replaced by a temporary; anything else fails as the open did.
        if (stat(name.c_str(), &st) != 0)
            return 0;
        if (S_ISREG(st.st_mode)) {
            existing = {true, static_cast<unsigned>(st.st_mode & 0777)};
            return 0;
        }
        return status;
    }
    int settled = 0;
    if (settledByIdentity(fd, name, out, st, settled))
        return settled;
    if (S_ISREG(st.st_mode)) {
        close(fd);
        existing = {true, static_cast<unsigned>(st.st_mode & 0777)};
        return 0;
    }
    // A device or a named pipe: written through the descriptor that was
    // checked.
    return streamOnDescriptor(fd, out);
}

#endif

int refuseExistingOutput(const std::string& name)
{
    showProblem(name, "exists; not replaced");
    return EEXIST;
}
