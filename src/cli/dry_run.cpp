// SPDX-License-Identifier: Apache-2.0
// `veltrane convert --dry-run`: the looks that the run would take before
// writing, in its order (the input opened and its first bytes, then the
// output: one of the run's inputs, or a file that is kept), taken without
// reading a sample or making anything.
#include "cli/dry_run.h"

#include <cstdio>

#include "cli/printed_messages.h"
#include "core/file_conversion.h"
#include "core/output_file.h"
#include "platform/platform.h"
#include "writers/text_escape.h"

namespace {

// A line of the listing on standard output, flushed so that it keeps its
// place among the messages on standard error.
void say(const std::string& text, const ConvertRequest& request, RunFiles& run)
{
    if (request.quiet)
        return;
    std::fwrite(text.data(), 1, text.size(), stdout);
    run.flushStandardOutput();
}

// "veltrane: NAME: REASON" on standard error, as the run prints a failure.
void sayFailure(const std::string& name, const std::string& reason)
{
    std::string text = messageLine(name, reason);
    std::fwrite(text.data(), 1, text.size(), stderr);
    platform::passOnWriteSignal();
}

// The input looked at as the run opens it, its samples unread: a success,
// or the failure the run would meet first. Standard input and a pipe are
// left alone (a look would take what the run is to read), and so is an
// input that cannot seek, which the run reads whole before its first bytes.
// Otherwise its first bytes tell its format, which the kind of plan (when
// given) must take; in holds it open, and file, when given, notes it as the
// input being converted.
Status lookAtInput(const std::string& input, const KindPlan* plan, OutputFile* file, FilePtr& in)
{
    if (input == "-" || platform::readableOnce(input))
        return Status::success();
    bool seekable = false;
    if (int error = platform::openForReading(input, in, seekable))
        return Status::failure(error, input, platform::errorText(error));
    if (!seekable)
        return Status::success();
    InputKind kind = InputKind::wfm;
    std::uint64_t size = 0;
    if (Status s = sniffWaveformKind(in.get(), input, kind, size); !s.ok())
        return s;
    if (plan) {
        std::string refusal = refusedInput(*plan, kind);
        if (!refusal.empty())
            return Status::refusal(Status::Kind::usage, input, refusal);
    }
    if (file)
        file->noteInput(input.c_str(), in.get());
    return Status::success();
}

// The output as the run's open of it would find it: a success, with kept
// telling whether it is a file that stays (it exists and force is not
// given); or the refusal of an output that is one of the inputs.
Status lookAtOutput(const std::string& output, bool force, const OutputFile& file, bool& kept)
{
    kept = false;
    if (output == "-" || platform::nameMissing(output))
        return Status::success();
    if (Status refused = file.refuseInput(output); !refused.ok())
        return refused;
    if (!force) {
        // Only a regular file (or a link that leads nowhere) is kept; a
        // device or a pipe is written as it is.
        platform::FileKind kind = platform::factsOfPath(output).kind;
        kept = kind == platform::FileKind::regular ||
               (kind == platform::FileKind::missing && platform::nameTaken(output));
    }
    return Status::success();
}

}  // namespace

int dryRunCounts(const ConvertRequest& request, const DryRunCounts& counts, RunFiles& run)
{
    std::string line = std::to_string(counts.toConvert) + " to convert, " + std::to_string(counts.toSkip) + " to skip";
    if (counts.failed > 0)
        line += ", " + std::to_string(counts.failed) + " failed";
    say(line + "\n", request, run);
    return counts.failed > 0 ? 1 : 0;
}

int dryRunBatch(const std::vector<PlannedJob>& jobs, const KindPlan& plan, const ConvertRequest& request,
                RunFiles& run)
{
    // The inputs recorded before any job, as the run records them: no
    // output is one of them.
    for (const PlannedJob& planned : jobs)
        run.recordInput(planned.job.input);
    DryRunCounts counts;
    for (const PlannedJob& planned : jobs) {
        const std::string& input = planned.job.input;
        const std::string& output = planned.job.output;
        if (!planned.failure.empty()) {
            sayFailure(planned.failureName, planned.failure);
            ++counts.failed;
            continue;
        }
        OutputFile file(run);
        FilePtr in;
        bool kept = false;
        Status s = lookAtInput(input, &plan, &file, in);
        if (s.ok())
            s = lookAtOutput(output, request.force, file, kept);
        if (!s.ok()) {
            sayFailure(failureName(s, input), failureReason(s));
            ++counts.failed;
        } else if (kept) {
            say(shownInMessage(output) + ": exists; would skip\n", request, run);
            ++counts.toSkip;
        } else {
            say(shownInMessage(input) + " -> " + shownInMessage(output) + "\n", request, run);
            ++counts.toConvert;
        }
    }
    return dryRunCounts(request, counts, run);
}

namespace {

// The one output of a merge or an archive, -o FILE, looked at as the run
// looks at it before its inputs are read: the dry run's status where it
// ends there (the output is one of the inputs, or kept: "OUT: exists;
// would skip", which skips it whole), or -1 where the inputs come next.
int lookAtTheOneOutput(const ConvertRequest& request, RunFiles& run)
{
    const std::string& output = request.output;
    OutputFile file(run);
    bool kept = false;
    if (Status s = lookAtOutput(output, request.force, file, kept); !s.ok()) {
        sayFailure(failureName(s, output), failureReason(s));
        return dryRunCounts(request, {0, 0, 1}, run);
    }
    if (kept) {
        say(shownInMessage(output) + ": exists; would skip\n", request, run);
        return dryRunCounts(request, {0, 1, 0}, run);
    }
    return -1;
}

}  // namespace

int dryRunMerged(const ConvertRequest& request, const std::vector<std::string>& paths, RunFiles& run)
{
    const std::string& output = request.output;
    for (const std::string& path : paths)
        run.recordInput(path);
    for (const std::string& path : paths) {
        FilePtr in;
        if (Status s = lookAtInput(path, nullptr, nullptr, in); !s.ok()) {
            sayFailure(failureName(s, path), failureReason(s));
            return dryRunCounts(request, {0, 0, 1}, run);
        }
    }
    if (const int ended = lookAtTheOneOutput(request, run); ended >= 0)
        return ended;
    std::string line;
    for (std::size_t k = 0; k < paths.size(); ++k)
        line += (k == 0 ? "" : ", ") + shownInMessage(paths[k]);
    say(line + " -> " + shownInMessage(output) + "\n", request, run);
    return dryRunCounts(request, {1, 0, 0}, run);
}

int dryRunArchive(const ConvertRequest& request, const std::vector<ArchiveCapture>& captures, RunFiles& run)
{
    const std::string& output = request.output;
    for (const ArchiveCapture& capture : captures)
        run.recordInput(capture.entry.path);
    if (const int ended = lookAtTheOneOutput(request, run); ended >= 0)
        return ended;
    DryRunCounts counts;
    for (const ArchiveCapture& capture : captures) {
        const std::string& input = capture.entry.path;
        FilePtr in;
        Status s = capture.entry.failure.empty() ? lookAtInput(input, nullptr, nullptr, in)
                                                 : Status::refusal(Status::Kind::usage, input, capture.entry.failure);
        if (!s.ok()) {
            sayFailure(failureName(s, input), failureReason(s));
            ++counts.failed;
            continue;
        }
        say(shownInMessage(input) + " -> " + shownInMessage(output) + " /" + shownInMessage(capture.group) + "\n",
            request, run);
        ++counts.toConvert;
    }
    return dryRunCounts(request, counts, run);
}
