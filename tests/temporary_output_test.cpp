// SPDX-License-Identifier: Apache-2.0
// The open of an export's output when its name is swapped at the moment it
// is opened: a link to /dev/null that becomes a link to the input just
// before the system opens it. This program stands in for the C library's
// open and fopen, so that the swap happens inside the call; the input must
// be refused by the descriptor that the open gave, with not a byte of it
// changed. POSIX only (the program is labelled posix).
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/output_file.h"
#include "support/harness.h"
#include "support/streams.h"

namespace {

// While set, the first open or fopen of swapName points the link at
// swapTarget first.
std::string swapName;
std::string swapTarget;

void swapWhenOpened(const char* path)
{
    if (swapName.empty() || swapName != path)
        return;
    unlink(swapName.c_str());
    if (symlink(swapTarget.c_str(), swapName.c_str()) != 0)
        std::perror("symlink");
    swapName.clear();
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int openWithSwap(const char* name, const char* path, int flags, va_list args)
{
    mode_t mode = (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(args, unsigned)) : 0;
    swapWhenOpened(path);
    using Open = int (*)(const char*, int, ...);
    static Open real = next<Open>(name);
    return real(path, flags, mode);
}

}  // namespace

// The symbols themselves, whatever names the headers give the calls (with
// 64-bit file offsets, open is open64).
extern "C" int openInPlace(const char* path, int flags, ...) __asm__("open");
extern "C" int open64InPlace(const char* path, int flags, ...) __asm__("open64");
extern "C" std::FILE* fopenInPlace(const char* path, const char* mode) __asm__("fopen");
extern "C" std::FILE* fopen64InPlace(const char* path, const char* mode) __asm__("fopen64");

extern "C" int openInPlace(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    int fd = openWithSwap("open", path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int open64InPlace(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    int fd = openWithSwap("open64", path, flags, args);
    va_end(args);
    return fd;
}

extern "C" std::FILE* fopenInPlace(const char* path, const char* mode)
{
    swapWhenOpened(path);
    using Fopen = std::FILE* (*)(const char*, const char*);
    static Fopen real = next<Fopen>("fopen");
    return real(path, mode);
}

extern "C" std::FILE* fopen64InPlace(const char* path, const char* mode)
{
    swapWhenOpened(path);
    using Fopen = std::FILE* (*)(const char*, const char*);
    static Fopen real = next<Fopen>("fopen64");
    return real(path, mode);
}

namespace {

class TemporaryOutputTest : public StateTest {
protected:
    void TearDown() override { swapName.clear(); }
};

TEST_F(TemporaryOutputTest, LinkSwappedToTheInputAsItIsOpenedIsRefused)
{
    TempDir dir;
    const std::string input = dir.file("a.wfm");
    const std::string output = dir.file("a.npy");
    const std::string text(100000, 'x');
    writeFileText(input, text);
    ASSERT_EQ(0, symlink("/dev/null", output.c_str()));
    const char* argv[] = {"veltrane", "--npy", input.c_str()};
    RunFiles files;
    files.recordInputs(3, argv);
    OutputFile file(files);

    swapName = output;
    swapTarget = input;
    Status status = file.open(output, OutputFile::Form::whole);
    EXPECT_TRUE(swapName.empty());  // the swap was made
    EXPECT_TRUE(!status.ok() && !status.saidAll);
    EXPECT_EQ(Status::Kind::isInput, status.kind);
    EXPECT_FALSE(file.stream());
    EXPECT_EQ("veltrane: " + output + ": is the input " + input + "; not written\n", classicLine(status));
    const std::string after = readFileText(input);
    EXPECT_EQ(text.size(), after.size());
    EXPECT_TRUE(after == text);
    EXPECT_EQ(sortedNames({"a.npy", "a.wfm"}), listDir(dir.path()));
}

}  // namespace
