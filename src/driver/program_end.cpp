// Ending the program early, and stream ownership.
#include "driver/program_end.h"

#include <cerrno>
#include <cstdarg>

#ifdef _WIN32
#include "driver/windows_text.h"
#endif

void endProgram(const char* format, ...)
{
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
#ifdef _WIN32
    // File names are UTF-8, whatever the system's code page.
    return FilePtr(_wfopen(wideText(name).c_str(), wideText(mode).c_str()));
#else
    return FilePtr(std::fopen(name.c_str(), mode));
#endif
}

void endWithWriteError(const char* name)
{
    endProgram("Write Error on %s\n", name);
}

void closeOutput(FilePtr& out, const std::string& outName)
{
    std::FILE* f = out.release();
    if (f == nullptr)
        return;
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        endWithWriteError(outName.c_str());
}

int failureStatus()
{
    return errno != 0 ? errno : EIO;
}

int readFailureStatus(std::FILE* in)
{
    return std::ferror(in) && errno != 0 ? errno : EIO;
}
