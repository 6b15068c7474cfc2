// SPDX-License-Identifier: Apache-2.0
// `veltrane convert`: the inputs of the line, where each output goes, the
// files converted side by side with their messages in the line's order, and
// at the end the count and the inputs that failed.
//
// The batch's job pool (core/job_pool.h) takes the jobs in the line's
// order; the main thread prints the outcomes in order as their slots fill,
// so that the messages are those of one thread whatever the number. A
// worker never waits for the printing; the main thread sleeps until the
// slot whose turn it is fills (waking a few times a second only to redraw
// the progress line, when there is one).
#include "cli/commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "cli/dry_run.h"
#include "cli/printed_messages.h"
#include "cli/progress_line.h"
#include "core/batch_plan.h"
#include "core/file_conversion.h"
#include "core/input_walk.h"
#include "core/job_pool.h"
#include "core/merged_source.h"
#include "core/output_file.h"
#include "core/waveform_calls.h"
#include "platform/platform.h"
#include "writers/merged_writer.h"
#include "writers/text_escape.h"
#ifdef VELTRANE_HAVE_HDF5
#include "writers/h5_writer.h"
#endif

namespace fs = std::filesystem;

namespace {

void printError(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    platform::passOnWriteSignal();
}

int usageError(const std::string& text)
{
    printError("veltrane convert: " + shownInMessage(text) + "\nTry 'veltrane convert --help'.\n");
    return 2;
}

struct Counts {
    std::size_t converted = 0;
    std::size_t skipped = 0;
    std::size_t failed = 0;
    std::vector<std::string> failedInputs;  // the inputs that failed, in the jobs' order
};

// The messages of one outcome, as the options ask.
std::string messagesOf(const PlannedJob& planned, const FileOutcome& outcome, const ConvertRequest& request)
{
    switch (outcome.what) {
    case FileOutcome::What::failed:
        return messageLine(outcome.name, outcome.reason);
    case FileOutcome::What::skipped:
        return request.quiet ? std::string() : messageLine(outcome.name, "exists; skipped");
    case FileOutcome::What::converted:
        break;
    }
    if (request.quiet)
        return std::string();
    std::string text;
    if (outcome.badChecksum)
        text += messageLine(planned.job.input, "warning: bad checksum; data may be invalid");
    for (const std::string& warning : outcome.warnings)
        text += messageLine(planned.job.input, warning);
    if (request.verbose)
        text += shownInMessage(planned.job.input) + " -> " + shownInMessage(planned.job.output) + "\n";
    return text;
}

// "veltrane: NAME: REASON" for a failed step of the merged run, whose
// output is output; status 1.
int mergeFailure(const Status& s, const std::string& output)
{
    printError(messageLine(failureName(s, output), failureReason(s)));
    return 1;
}

// The points of every channel read and written at a time.
constexpr std::size_t mergedBlockPoints = 1 << 14;

// The first of entries that names a file on disk an earlier one names too
// (the same device and number, whatever the names: "CH1.WFM" and
// "./CH1.WFM", a hard link); null when none does. Standard input ("-") is
// no file on disk: each "-" is a channel of its own.
const InputEntry* fileGivenTwice(const std::vector<InputEntry>& entries)
{
    std::vector<platform::FileId> seen;
    for (const InputEntry& entry : entries) {
        platform::FileId id;
        if (entry.path == "-" || !platform::identityOfPath(entry.path, id))
            continue;
        if (std::find(seen.begin(), seen.end(), id) != seen.end())
            return &entry;
        seen.push_back(id);
    }
    return nullptr;
}

// The inputs of `convert --merge`, walked as the line asks, into paths: -1,
// or the status after the message (1 for an input that cannot be read, 2
// for fewer than two or for one file given twice).
int mergedInputs(const ConvertRequest& request, std::vector<std::string>& paths)
{
    WalkExclusion exclusion;
    exclusion.names = request.walk;
    std::vector<InputEntry> entries = collectInputs(request.paths, request.recursive, exclusion);
    for (const InputEntry& entry : entries)
        if (!entry.failure.empty()) {
            printError(messageLine(entry.path, entry.failure));
            return 1;
        }
    if (entries.size() < 2)
        return usageError("'--merge' needs two inputs or more; the line has " + std::to_string(entries.size()));
    if (const InputEntry* twice = fileGivenTwice(entries)) {
        printError(messageLine(twice->path, "given twice"));
        return 2;
    }
    for (const InputEntry& entry : entries)
        paths.push_back(entry.path);
    return -1;
}

// "veltrane: OUTPUT: exists; skipped" unless quiet; status 0.
int mergeSkipped(const ConvertRequest& request)
{
    if (!request.quiet)
        printError(messageLine(request.output, "exists; skipped"));
    return 0;
}

// Puts the one output of a merge or an archive, written whole, in its
// place: the run's status where it ends there (a file that took the name
// meanwhile is kept; a failed close or rename), or -1 once it is placed.
int placeTheOneOutput(OutputFile& file, const ConvertRequest& request)
{
    Status closed = file.close();
    if (closed.kind == Status::Kind::existing)
        return mergeSkipped(request);
    if (!closed.ok())
        return mergeFailure(closed, request.output);
    return -1;
}

// The channels of source through writer into out, named output: begun,
// written block by block, ended.
Status writeMergedChannels(MergedSource& source, MergedWriter& writer, std::FILE* out, const std::string& output)
{
    // A writer that needs to seek refuses an output that cannot, in its
    // own words, before anything is written.
    if (Status s = writer.begin(out, output, source.record()); !s.ok())
        return s;
    std::vector<std::vector<std::int16_t>> values;
    for (;;) {
        std::uint32_t first = source.position();
        std::size_t count = 0;
        if (Status s = source.next(values, mergedBlockPoints, count); !s.ok())
            return s;
        if (count == 0)
            break;
        if (Status s = writer.block(first, values, count); !s.ok())
            return s;
    }
    return writer.end();
}

// The warnings of the merged inputs and, when verbose, "IN, IN -> OUT";
// nothing when quiet.
void printMergedMessages(const ConvertRequest& request, const MergedSource& source,
                         const std::vector<std::string>& paths)
{
    if (request.quiet)
        return;
    std::string text;
    for (std::size_t k = 0; k < source.channels(); ++k) {
        if (!source.source(k).result().checksumMatched())
            text += messageLine(source.channel(k).path, "warning: bad checksum; data may be invalid");
        for (const std::string& warning : source.source(k).result().warnings)
            text += messageLine(source.channel(k).path, warning);
    }
    if (request.verbose) {
        for (std::size_t k = 0; k < paths.size(); ++k)
            text += (k == 0 ? "" : ", ") + shownInMessage(paths[k]);
        text += " -> " + shownInMessage(request.output) + "\n";
    }
    printError(text);
}

// The one output of `convert --merge` from the opened source: opened
// (kept when it exists, unless forced), written whole, closed, then the
// messages. -1 once written; otherwise the status after the message (0
// when skipped, 1 when a step failed).
int writeMergedFile(const ConvertRequest& request, MergedSource& source, MergedWriter& writer,
                    const std::vector<std::string>& paths, RunFiles& run)
{
    const std::string& output = request.output;
    OutputFile file(run);
    if (!request.force)
        file.keepExisting();
    if (output == "-")
        file.toStandardOutput();
    file.nameTemporary(request.kind->namedFile);
    Status opened = file.open(output, OutputFile::Form::whole);
    if (opened.kind == Status::Kind::existing)
        return mergeSkipped(request);
    if (!opened.ok())
        return mergeFailure(opened, output);
    if (request.kind->namedFile)
        writer.fileAt(file.temporaryPath());
    if (Status s = writeMergedChannels(source, writer, file.stream().get(), output); !s.ok())
        return mergeFailure(s, output);
    if (const int ended = placeTheOneOutput(file, request); ended >= 0)
        return ended;
    printMergedMessages(request, source, paths);
    return -1;
}

// `convert --merge`: every input, in the order given, a channel of the one
// output, which is written whole or not at all. An existing output is kept
// unless forced (the run is skipped); an input is never the output; inputs
// whose time bases differ write nothing.
int runMerged(const ConvertRequest& request, RunFiles& run)
{
    std::vector<std::string> paths;
    if (int status = mergedInputs(request, paths); status >= 0)
        return status == 1 && request.dryRun ? dryRunCounts(request, {0, 0, 1}, run) : status;
    const std::string& output = request.output;

    std::unique_ptr<MergedWriter> writer = request.kind->makeMerged(request.form);
    // Only a build without a ZIP library has no merged writer of a kind
    // that --merge takes (sr).
    if (!writer)
        return mergeFailure(Status::refusal(Status::Kind::unsupported, output,
                                            std::string("this build has no writer for .") + request.kind->extension +
                                                " files"),
                            output);
    if (request.dryRun)
        return dryRunMerged(request, paths, run);

    for (const std::string& path : paths)
        run.recordInput(path);
    platform::removeTemporariesOnSignals();
    try {
        MergedSource source;
        if (Status s = source.open(paths); !s.ok())
            return mergeFailure(s, output);
        if (int status = writeMergedFile(request, source, *writer, paths, run); status >= 0)
            return status;
    } catch (const std::exception& e) {
        return mergeFailure(Status::failure(0, output, e.what()), output);
    }
    if (output == "-")
        run.flushStandardOutput();
    return 0;
}

// The inputs of a batch whose outputs go to target, walked as the request
// asks, into entries: -1, or the status of the usage error when target is
// one output and the line does not have exactly one input.
int batchInputs(const ConvertRequest& request, const OutputTarget& target, std::vector<InputEntry>& entries)
{
    // A walk leaves out the output folder: its files are what runs like this
    // one make.
    WalkExclusion exclusion;
    if (target.place == OutputTarget::Place::folder)
        exclusion = outputFolderExclusion(target.path, request.kind->extension);
    exclusion.names = request.walk;
    entries = collectInputs(request.paths, request.recursive, exclusion);
    if (target.place == OutputTarget::Place::file || target.place == OutputTarget::Place::standardOutput) {
        if (entries.size() != 1) {
            std::string given = "'-o " + target.path + "'";
            std::string count = "the line has " + std::to_string(entries.size()) +
                                (entries.size() == 1 ? " input" : " inputs");
            if (target.place == OutputTarget::Place::standardOutput)
                return usageError(given + " is one output but " + count);
            return usageError(given + " is one file but " + count + "; give a folder ('" + target.path + "/')");
        }
    }
    return -1;
}

// The output folder of target made when it is one and is not there yet,
// made telling whether this run made it: -1, or 1 after the message when
// it cannot be made.
int makeOutputFolder(const OutputTarget& target, bool& made)
{
    made = false;
    if (target.place != OutputTarget::Place::folder)
        return -1;
    std::error_code error;
    fs::path folder = fs::u8path(target.path);
    made = fs::create_directories(folder, error);
    if (error && !fs::is_directory(folder)) {
        printError("veltrane: " + shownInMessage(target.path) + ": " + error.message() + "\n");
        return 1;
    }
    return -1;
}

// The outcome of job i of pool, waited for; while it is not there, the
// progress line, when there is one, is redrawn each time it is due, naming
// input: the wait on the pool's slot ends when it fills or the line is due.
FileOutcome outcomeInTurn(JobPool& pool, std::size_t i, ProgressLine& progress, const std::string& input)
{
    using Clock = ProgressLine::Clock;
    FileOutcome outcome;
    if (!progress.enabled())
        return pool.take(i);
    if (!pool.takeWithin(i, Clock::duration::zero(), outcome)) {
        for (bool there = false; !there;) {
            there = pool.takeWithin(i, progress.untilDue(), outcome);
            progress.update(i, input, pool);
            there = there || pool.takeWithin(i, Clock::duration::zero(), outcome);
        }
    }
    return outcome;
}

// The inputs of a batch that failed, after its count: "failed: a.wfm,
// b.wfm", at most the first ten, then "and N more".
std::string failuresLine(const std::vector<std::string>& inputs)
{
    constexpr std::size_t named = 10;
    std::string line = "failed: ";
    for (std::size_t i = 0; i < inputs.size() && i < named; ++i)
        line += (i == 0 ? "" : ", ") + shownInMessage(inputs[i]);
    if (inputs.size() > named)
        line += " and " + std::to_string(inputs.size() - named) + " more";
    return line + "\n";
}

// The jobs run in the pool, their messages printed in the jobs' order with
// the progress line between them; the counts of their outcomes.
Counts runBatch(const std::vector<PlannedJob>& jobs, const KindPlan& plan, const ConvertRequest& request,
                RunFiles& run)
{
    // The pool reads the threads' budget from the environment here, before
    // any job starts; the line's rate counts from the start.
    JobPool pool(jobs, plan, request.force, run, request.jobs);
    ProgressLine progress(jobs.size());
    pool.start(JobPool::Inputs::everyJob);

    Counts counts;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        FileOutcome outcome = outcomeInTurn(pool, i, progress, jobs[i].job.input);
        switch (outcome.what) {
        case FileOutcome::What::converted: ++counts.converted; break;
        case FileOutcome::What::skipped: ++counts.skipped; break;
        case FileOutcome::What::failed:
            ++counts.failed;
            counts.failedInputs.push_back(jobs[i].job.input);
            break;
        }
        std::string text = messagesOf(jobs[i], outcome, request);
        if (!text.empty()) {
            progress.erase();
            printError(text);
        }
        if (i + 1 < jobs.size())
            progress.update(i + 1, jobs[i + 1].job.input, pool);
    }
    pool.join();
    progress.erase();
    return counts;
}

#ifdef VELTRANE_HAVE_HDF5
// The group of an input in the HDF5 archive: a walked file's path below
// the folder it was found in; a file named on the line its path as given,
// made relative (no root, no "." or ".." parts). "day1/run1.wfm".
std::string archiveGroup(const InputEntry& entry, const std::vector<std::string>& operands)
{
    const bool named = std::find(operands.begin(), operands.end(), entry.path) != operands.end();
    const std::string& path = named ? entry.path : entry.relative;
    std::string group;
    std::size_t from = 0;
    while (from <= path.size()) {
        std::size_t slash = path.find('/', from);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string part = path.substr(from, slash - from);
        if (!part.empty() && part != "." && part != "..")
            group += (group.empty() ? "" : "/") + part;
        from = slash + 1;
    }
    return group;
}

// The samples of an archive's capture read and written at a time.
constexpr std::size_t archiveBlockPoints = 1 << 16;

// One capture of the archive: read whole into its group after its size was
// checked against its header, so that a cut file takes no space; a file
// that fails later is left out again.
Status archiveCapture(H5Archive& archive, const InputEntry& entry, const std::string& group, WaveformSource& source)
{
    if (!entry.failure.empty())
        return Status::refusal(Status::Kind::usage, entry.path, entry.failure);
    if (Status s = source.open(entry.path); !s.ok())
        return s;
    if (Status s = source.checkSize(); !s.ok())
        return s;
    if (Status s = archive.begin(group, source.header(), source.extended(), source.points()); !s.ok()) {
        if (s.name.empty())
            s.name = entry.path;
        return s;
    }
    std::vector<std::int16_t> values(archiveBlockPoints);
    for (;;) {
        const std::uint32_t first = source.position();
        std::size_t count = 0;
        if (Status s = source.next(values.data(), values.size(), count); !s.ok()) {
            archive.abandon();
            return s;
        }
        if (count == 0)
            return archive.end();
        if (Status s = archive.block(first, values.data(), count); !s.ok())
            return s;
    }
}

// The warnings of a capture written into the archive and, when verbose,
// "IN -> OUT /GROUP"; nothing when quiet.
std::string captureMessages(const ConvertRequest& request, const std::string& input, const ConversionResult& result,
                            const std::string& group)
{
    if (request.quiet)
        return std::string();
    std::string text;
    if (!result.checksumMatched())
        text += messageLine(input, "warning: bad checksum; data may be invalid");
    for (const std::string& warning : result.warnings)
        text += messageLine(input, warning);
    if (request.verbose)
        text += shownInMessage(input) + " -> " + shownInMessage(request.output) + " /" + shownInMessage(group) + "\n";
    return text;
}

// `convert -t h5` of several inputs or of a walk: one HDF5 file, -o FILE,
// with a group for each capture (archiveGroup), written whole through a
// named temporary, skipped when it exists unless forced. A capture that
// fails (a cut file, one that cannot be read) is left out alone and the
// others are kept, status 1; the count line counts the captures. Nothing
// is written when no capture is.
int runArchive(const ConvertRequest& request, RunFiles& run)
{
    const OutputTarget target = outputTarget(request.haveOutput, request.output);
    if (target.place != OutputTarget::Place::file)
        return usageError("'-t h5' of several inputs or of a walk writes them into one file: give -o FILE.h5");
    WalkExclusion exclusion;
    exclusion.names = request.walk;
    std::vector<ArchiveCapture> captures;
    for (InputEntry& entry : collectInputs(request.paths, request.recursive, exclusion)) {
        std::string group = archiveGroup(entry, request.paths);
        captures.push_back({std::move(entry), std::move(group)});
    }
    if (request.dryRun)
        return dryRunArchive(request, captures, run);
    const std::string& output = request.output;
    for (const ArchiveCapture& capture : captures)
        run.recordInput(capture.entry.path);
    platform::removeTemporariesOnSignals();

    OutputFile file(run);
    if (!request.force)
        file.keepExisting();
    file.nameTemporary(true);
    Status opened = file.open(output, OutputFile::Form::whole);
    if (opened.kind == Status::Kind::existing)
        return mergeSkipped(request);
    if (!opened.ok())
        return mergeFailure(opened, output);
    H5Archive archive;
    if (Status s = archive.create(file.temporaryPath(), output); !s.ok())
        return mergeFailure(s, output);

    Counts counts;
    for (const ArchiveCapture& capture : captures) {
        const InputEntry& entry = capture.entry;
        const std::string& group = capture.group;
        WaveformSource source;
        Status s = archiveCapture(archive, entry, group, source);
        if (!s.ok() && failureName(s, entry.path) == output)
            return mergeFailure(s, output);  // the archive itself failed
        if (!s.ok()) {
            ++counts.failed;
            counts.failedInputs.push_back(entry.path);
            printError(messageLine(failureName(s, entry.path), failureReason(s)));
            continue;
        }
        ++counts.converted;
        printError(captureMessages(request, entry.path, source.result(), group));
    }
    if (counts.converted == 0) {
        file.discard();
    } else {
        if (Status s = archive.close(); !s.ok())
            return mergeFailure(s, output);
        if (const int ended = placeTheOneOutput(file, request); ended >= 0)
            return ended;
    }
    if (!request.quiet)
        printError(std::to_string(counts.converted) + " converted, 0 skipped, " + std::to_string(counts.failed) +
                   " failed\n");
    if (counts.failed > 0)
        printError(failuresLine(counts.failedInputs));
    return counts.failed > 0 ? 1 : 0;
}
#endif

}  // namespace

int runConvert(const ConvertRequest& request, RunFiles& run)
{
    if (request.merge && request.kind != nullptr)
        return runMerged(request, run);
    if (request.kind == nullptr)
        return usageError("no output kind; give --to KIND");
    KindPlan plan;
    std::string unfit = planKind(*request.kind, request.form, plan);
    if (!unfit.empty())
        return usageError(unfit);
#ifdef VELTRANE_HAVE_HDF5
    // Several captures go into one HDF5 file.
    if (request.kind->kind == OutputKind::h5 && (request.recursive || request.paths.size() > 1))
        return runArchive(request, run);
#endif

    OutputTarget target = outputTarget(request.haveOutput, request.output);
    bool filesOrFolder = target.place == OutputTarget::Place::beside || target.place == OutputTarget::Place::folder;
    for (const std::string& path : request.paths) {
        if (path == "-" && filesOrFolder)
            return usageError("standard input ('-') needs -o FILE or -o -");
        if (filesOrFolder && platform::readableOnce(path))
            return usageError("the pipe '" + path + "' needs -o FILE or -o -");
    }
    std::vector<InputEntry> entries;
    if (int status = batchInputs(request, target, entries); status >= 0)
        return status;
    if (request.dryRun)
        return dryRunBatch(planJobs(entries, target, request.kind->extension), plan, request, run);
    bool targetMade = false;
    if (int status = makeOutputFolder(target, targetMade); status >= 0)
        return status;

    std::vector<PlannedJob> jobs = planJobs(entries, target, request.kind->extension);
    // The outputs straight in a folder this run made have names no file has
    // had (two outputs of one name fail when planned).
    for (PlannedJob& planned : jobs)
        planned.job.freshFolder = targetMade && planned.folder.empty();
    platform::removeTemporariesOnSignals();

    Counts counts = runBatch(jobs, plan, request, run);
    if (entries.size() > 1 && !request.quiet)
        printError(std::to_string(counts.converted) + " converted, " + std::to_string(counts.skipped) +
                   " skipped, " + std::to_string(counts.failed) + " failed\n");
    if (entries.size() > 1 && counts.failed > 0)
        printError(failuresLine(counts.failedInputs));
    return counts.failed > 0 ? 1 : 0;
}
