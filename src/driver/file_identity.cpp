// Identities of the input files, and the output open that checks them.
#include "driver/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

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
    // not to be an input.
    int fd = open(name.c_str(), O_WRONLY | O_CREAT, 0666);
    if (fd < 0) {
        int status = failureStatus();
        // An input the user may not write (a capture kept read-only) is
        // still named as the input it is.
        if (const char* input = inputSameAs(name.c_str()))
            return refuseOutput(name, input);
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
    if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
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
