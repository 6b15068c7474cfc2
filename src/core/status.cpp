// SPDX-License-Identifier: Apache-2.0
// The texts of a failure, made from its kind and its names for the face
// that shows them.
#include "core/status.h"

#include <cerrno>

#include "platform/platform.h"

namespace {

// The words of a named line: those of the kind, or those given.
std::string namedWords(const Status& s)
{
    switch (s.kind) {
    case Status::Kind::existing: return "exists; not replaced";
    case Status::Kind::isInput: return "is the input " + s.input + "; not written";
    case Status::Kind::system:
        // Words already given win over the system's text for the error number; other kinds without
        // fixed words return theirs as they are, even when empty.
        if (s.words.empty())
            return platform::errorText(s.error);
        break;
    default: break;
    }
    return s.words;
}

// The classic line without its newline.
std::string lineText(const Status& s)
{
    switch (s.line) {
    case Status::Line::none: break;
    case Status::Line::named: return "veltrane: " + s.subject + ": " + namedWords(s);
    case Status::Line::writeError: return "Write Error on " + s.subject;
    case Status::Line::errorWriting: return "Error writing " + s.subject;
    case Status::Line::isfPreamble: return "Error reading ISF waveform preamble in " + s.subject;
    case Status::Line::envelope: return "Peak Detect and Envelope Modes are not supported for the Tavrinel";
    case Status::Line::wfmIntoWfm: return "Can't convert .WFM file to .WFM file";
    case Status::Line::isfIntoIsf: return "Can't convert .ISF file to .ISF file";
    }
    return std::string();
}

}  // namespace

std::string classicLine(const Status& s)
{
    // lineText gives an empty string here, so without this test a failure with no line would come
    // back as a lone newline.
    if (s.line == Status::Line::none)
        return std::string();
    return lineText(s) + "\n";
}

int shownError(const Status& s)
{
    switch (s.kind) {
    case Status::Kind::ok:
    case Status::Kind::data: return 0;
    // This can be 0 too, when the failed call gave no number, so 0 alone does not prove a fault in
    // the data.
    case Status::Kind::system: return s.error;
    case Status::Kind::existing:
    case Status::Kind::isInput: return EEXIST;
    case Status::Kind::unsupported:
    case Status::Kind::usage: return EINVAL;
    }
    return 0;
}

std::string failureName(const Status& s, const std::string& given)
{
    // The subject goes with the named line's words, which failureReason picks under the same
    // condition. An export refusal, for example, has an empty name and its path only in subject.
    if (s.reason.empty() && s.line == Status::Line::named && !s.subject.empty())
        return s.subject;
    return s.name.empty() ? given : s.name;
}

std::string failureReason(const Status& s)
{
    if (!s.reason.empty())
        return s.reason;
    // Only the words are returned, without the program name and subject, since failureName
    // supplies the file.
    if (s.line == Status::Line::named)
        return namedWords(s);
    if (s.line != Status::Line::none)
        return lineText(s);
    // Reached only with neither a reason nor a line: an existing output gives the text of EEXIST,
    // a data fault gives 0 and so "not converted".
    int error = shownError(s);
    return error != 0 ? platform::errorText(error) : "not converted";
}
