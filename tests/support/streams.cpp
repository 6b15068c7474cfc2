// SPDX-License-Identifier: Apache-2.0
// Streams for the writer and reader tests.
#include "support/streams.h"

#include <gtest/gtest.h>

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#endif

#include "cli/printed_messages.h"
#include "core/record_driver.h"
#include "core/streams.h"

#ifdef _WIN32
// A new file of a name no other has, in the temporary folder, opened in
// mode. The C runtime's tmpfile() makes its files under names that test
// programs running at once share, so that one may open another's.
static std::FILE* newTemporaryFile(const char* mode)
{
    char dir[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof dir, dir);
    if (n == 0 || n > MAX_PATH || GetTempFileNameA(dir, "vel", 0, name) == 0)  // makes the file
        throw std::runtime_error("cannot make a temporary file");
    std::FILE* f = std::fopen(name, mode);
    if (f == nullptr)
        throw std::runtime_error(std::string("cannot open ") + name);
    return f;
}

std::FILE* tempStream()
{
    return newTemporaryFile("w+bTD");  // D: removed when closed
}
#else
std::FILE* tempStream()
{
    std::FILE* f = std::tmpfile();
    if (f == nullptr)
        throw std::runtime_error("tmpfile failed");
    return f;
}
#endif

std::FILE* streamOf(const std::string& text)
{
    std::FILE* f = tempStream();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    return f;
}

#ifdef _WIN32
// Windows has no device that fails every write: a temporary file open for
// reading only fails them as well.
std::FILE* failedStream()
{
    std::FILE* f = newTemporaryFile("rbD");
    std::fputc('x', f);
    std::fflush(f);
    return f;
}
#else
std::FILE* failedStream()
{
    std::FILE* f = std::fopen("/dev/full", "wb");
    if (f == nullptr)
        throw std::runtime_error("cannot open /dev/full");
    std::fputc('x', f);
    std::fflush(f);
    return f;
}
#endif

std::string readBack(std::FILE* f)
{
    std::fflush(f);
    std::rewind(f);
    std::string text;
    // An int, so that a 0xFF byte stays distinct from EOF.
    int c;
    while ((c = std::getc(f)) != EOF)
        text += static_cast<char>(c);
    return text;
}

Status convertedInProcess(const ConversionSettings& settings, const std::string& path, std::string& err,
                          InputKind kind)
{
    RunFiles run;
    PrintedMessages messages(run);
    Conversion c(settings, messages, path);
    testing::internal::CaptureStderr();
    Status status = convertInput(c, path.c_str(), kind);
    std::fputs(classicLine(status).c_str(), stderr);
    err = testing::internal::GetCapturedStderr();
    return status;
}
