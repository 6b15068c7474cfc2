// SPDX-License-Identifier: Apache-2.0
// What a step of a conversion or of a run tells its caller: that it
// succeeded, or what failed. The step that finds a failure fills in what it
// knows (what kind of fault it is, the file, the error number of a failed
// call, the reason in words a user can act on, the classic command line's
// fixed message); the caller decides what to print and which exit status
// follows. Nothing is printed or thrown where the failure is found, so a
// step may run on any thread.
#pragma once

#include <string>
#include <utility>

struct Status {
    // How far the failure reaches. `failed` ends the file; `ended` is a
    // failure after which the classic command line says nothing more about
    // the file (a write error, a refusal): it has said all in `message`.
    enum class Outcome { ok, failed, ended };

    // What is at fault: a call of the system, which gave an error number,
    // or the data (a file that is no waveform file, or whose header or
    // preamble cannot be converted), which has none.
    enum class Fault { call, data };

    Outcome outcome = Outcome::ok;
    Fault fault = Fault::call;
    int error = 0;        // the error number of the failed call; 0 for a fault in the data
    std::string name;     // the file whose operation failed: the input, or an output
    std::string reason;   // why, printed as "veltrane: NAME: REASON" with --verbose
    std::string message;  // the fixed text the classic command line prints, with its newline

    bool ok() const { return outcome == Outcome::ok; }
    explicit operator bool() const { return !ok(); }  // true when something failed
    bool inData() const { return !ok() && fault == Fault::data; }  // a failure of the data, error 0

    static Status success() { return Status{}; }

    // A failure of name with the error number and reason; error 0 is a
    // fault in the data.
    static Status failure(int error, std::string name, std::string reason)
    {
        Status s;
        s.outcome = Outcome::failed;
        s.fault = error == 0 ? Fault::data : Fault::call;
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

    // The same failure, ending the file with the fixed message.
    Status& endingWith(std::string text)
    {
        outcome = Outcome::ended;
        message = std::move(text);
        return *this;
    }
};
