// SPDX-License-Identifier: Apache-2.0
// The noted reason of a failed file.
#include "core/failure_reason.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

// Keeps the first reason noted for a failure and drops later ones until clear is called. The
// public noting calls choose the file name, the words and the ended-early mark, and they all end
// in noteFormatted, which alone stores a reason. A separate helper turns raw bytes into printable
// text.
void FailureReason::noteFormatted(const std::string& name, const char* format, std::va_list args, bool endedEarly)
{
    if (noted_)
        return;
    // Text beyond 511 bytes is cut off, as vsnprintf keeps the last place for the closing zero.
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    name_ = name;
    text_ = text;
    noted_ = true;
    endedEarly_ = endedEarly;
}

void FailureReason::note(const std::string& name, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    noteFormatted(name, format, args);
    va_end(args);
}

void FailureReason::noteInput(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    noteFormatted(input_, format, args);
    va_end(args);
}

void FailureReason::noteEmptyInput()
{
    noteInputEndsEarly("the file is empty");
}

void FailureReason::noteInputEndsEarly(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    noteFormatted(input_, format, args, true);
    va_end(args);
}

void FailureReason::noteError(const std::string& name, int error)
{
    // Error number 0 has nothing to tell, so EIO's text stands in. The text goes through "%s" so
    // that a percent sign in it is not read as a conversion.
    note(name, "%s", platform::errorText(error != 0 ? error : EIO).c_str());
}

void FailureReason::noteReadEnd(std::FILE* in, bool endedEarly, const char* format, std::va_list args)
{
    // errno counts only when the stream's error mark is set, and it must still be the failed
    // read's: a caller notes the reason before another call can change it.
    if (std::ferror(in) && errno != 0)
        noteError(input_, errno);
    else
        noteFormatted(input_, format, args, endedEarly);
}

void FailureReason::noteInputEnd(std::FILE* in, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    noteReadEnd(in, false, format, args);
    va_end(args);
}

void FailureReason::noteReadEndsEarly(std::FILE* in, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    noteReadEnd(in, true, format, args);
    va_end(args);
}

void FailureReason::clear()
{
    // input_ stays, so reasons for the input can be noted again afterwards.
    noted_ = false;
    endedEarly_ = false;
    name_.clear();
    text_.clear();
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
                // High half first: the byte 0xB1 gives b and then 1, shown as \xb1.
                text += digits[c >> 4];
                text += digits[c & 0xF];
            }
        }
    }
    return text + "\"";
}
