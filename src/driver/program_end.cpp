// SPDX-License-Identifier: Apache-2.0
// Ending the program early, and stream ownership.
#include "driver/program_end.h"

#include <cerrno>
#include <cstdarg>

#include "driver/failure_reason.h"

void endProgram(const char* format, ...)
{
    showReason();
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    throw ProgramEnd{1};
}

void showProblem(const std::string& name, const char* format, ...)
{
    std::fprintf(stderr, "veltrane: %s: ", name.c_str());
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

// The stream keeps the C library's own buffer: the sample loops read and
// write whole blocks of 64 KiB, which go past it to the file directly.
FilePtr openFile(const std::string& name, const char* mode)
{
    return platform::openStream(name, mode);
}

void endWithWriteError(const char* name)
{
    noteErrorReason(name, errno);
    endProgram("Write Error on %s\n", name);
}

int failureStatus()
{
    return errno != 0 ? errno : EIO;
}

int readFailureStatus(std::FILE* in)
{
    return std::ferror(in) && errno != 0 ? errno : EIO;
}
