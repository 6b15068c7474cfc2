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
    FileIdentity identity;
    if (identityOfHandle(h, identity)) {
        if (const char* input = inputWithIdentity(identity)) {
            CloseHandle(h);
            return refuseOutput(name, input);
        }
    }
    // A file on a disk is emptied; a device (NUL, a console) or a pipe is
    // written as it is.
    if (GetFileType(h) == FILE_TYPE_DISK && !SetEndOfFile(h)) {
        int status = errnoOfSystemError(GetLastError());
        CloseHandle(h);
        return status;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_WRONLY);
    if (fd < 0) {
        CloseHandle(h);
        return EIO;
    }
    std::FILE* f = _fdopen(fd, "wb");
    if (f == nullptr) {
        int status = failureStatus();
        _close(fd);
        return status;
    }
    out.reset(f);
    return 0;
}

#else

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "driver/settings.h"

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

int openOutputFile(const std::string& name, FilePtr& out)
{
    out.reset();
    // Not O_TRUNC: the file is emptied only once the open descriptor is known
    // not to be an input. With --no-clobber, O_EXCL: only a new file is
    // written, and no other can take its name in between.
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | (runOptions.noClobber ? O_EXCL : 0), 0666);
    if (fd < 0) {
        int status = failureStatus();
        // An input the user may not write (a capture kept read-only) is
        // still named as the input it is.
        if (const char* input = inputSameAs(name.c_str()))
            return refuseOutput(name, input);
        if (status == EEXIST && runOptions.noClobber)
            return refuseExistingOutput(name);
        return status;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int status = failureStatus();
        close(fd);
        return status;
    }
    if (const char* input = inputWithIdentity(st)) {
        close(fd);
        return refuseOutput(name, input);
    }
    // An empty file is left as it is: on ext4, truncating even an empty
    // file makes its close wait for the blocks of all that was written to
    // be allocated.
    if (S_ISREG(st.st_mode) && st.st_size != 0 && ftruncate(fd, 0) != 0) {
        int status = failureStatus();
        close(fd);
        return status;
    }
    std::FILE* f = fdopen(fd, "wb");
    if (f == nullptr) {
        int status = failureStatus();
        close(fd);
        return status;
    }
    out.reset(f);
    return 0;
}

#endif

int refuseExistingOutput(const std::string& name)
{
    showProblem(name, "exists; not replaced");
    return EEXIST;
}
