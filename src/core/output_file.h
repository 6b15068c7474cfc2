// SPDX-License-Identifier: Apache-2.0
// The files of a run and the output file of a conversion.
//
// An output is never one of the user's inputs, whatever name reaches it (a
// symbolic link, a hard link, the same file spelled another way): a file is
// known by its identity (platform::FileId). The run records the file
// arguments of its line before the first conversion (RunFiles); each
// conversion knows the input it has open (OutputFile::noteInput). An output
// is opened without truncating it, compared by its open descriptor, and only
// then emptied, so that nothing can come between the check and the
// truncation.
//
// The classic forms are written directly: what reached the file stays in
// it. The export kinds are written whole: to a temporary beside the output
// (beside the file a symbolic link names), put in its place only after the
// last byte was written and the close succeeded; on every failure, and on a
// signal that ends the program, the temporary is removed. Where the system
// allows it the temporary has no name until it takes the output's (so that
// nothing is left however the program ends), for every face and for new
// and replaced outputs alike. A new output gets what creating a file there
// gives (0666 less the umask, or as the folder's default ACL says), a
// replaced one keeps its permission bits. The file of a standard stream,
// and any output that is not a regular file (a device, a named pipe), is
// written directly in both forms, through a copy of the stream's
// descriptor for a standard stream.
//
// Nothing here prints or throws: each step returns a Status. A refusal's
// Status is of the kind isInput (with the input it names) or existing, and
// the classic command line names the output in its line ("veltrane:
// <name>: is the input <input>; not written", "veltrane: <name>: exists;
// not replaced"); a failed call's has its error number and the system's
// text as reason; a failure of the close or of the rename says all in its
// line ("Write Error on <name>", "veltrane: <name>: <the error's text>").
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <utility>
#include <cstdio>
#include <string>
#include <vector>

#include "core/status.h"
#include "platform/platform.h"

using FilePtr = platform::Stream;

// The state a run of conversions shares: the recorded inputs of the line,
// whether outputs may replace files (--no-clobber), and the standard
// output's failure. Conversions on several threads may use one RunFiles at
// once once its inputs are recorded.
class RunFiles {
public:
    bool noClobber = false;  // only a new file is written as an output

    // Forgets every recorded file, then records the identity of each file
    // argument of the line (each argument not beginning with '-') that
    // exists now, following symbolic links. Arguments that do not exist are
    // skipped.
    void recordInputs(int argc, const char* const* argv);

    // Records the identity of the file at path as an input, following
    // symbolic links; nothing when it does not exist. "-" is standard
    // input, recorded only where it is a regular file.
    void recordInput(const std::string& path);

    // Records the file of identity id as the input name, as recordInput
    // does once it has found the identity.
    void recordIdentity(const std::string& name, const platform::FileId& id) { record(name, id); }

    // Forgets every recorded file.
    void forgetInputs();

    // The recorded argument that the file of id is; nullptr when none.
    const char* inputWithIdentity(const platform::FileId& id) const;

    // Flushes standard output, keeping the error number of the first
    // failure; errno is left as it was.
    void flushStandardOutput();

    // Flushes standard output and checks it, then forgets any kept
    // failure. When a write to it failed during the run, prints "veltrane:
    // standard output: <reason>" on standard error and returns 1; otherwise
    // returns status.
    int checkStandardOutput(int status);

private:
    struct NamedFile {
        std::string name;
        platform::FileId id;
    };
    void record(const std::string& name, const platform::FileId& id);

    std::vector<NamedFile> recorded_;
    // Where in recorded_ each file's first name is: a run of many inputs
    // checks every output against all of them.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> firstNamed_;
    // The C library keeps only the stream's error flag; the reason would be
    // lost.
    std::atomic<int> standardOutputFailure_{0};
};

// The checked close of a stream: flushed and closed, both checked; an
// empty out is left alone. On failure, a write failure of name
// (writeFailure).
Status closeChecked(FilePtr& out, const std::string& name);

// A failed write of name, whose classic line "Write Error on <name>" says
// all; the error number's text (EIO's when there is none) as the reason.
Status writeFailure(const std::string& name, int error);

// The refusals of the output name: it is the input given (Kind::isInput),
// or it exists and is kept (Kind::existing).
Status inputRefusal(const std::string& name, const char* input);
Status existingRefusal(const std::string& name);

// One output file of a conversion, with the input that conversion has open.
// The destructor removes a temporary that was not committed and closes the
// stream unchecked.
class OutputFile {
public:
    enum class Form {
        direct,  // the classic forms: written in place
        whole,   // the export kinds: through a temporary, or not at all
    };

    explicit OutputFile(RunFiles& run) : run_(&run) {}
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Records in, open under the name path, as the input being converted;
    // it replaces the one recorded before. Nothing is recorded when in is
    // nullptr or has no identity to give.
    void noteInput(const char* path, std::FILE* in);
    void forgetInput();

    // The input that the file at path is (the input being converted first,
    // then the run's recorded arguments in order of the line), following
    // symbolic links; nullptr when none or when path does not exist.
    const char* inputSameAs(const std::string& path) const;

    // A refusal (inputRefusal) when the file at name is one of the inputs;
    // success otherwise.
    Status refuseInput(const std::string& name) const;

    // From here on, an output in the whole form never replaces a regular
    // file of its name, whatever the run's noClobber: one that is there is
    // refused (existingRefusal), and the temporary takes the name only where
    // none has appeared meanwhile. A device or a pipe is written as ever.
    void keepExisting() { keepExisting_ = true; }

    // From here on, every open writes to standard output (through a copy of
    // its descriptor) whatever the name, unless its file is an input; name
    // is kept for the messages.
    void toStandardOutput() { standardOutput_ = true; }

    // From here on, a whole output's name is taken to be free without a
    // look (its folder was just made and nothing of the run has the name):
    // the temporary is made at once; placing it still refuses, or with the
    // run's replacing replaces, a file that has taken the name meanwhile.
    void takeNameAsFree() { nameFree_ = true; }

    // With named, from here on a whole output's temporary is a named file
    // (never one without a name), for a writer that opens it again by its
    // name (temporaryPath): a library that writes its files itself.
    void nameTemporary(bool named) { nameTemporary_ = named; }

    // The name of the temporary that waits to take the output's place,
    // where it has one; empty otherwise (no temporary, an unnamed one, or
    // an output written directly: standard output, a device, a pipe).
    std::string temporaryPath() const { return platform::temporaryPath(temporary_); }

    // Opens name for binary writing in the form; the stream is then
    // stream(). Direct: created when missing, emptied once the check has
    // passed (a regular file only); with noClobber only a new file. Whole:
    // refused when name is an input; with noClobber refused when anything
    // has the name; a regular or missing name gets a temporary. Any output
    // open before is discarded first.
    Status open(const std::string& name, Form form);

    // The open stream; writers write to it. A caller may take it and give
    // it back before close().
    FilePtr& stream() { return stream_; }

    // The name given to open().
    const std::string& name() const { return name_; }

    // True while a temporary waits to take the output's place.
    bool pending() const { return temporary_.exists(); }

    // Closes the stream with its result checked; for a temporary, then
    // puts it in the output's place (not when a link made meanwhile makes
    // the name an input; with noClobber only where no file of the name has
    // appeared). A failure removes the temporary and ends the file.
    Status close();

    // Removes a temporary not yet committed and closes the stream
    // unchecked; nothing when there is neither.
    void discard();

private:
    bool noClobber() const { return run_->noClobber || keepExisting_; }
    Status openStandardOutput();
    Status openDirect();
    Status openWhole();
    Status openUnlessRegular(bool& existing, unsigned& mode);
    Status makeTemporary(platform::TargetName state, unsigned mode);
    Status settleByIdentity(platform::Handle h, const platform::FileFacts& facts, bool& settled);
    Status settleAsStandardStream(bool& settled);
    Status openStandardCopy(int fd);
    Status failed(int error) const;
    const char* inputWithIdentity(const platform::FileId& id) const;

    RunFiles* run_;
    bool keepExisting_ = false;
    bool standardOutput_ = false;
    bool nameFree_ = false;
    bool nameTemporary_ = false;
    bool haveInput_ = false;
    std::string inputName_;
    platform::FileId inputId_;
    std::string name_;
    FilePtr stream_;
    platform::Temporary temporary_;
};
