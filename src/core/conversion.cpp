// SPDX-License-Identifier: Apache-2.0
// The state of one conversion.
#include "core/conversion.h"

#include <cstdarg>


namespace {

// Builds the failure statuses, message texts and output file that the readers and writers of a
// conversion share. Statuses are made from whatever reason has been noted by then, so noting comes
// before failing. Message texts are formatted whole and then handed to the message sink, while the
// output file is made once and returned again on later requests.
std::string formatted(const char* format, std::va_list args)
{
    std::va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy, taken beforehand.
    va_copy(again, args);
    char text[1024];
    int length = std::vsnprintf(text, sizeof text, format, args);
    std::string result;
    // The length leaves out the closing zero: 1023 characters fit in text, 1024 do not and are
    // formatted again at full size.
    if (length >= 0 && static_cast<std::size_t>(length) >= sizeof text) {
        result.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(&result[0], result.size(), format, again);
        result.resize(static_cast<std::size_t>(length));
    } else if (length > 0) {
        result.assign(text, static_cast<std::size_t>(length));
    }
    va_end(again);
    return result;
}

}  // namespace

OutputFile& Conversion::output()
{
    if (!output_) {
        // OutputFile is built from a RunFiles, so a conversion on its own makes one and owns it.
        if (run == nullptr) {
            ownRun_ = std::make_unique<RunFiles>();
            run = ownRun_.get();
        }
        output_ = std::make_unique<OutputFile>(*run);
    }
    return *output_;
}

Status Conversion::failed(int error) const
{
    if (!reason.noted())
        return Status::failure(error, {}, {});
    Status s = Status::failure(error, reason.name(), reason.text());
    s.endedEarly = reason.endedEarly();
    return s;
}

Status Conversion::failedInData() const
{
    if (!reason.noted())
        return Status::dataFault({}, {});
    Status s = Status::dataFault(reason.name(), reason.text());
    s.endedEarly = reason.endedEarly();
    return s;
}

void Conversion::noteText(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::string text = formatted(format, args);
    va_end(args);
    messages.note(text);
}

void Conversion::debugMsg(const char* format, ...)
{
    if (settings.debug != 1)
        return;
    std::va_list args;
    va_start(args, format);
    std::string text = formatted(format, args);
    va_end(args);
    messages.debug(text);
}

Status writeError(Conversion& c, const std::string& name, int error)
{
    c.reason.noteError(name, error);
    Status failure = writeFailure(name, error);
    // The reason noted first stays.
    failure.name = c.reason.name();
    failure.reason = c.reason.text();
    failure.endedEarly = c.reason.endedEarly();
    return failure;
}
