// SPDX-License-Identifier: Apache-2.0
// The noted reason of a failed file.
#include "driver/failure_reason.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "driver/settings.h"

namespace {

std::string inputName;
std::string reasonName;
std::string reasonText;
bool noted = false;

void noteFormatted(const std::string& name, const char* format, std::va_list args)
{
    if (noted)
        return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    reasonName = name;
    reasonText = text;
    noted = true;
}

}  // namespace

void startFileReasons(const char* input)
{
    inputName = input;
    noted = false;
    reasonName.clear();
    reasonText.clear();
}

void noteReason(const std::string& name, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    noteFormatted(name, format, args);
    va_end(args);
}

void noteInputReason(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    noteFormatted(inputName, format, args);
    va_end(args);
}

void noteErrorReason(const std::string& name, int error)
{
    noteReason(name, "%s", std::strerror(error != 0 ? error : EIO));
}

void noteInputEnd(std::FILE* in, const char* format, ...)
{
    if (std::ferror(in) && errno != 0) {
        noteErrorReason(inputName, errno);
        return;
    }
    std::va_list args;
    va_start(args, format);
    noteFormatted(inputName, format, args);
    va_end(args);
}

void showReason()
{
    if (noted && runOptions.verbose)
        std::fprintf(stderr, "veltrane: %s: %s\n", reasonName.c_str(), reasonText.c_str());
    noted = false;
}

std::string quotedBytes(const unsigned char* bytes, std::size_t count)
{
    std::string text = "\"";
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char c = bytes[i];
        switch (c) {
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\t':
            text += "\\t";
            break;
        case '\\':
            text += "\\\\";
            break;
        case '"':
            text += "\\\"";
            break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                text += static_cast<char>(c);
            } else {
                static const char digits[] = "0123456789abcdef";
                text += "\\x";
                text += digits[c >> 4];
                text += digits[c & 0xF];
            }
        }
    }
    return text + "\"";
}
