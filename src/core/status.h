// SPDX-License-Identifier: Apache-2.0
// What a step of a conversion or of a run tells its caller: that it
// succeeded, or what failed. The step that finds a failure says what kind
// of failure it is and fills in the names it concerns (the file whose
// operation failed, the file the classic command line's line names, the
// input an output would have replaced), the error number of a failed call
// and the reason noted where the failure was found. No text for a user is
// made here: each face makes its own where it prints or throws, from the
// kind and the names (the classic line with classicLine, the others with
// failureName and failureReason). Nothing is printed or thrown where the
// failure is found, so a step may run on any thread.
#pragma once

#include <string>
#include <utility>

struct Status {
    enum class Kind {
        ok,
        system,       // a call of the system failed; error is its number (0 where it gave none)
        data,         // a fault in the data: no waveform file, or a header or preamble that cannot be converted
        unsupported,  // the build or the kind cannot write it (an export refusal, a writer this build lacks)
        existing,     // the output exists and is kept
        isInput,      // the output is one of the inputs (input names it): not written
        usage,        // what was asked cannot be done (no output name, a kind refused for the input)
    };

    // The fixed line the classic command line prints for the failure.
    enum class Line {
        none,          // none of its own
        named,         // "veltrane: SUBJECT: WORDS": the words of the kind, or words for the others
        writeError,    // "Write Error on SUBJECT"
        errorWriting,  // "Error writing SUBJECT"
        isfPreamble,   // "Error reading ISF waveform preamble in SUBJECT"
        envelope,      // "Peak Detect and Envelope Modes are not supported for the Tavrinel"
        wfmIntoWfm,    // "Can't convert .WFM file to .WFM file"
        isfIntoIsf,    // "Can't convert .ISF file to .ISF file"
    };

    Kind kind = Kind::ok;
    int error = 0;         // system: the error number of the failed call
    std::string name;      // the file whose operation failed: the input, or an output
    std::string reason;    // why, as noted where found; printed as "veltrane: NAME: REASON" with --verbose
    Line line = Line::none;
    std::string subject;   // the file the fixed line names
    std::string input;     // isInput: the input the output is
    std::string words;     // a named line's words where the kind has none of its own
    bool saidAll = false;  // after the line the classic command line says nothing more of the file
    bool endedEarly = false;  // the reason says that the input ended before the reader had what it needed

    bool ok() const { return kind == Kind::ok; }
    bool inData() const { return kind == Kind::data; }

    static Status success() { return Status{}; }

    // A failure of name with the error number and reason; error 0 is a
    // fault in the data.
    static Status failure(int error, std::string name, std::string reason)
    {
        Status s;
        s.kind = error == 0 ? Kind::data : Kind::system;
        s.error = error;
        s.name = std::move(name);
        s.reason = std::move(reason);
        return s;
    }

    // A fault in the data of name, with the reason.
    static Status dataFault(std::string name, std::string reason)
    {
        return failure(0, std::move(name), std::move(reason));
    }

    // A failure of the kind (no failed call) of name, with the reason.
    static Status refusal(Kind kind, std::string name, std::string reason)
    {
        Status s;
        s.kind = kind;
        s.name = std::move(name);
        s.reason = std::move(reason);
        return s;
    }

    // The same failure, with the classic line that names subject.
    Status& shownAs(Line shown, std::string file = {})
    {
        line = shown;
        subject = std::move(file);
        return *this;
    }

    // The same failure; the classic line says all of it.
    Status& sayingAll()
    {
        saidAll = true;
        return *this;
    }
};

// The classic command line's fixed line for s, with its newline; empty
// where it has none.
std::string classicLine(const Status& s);

// The error number a face shows for s: the failed call's, EEXIST for an
// output kept or refused as an input, EINVAL for what cannot be done or
// written, 0 for a fault in the data.
int shownError(const Status& s);

// The file that a face other than the classic line names for s (the file
// of its named line, otherwise the file whose operation failed), or given
// where s names none.
std::string failureName(const Status& s, const std::string& given);

// Why s failed, in words a user can act on, for a face other than the
// classic line: the reason noted, otherwise the words of its kind.
std::string failureReason(const Status& s);
