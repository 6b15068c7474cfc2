// SPDX-License-Identifier: Apache-2.0
// One input of `veltrane convert` into one output: the input's kind found
// from its first bytes (the binary container's magic, otherwise an ISF
// preamble) whatever its name says, the output written whole or not at all
// (a temporary beside it, renamed only when complete, and then without
// replacing a file that has appeared unless forced), or directly where the
// output is no regular file (standard output, /dev/null, a named pipe).
// Nothing is printed: what happened comes back as a FileOutcome. Calls on
// several threads at once are safe; each has a conversion of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/kind_plan.h"
#include "core/naming.h"
#include "core/output_file.h"
#include "core/sample_source.h"
#include "core/status.h"
#include "platform/platform.h"

// The kind of the waveform file at path, from its first bytes. A file that
// is neither fails with the reason `not a waveform file: it begins with
// "..."` (its first bytes, with what cannot be shown escaped); one that
// cannot be opened with the system's reason.
Status sniffWaveformKind(const std::string& path, InputKind& kind);

// The same, giving also the file's size in bytes.
Status sniffWaveformKind(const std::string& path, InputKind& kind, std::uint64_t& size);

// The same for the file open in in, named name, of which nothing has been
// read yet through the stream; in stays at its start.
Status sniffWaveformKind(std::FILE* in, const std::string& name, InputKind& kind, std::uint64_t& size);

// An input opened for reading, known by the name given in every message
// and output. A file that can seek is read where it is. Standard input
// ("-") and a file that cannot seek (a pipe, `<(cat f)`, a FIFO, a
// terminal) are read to their end first into a file that nobody else can
// reach and that nothing of is left however the program ends
// (platform::makeScratchFile), which is read instead: the kind is seen
// from the first bytes, and a reader may seek.
class InputFile {
public:
    // Opens the input name; "-" is standard input. Returns a success, or
    // the failure of the open, the read or the copy, as the name given.
    Status open(const std::string& name);

    // The same where "-" is the file of that name.
    Status openNamed(const std::string& name);

    // Another input with the bytes of this one, which was copied and of
    // which nothing has been read: a second channel of standard input.
    Status openCopy(InputFile& other);

    const std::string& name() const { return name_; }
    // The open stream, at the input's start; a reader takes it.
    FilePtr& stream() { return stream_; }

    // Asked when a signal cuts a read of the copy's source short: true ends
    // the copy with EINTR (a caller with a signal of its own to act on);
    // otherwise, and when none is given, the read is tried again.
    std::function<bool()> interrupted;

    // Where the bytes copied are counted (ReadCount::copied) as they are
    // copied, when given.
    ReadCount* read = nullptr;

private:
    Status copyFrom(int fd);

    std::string name_;
    FilePtr stream_;
};

// One file to convert. "-" as input is standard input, as output standard
// output.
struct FileJob {
    std::string input;
    std::string output;
    // The output's folder was made by this run, and no other job of it has
    // the output's name: the name is taken to be free without a look (a
    // look at a name a folder has never held waits for the folder's lock).
    // Placing the output still refuses a file that has the name by then.
    bool freshFolder = false;
    // Where the bytes read of the input are counted as they are read (and
    // its size once known), for a progress line; null when nowhere.
    ReadCount* read = nullptr;
};

// What became of a FileJob.
struct FileOutcome {
    enum class What { converted, skipped, failed };
    What what = What::failed;
    std::string name;            // failed: the file whose operation failed; skipped: the output that exists
    std::string reason;          // failed: why, in words a user can act on (what --verbose says)
    int error = 0;               // failed: the error number shown for it (shownError); 0 for a fault in the data
    bool endedEarly = false;     // failed: the input ended before the reader had what it needed
    bool badChecksum = false;    // converted, but the checksum stored in the input does not match its bytes
    std::vector<std::string> warnings;  // converted: what else the input is warned of, each without its name
    std::uint64_t inputBytes = 0;  // the input's size (its copy's for standard input or a pipe)
};

// Converts job.input into job.output as the plan says. Without force, an
// output that exists is not replaced: the job is skipped (also when the file
// appears while the output is written). An output that is one of the run's
// inputs (run.recordInputs, or the job's own input) is refused as a failure.
// The output's folder must exist.
FileOutcome convertFile(const FileJob& job, const KindPlan& plan, bool force, RunFiles& run);
