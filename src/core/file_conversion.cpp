// SPDX-License-Identifier: Apache-2.0
// One input of `veltrane convert` into one output.
#include "core/file_conversion.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "core/failure_reason.h"
#include "core/streams.h"
#include "core/waveform_calls.h"
#include "readers/input_format.h"

namespace {

// The first bytes read to tell the kinds apart, and shown of a file that is
// neither.
constexpr std::size_t sniffLength = 16;

}  // namespace

// Takes one input from its name to an output and reports what became of it. An input that cannot
// seek is first copied into a scratch file, so that its kind can be told from the opening bytes
// and the same stream then handed on to the conversion. convertFile runs the steps in order: open,
// recognise the kind, refuse what the plan rules out, convert. A step that fails gives a Status,
// which convertFile turns into a FileOutcome.
Status sniffWaveformKind(const std::string& path, InputKind& kind)
{
    std::uint64_t size = 0;
    return sniffWaveformKind(path, kind, size);
}

Status sniffWaveformKind(const std::string& path, InputKind& kind, std::uint64_t& size)
{
    FilePtr in;
    bool seekable = false;
    if (int error = platform::openForReading(path, in, seekable))
        return Status::failure(error, path, platform::errorText(error));
    return sniffWaveformKind(in.get(), path, kind, size);
}

Status sniffWaveformKind(std::FILE* in, const std::string& name, InputKind& kind, std::uint64_t& size)
{
    unsigned char bytes[sniffLength];
    std::size_t got = 0;
    if (int error = platform::readStreamStart(in, bytes, sizeof bytes, got, size))
        return Status::failure(error, name, platform::errorText(error));
    // kind is set only here; on a failure it keeps the caller's value.
    if (const InputFormat* format = recognisedFormat(bytes, got)) {
        kind = format->kind;
        return Status::success();
    }
    if (got == 0)
        return Status::failure(0, name, "not a waveform file: it is empty");
    return Status::failure(0, name, "not a waveform file: it begins with " + quotedBytes(bytes, got));
}

Status InputFile::open(const std::string& name)
{
    if (name != "-")
        return openNamed(name);
    name_ = name;
    stream_.reset();
#ifdef _WIN32
    // In text mode Windows would turn CR LF pairs into LF and take byte 0x1A for the end, which
    // spoils binary samples.
    _setmode(0, _O_BINARY);
#endif
    return copyFrom(0);
}

Status InputFile::openNamed(const std::string& name)
{
    name_ = name;
    stream_.reset();
    bool seekable = false;
    if (int error = platform::openForReading(name, stream_, seekable))
        return Status::failure(error, name, platform::errorText(error));
    if (seekable)
        return Status::success();
#ifdef _WIN32
    return copyFrom(_fileno(stream_.get()));
#else
    return copyFrom(fileno(stream_.get()));
#endif
}

namespace {

// The failure of a step on the copy of name's bytes: the error number's
// text, EIO's where there is none.
Status copyFailure(const std::string& name, int error)
{
    if (error == 0)
        error = EIO;
    return Status::failure(error, name, platform::errorText(error));
}

// The copy written and back at its start.
int rewound(std::FILE* copy)
{
    // Zeroed so that a failure that sets no errno gives EIO and not a stale number.
    errno = 0;
    // fwrite may only have filled the stream's buffer, so a full disk can first show in this
    // flush.
    if (std::fflush(copy) != 0 || std::fseek(copy, 0, SEEK_SET) != 0)
        return errno != 0 ? errno : EIO;
    return 0;
}

constexpr std::size_t copyChunk = 1 << 16;

}  // namespace

Status InputFile::copyFrom(int fd)
{
    FilePtr copy;
    if (int error = platform::makeScratchFile(copy))
        return copyFailure(name_, error);
    std::vector<unsigned char> buffer(copyChunk);
    for (;;) {
        std::size_t got = 0;
        int error = platform::readDescriptor(fd, buffer.data(), buffer.size(), got);
        // An interrupted read is tried again unless the callback asks to stop; then EINTR is
        // returned as the failure below.
        if (error == EINTR && !(interrupted && interrupted()))
            continue;
        if (error != 0)
            return copyFailure(name_, error);
        if (got == 0)
            break;
        errno = 0;
        if (std::fwrite(buffer.data(), 1, got, copy.get()) != got)
            return copyFailure(name_, errno);
        if (read != nullptr)
            read->addCopied(got);
    }
    if (int error = rewound(copy.get()))
        return copyFailure(name_, error);
    // Replaced only now: for an input opened by name, fd belongs to the stream held until here.
    stream_ = std::move(copy);
    return Status::success();
}

// other must be a different object with an open stream, since this one's stream is dropped before
// other's is read. stream_ stays empty when the copy fails.
Status InputFile::openCopy(InputFile& other)
{
    name_ = other.name_;
    stream_.reset();
    FilePtr copy;
    if (int error = platform::makeScratchFile(copy))
        return copyFailure(name_, error);
    std::FILE* from = other.stream_.get();
    std::vector<unsigned char> buffer(copyChunk);
    // rewind also clears the error mark, so ferror after the loop speaks of this copy alone.
    std::rewind(from);
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), from)) != 0) {
        errno = 0;
        if (std::fwrite(buffer.data(), 1, got, copy.get()) != got)
            return copyFailure(name_, errno);
    }
    // fread gives 0 at the end and on an error alike; ferror tells a cut-off copy from a whole
    // one.
    if (std::ferror(from))
        return copyFailure(name_, EIO);
    // Leaves other at its start, so that it can still be read from there itself.
    std::rewind(from);
    if (int error = rewound(copy.get()))
        return copyFailure(name_, error);
    stream_ = std::move(copy);
    return Status::success();
}

FileOutcome convertFile(const FileJob& job, const KindPlan& plan, bool force, RunFiles& run)
{
    FileOutcome outcome;
    // Fills outcome in place and returns a copy, so an inputBytes set before the failure is kept.
    auto failed = [&](const Status& s, const std::string& input) {
        outcome.what = FileOutcome::What::failed;
        outcome.name = failureName(s, input);
        outcome.reason = failureReason(s);
        outcome.error = shownError(s);
        outcome.endedEarly = s.endedEarly;
        return outcome;
    };

    const std::string& input = job.input;
    InputFile in;
    in.read = job.read;
    if (Status s = in.open(input); !s.ok())
        return failed(s, input);
    InputKind kind = InputKind::wfm;
    if (Status s = sniffWaveformKind(in.stream().get(), input, kind, outcome.inputBytes); !s.ok())
        return failed(s, input);
    if (job.read != nullptr)
        job.read->size.store(outcome.inputBytes, std::memory_order_relaxed);
    // Asked before the conversion is given the output's name, so a refused kind never gets as far
    // as writing.
    std::string refusal = refusedInput(plan, kind);
    if (!refusal.empty())
        return failed(Status::refusal(Status::Kind::usage, input, refusal), input);

    OutputChoices choices;
    choices.whole = true;
    choices.csvHeaderLine = plan.csvHeaderLine;
    choices.keepExisting = !force;
    choices.standardOutput = job.output == "-";
    // Standard output has no name that could be free, so freshFolder is set aside for it.
    choices.nameFree = job.freshFolder && !choices.standardOutput;
    choices.run = &run;
    choices.read = job.read;
    SilentMessages messages;
    ConversionResult result;
    Status s = convertWaveform(std::move(in.stream()), input, kind, job.output, plan.settings, messages, &result,
                               choices);
    // Looked at before ok(), so that an output already there is reported as skipped and not as
    // failed.
    if (s.kind == Status::Kind::existing) {
        outcome.what = FileOutcome::What::skipped;
        outcome.name = job.output;
        return outcome;
    }
    if (!s.ok())
        return failed(s, input);
    outcome.what = FileOutcome::What::converted;
    outcome.badChecksum = !result.checksumMatched();
    outcome.warnings = std::move(result.warnings);
    if (choices.standardOutput)
        run.flushStandardOutput();
    return outcome;
}
