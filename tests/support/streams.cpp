// Streams for the writer and reader tests.
#include "support/streams.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "driver/program_end.h"

std::FILE* tempStream()
{
    std::FILE* f = std::tmpfile();
    if (f == nullptr)
        throw std::runtime_error("tmpfile failed");
    return f;
}

std::FILE* streamOf(const std::string& text)
{
    std::FILE* f = tempStream();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    return f;
}

std::FILE* failedStream()
{
    std::FILE* f = std::fopen("/dev/full", "wb");
    if (f == nullptr)
        throw std::runtime_error("cannot open /dev/full");
    std::fputc('x', f);
    std::fflush(f);
    return f;
}

std::string readBack(std::FILE* f)
{
    std::fflush(f);
    std::rewind(f);
    std::string text;
    int c;
    while ((c = std::getc(f)) != EOF)
        text += static_cast<char>(c);
    return text;
}

Ending endingOf(const std::function<void()>& call)
{
    Ending ending;
    testing::internal::CaptureStderr();
    try {
        call();
    } catch (const ProgramEnd& end) {
        ending.ended = true;
        ending.status = end.status;
    }
    ending.err = testing::internal::GetCapturedStderr();
    return ending;
}
