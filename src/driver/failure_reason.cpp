// SPDX-License-Identifier: Apache-2.0
// The noted reason of a failed file.
#include "driver/failure_reason.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

// Keeps the first reason noted for a failed file and prints or drops it later. The noting methods
// of FailureReason end in noteFormatted, which ignores a call while a reason is held. Code that is
// not given a FailureReason reaches the current one through a thread-local pointer, set by a
// ReasonScope for its lifetime; with no scope on the thread, such notes are dropped.
void FailureReason::noteFormatted(const std::string& name, const char* format, std::va_list args)
{
    if (noted_)
        return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    name_ = name;
    text_ = text;
    noted_ = true;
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

void FailureReason::noteError(const std::string& name, int error)
{
    // Error 0 becomes EIO, so the text never reads as a success.
    note(name, "%s", std::strerror(error != 0 ? error : EIO));
}

void FailureReason::noteInputEnd(std::FILE* in, const char* format, ...)
{
    // At a plain end of file ferror is false, and the caller's words are used instead of the
    // system's.
    if (std::ferror(in) && errno != 0) {
        noteError(input_, errno);
        return;
    }
    std::va_list args;
    va_start(args, format);
    noteFormatted(input_, format, args);
    va_end(args);
}

void FailureReason::clear()
{
    noted_ = false;
    name_.clear();
    text_.clear();
}

namespace {

// The reason of the conversion running on this thread, for the output-file
// code that does not get it passed; per thread, so that conversions on
// several threads keep theirs apart.
thread_local FailureReason* currentReason = nullptr;
thread_local bool currentVerbose = false;

}  // namespace

// Saves what was current so that scopes can nest; they must end in reverse order, on the thread
// that made them.
ReasonScope::ReasonScope(FailureReason& reason, bool verbose) : outer_(currentReason), outerVerbose_(currentVerbose)
{
    currentReason = &reason;
    currentVerbose = verbose;
}

ReasonScope::~ReasonScope()
{
    currentReason = outer_;
    currentVerbose = outerVerbose_;
}

void noteReason(const std::string& name, const char* format, ...)
{
    if (currentReason == nullptr || currentReason->noted())
        return;
    char text[512];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Passed as an argument to "%s", since a percent sign in the finished text would otherwise be
    // read as a conversion.
    currentReason->note(name, "%s", text);
}

void noteErrorReason(const std::string& name, int error)
{
    if (currentReason != nullptr)
        currentReason->noteError(name, error);
}

void showReason()
{
    if (currentReason == nullptr)
        return;
    if (currentReason->noted() && currentVerbose)
        std::fprintf(stderr, "veltrane: %s: %s\n", currentReason->name().c_str(), currentReason->text().c_str());
    // Also forgotten when not printed, so the next file starts without it.
    currentReason->clear();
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
                // Two digits for each byte, high half first: 0x1B gives \x1b.
                text += digits[c >> 4];
                text += digits[c & 0xF];
            }
        }
    }
    return text + "\"";
}
