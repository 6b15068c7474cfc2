// SPDX-License-Identifier: Apache-2.0
// The library's calls: one conversion to a named output, and a source of a
// file's header and samples.
#include "core/waveform_calls.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

#include "core/naming.h"
#include "core/record_driver.h"
#include "header/byte_order.h"
#include "readers/input_format.h"
#include "readers/isf_parser.h"
#include "readers/reader_steps.h"
#include "writers/sample_loops.h"
#include "writers/reports.h"

namespace {

// Gives the same refusal to both callers that choose a reader by extension: convertWaveform, and
// open of a WaveformSource.
Status notAWaveformName(const std::string& path)
{
    return Status::refusal(Status::Kind::usage, path, "not the name of a waveform file: .wfm, .wf1 or .isf expected");
}

// Keeps in result what the ISF preamble that c read is warned of.
void noteWarnings(const Conversion& c, ConversionResult& result)
{
    // An empty string means there is nothing to warn of. Warnings are appended and the list is not
    // cleared here, so a ConversionResult used for several conversions gathers the warnings of
    // them all.
    std::string warning = isfCountWarning(c);
    if (!warning.empty())
        result.warnings.push_back(std::move(warning));
}

// A failure as the library gives it: what the command line would have
// printed besides the reason is not part of it, and it ends nothing.
Status withoutClassicLine(Status s)
{
    s.shownAs(Status::Line::none);
    s.saidAll = false;
    return s;
}

}  // namespace

Status convertWaveform(const std::string& input, const std::string& output, const ConversionSettings& settings,
                       ConversionMessages& messages, ConversionResult* result, const OutputChoices& choices)
{
    InputKind kind = InputKind::wfm;
    // A refused name returns before any Conversion exists, so result keeps what the caller had in
    // it and no output is touched.
    if (!inputKindOfName(input.c_str(), kind))
        return notAWaveformName(input);
    return convertWaveform(input, kind, output, settings, messages, result, choices);
}

namespace {

// One conversion of input (open in in, or opened by its name when in is
// empty) with the caller's choices.
Status convertWith(FilePtr in, const std::string& input, InputKind kind, const std::string& output,
                   const ConversionSettings& settings, ConversionMessages& messages, ConversionResult* result,
                   const OutputChoices& choices)
{
    // Applies to standard output too, where the name still serves the messages.
    if (output.empty())
        return Status::refusal(Status::Kind::usage, input, "no output name");
    Conversion c(settings, messages, input);
    // The choices must be in place before convertInput, which does the whole conversion in one
    // call.
    c.run = choices.run;
    c.readCount = choices.read;
    c.wholeOutput = choices.whole;
    c.csvHeaderLine = choices.csvHeaderLine;
    if (choices.keepExisting)
        c.output().keepExisting();
    if (choices.standardOutput)
        c.output().toStandardOutput();
    if (choices.nameFree)
        c.output().takeNameAsFree();
    // An empty in is the sign to open the input by its name. A caller that passes an already
    // failed FilePtr therefore gets a second open by name.
    Status status = in ? convertInput(c, std::move(in), input.c_str(), kind, output)
                       : convertInput(c, input.c_str(), kind, output);
    if (result != nullptr) {
        // The checksums are handed over even when the conversion failed; checksumRead tells
        // whether sums holds anything. ISF warnings are added only after a success.
        result->checksumRead = c.checksumRead;
        result->sums = c.sums;
        if (kind == InputKind::isf && status.ok())
            noteWarnings(c, *result);
    }
    return status;
}

}  // namespace

Status convertWaveform(const std::string& input, InputKind kind, const std::string& output,
                       const ConversionSettings& settings, ConversionMessages& messages, ConversionResult* result,
                       const OutputChoices& choices)
{
    return convertWith(FilePtr(), input, kind, output, settings, messages, result, choices);
}

Status convertWaveform(FilePtr in, const std::string& name, InputKind kind, const std::string& output,
                       const ConversionSettings& settings, ConversionMessages& messages, ConversionResult* result,
                       const OutputChoices& choices)
{
    return convertWith(std::move(in), name, kind, output, settings, messages, result, choices);
}

WaveformSource::WaveformSource() = default;
// Defined here, where record_driver.h is included, because the header only forward-declares
// RecordReader and the unique_ptr needs the complete type to delete it.
WaveformSource::~WaveformSource() = default;

std::string WaveformSource::summary() const
{
    // conversion_ is null until the first call of open, so one must come before this; even a
    // failed open leaves a Conversion here.
    return summaryLine(conversion_->header, conversion_->extended);
}

const char* WaveformSource::sourceName() const
{
    // The :: is needed: inside the class the plain name finds this member, which hides the free
    // function.
    return ::sourceName(conversion_->header);
}

Status WaveformSource::open(const std::string& path)
{
    InputKind kind = InputKind::wfm;
    if (!inputKindOfName(path.c_str(), kind)) {
        path_ = path;
        // Even a refused name gets a fresh Conversion, so header() and path() can still be called,
        // while opened_ makes next() refuse.
        conversion_ = std::make_unique<Conversion>(settings_, messages_, path);
        opened_ = false;
        finished_ = false;
        return notAWaveformName(path);
    }
    return open(path, kind);
}

Status WaveformSource::open(const std::string& path, InputKind kind)
{
    errno = 0;
    FilePtr in = openFile(path, "rb");
    if (in)
        return open(std::move(in), path, kind);
    // Taken first, since the string copy and the allocation below may change errno.
    int status = failureStatus();
    path_ = path;
    conversion_ = std::make_unique<Conversion>(settings_, messages_, path);
    opened_ = false;
    finished_ = false;
    read_ = 0;
    ranged_ = false;
    result_ = ConversionResult{};
    conversion_->reason.noteError(path, status);
    return conversion_->failed(status);
}

Status WaveformSource::open(FilePtr in, const std::string& name, InputKind kind)
{
    path_ = name;
    conversion_ = std::make_unique<Conversion>(settings_, messages_, name);
    Conversion& c = *conversion_;
    opened_ = false;
    finished_ = false;
    read_ = 0;
    ranged_ = false;
    result_ = ConversionResult{};
    in_ = std::move(in);
    std::FILE* input = in_.get();
    record_ = inputFormat(kind).reader(c, path_.c_str(), input);  // path_ outlives the record
    // The reader's steps run in a fixed order: header, refusal, beforeSamples, then samples(). A
    // return at any of them leaves opened_ false.
    if (Status read = record_->readHeader(); !read.ok())
        return withoutClassicLine(read);
    if (Status refused = record_->refusal(); !refused.ok())
        return withoutClassicLine(refused);
    if (kind == InputKind::isf)
        noteWarnings(c, result_);
    if (Status read = record_->beforeSamples(); !read.ok())
        return read;
    source_ = record_->samples();
    points_ = source_.points;
    // The file now stands at the first sample. On an input that cannot tell its position this is
    // -1: next() still works, but rewind() and seek() refuse and pointsHeld() falls back on the
    // header's count.
    samplesStart_ = std::ftell(input);
    // Kept because next() adds to source_.checksum in place, and a second pass must start from
    // this same value.
    startChecksum_ = source_.checksum;
    opened_ = true;
    return Status::success();
}

Status WaveformSource::next(std::int16_t* values, std::size_t most, std::size_t& count)
{
    count = 0;
    if (!opened_)
        return Status::refusal(Status::Kind::usage, path_, "not open");
    if (finished_)
        return Status::success();
    Conversion& c = *conversion_;
    std::FILE* input = in_.get();
    // Must be tested before finish(): after seek(100) in a record of 500 samples the sum covers
    // only 400, and comparing it with the stored one would be meaningless.
    if (read_ == points_ && ranged_) {
        in_.reset();
        finished_ = true;
        return Status::success();
    }
    // The checksum is read by the call after the last sample. With 500 samples and most at 200,
    // the calls give 200, 200 and 100, and the fourth gives 0 and finishes. A caller that stops at
    // 500 has not checked it.
    if (read_ == points_)
        return finish();
    std::size_t want = std::min<std::size_t>(most, points_ - read_);
    const std::size_t size = sampleSize(source_.bytes);
    // Blocks of at most 64 KiB of input through a buffer of the source's own.
    constexpr std::size_t chunk = 1 << 15;
    unsigned char bytes[chunk * 2];
    std::size_t done = 0;
    while (done < want) {
        std::size_t n = std::min(chunk, want - done);
        std::size_t got = std::fread(bytes, size, n, input);
        // The block's position in the record, not in this call, so the sum does not depend on how
        // the caller divides its reads.
        std::uint32_t first = read_;
        std::int16_t* v = values + done;
        withSampleLayout(source_, [&](auto layout, auto sum) {
            for (std::size_t k = 0; k < got; ++k)
                v[k] = static_cast<std::int16_t>(sampleValue<decltype(layout)::value>(bytes, k));
            source_.checksum += sum(first, bytes, got);
            return SampleRun{};
        });
        read_ += static_cast<std::uint32_t>(got);
        done += got;
        // A short read still reports the samples decoded before it in count, along with the
        // failure.
        if (got != n) {
            count = done;
            return samplesCut(c, input, samplesStart_, static_cast<int>(size), points_);
        }
    }
    // The sum is kept to 16 bits: 0x1FFFF becomes 0xFFFF. Unsigned wrapping inside the loop does
    // no harm, as 65536 divides the range of unsigned.
    source_.checksum &= 0xFFFFu;
    count = done;
    return Status::success();
}

Status WaveformSource::rewind()
{
    if (!opened_ || finished_ || samplesStart_ < 0)
        return Status::refusal(Status::Kind::usage, path_, "not open");
    std::FILE* input = in_.get();
    // fseek clears the end-of-file mark but not the error mark, which would make a later short
    // read look like a read error.
    std::clearerr(input);
    errno = 0;
    if (std::fseek(input, samplesStart_, SEEK_SET) != 0) {
        int status = failureStatus();
        conversion_->reason.noteError(path_, status);
        return conversion_->failed(status);
    }
    read_ = 0;
    source_.checksum = startChecksum_;
    // The pass is complete again, so its end goes through finish() and the checksum counts.
    ranged_ = false;
    return Status::success();
}

Status WaveformSource::seek(std::uint32_t first)
{
    if (first == 0)
        return rewind();
    // first equal to points_ is allowed: the next call of next() then ends the record with no
    // samples.
    if (!opened_ || finished_ || samplesStart_ < 0 || first > points_)
        return Status::refusal(Status::Kind::usage, path_, "not open");
    // With samples from byte 800 and 2 bytes each, sample 1000 is at 800 + 1000 * 2 = 2800. The
    // sum is made in 64 bits because long may have only 32.
    const std::uint64_t at =
        static_cast<std::uint64_t>(samplesStart_) + std::uint64_t{first} * sampleSize(source_.bytes);
    std::FILE* input = in_.get();
    std::clearerr(input);
    errno = 0;
    if (at > static_cast<std::uint64_t>(std::numeric_limits<long>::max()) ||
        std::fseek(input, static_cast<long>(at), SEEK_SET) != 0) {
        // An offset too large for long skips fseek and leaves errno at 0, hence EOVERFLOW.
        int status = errno != 0 ? failureStatus() : EOVERFLOW;
        conversion_->reason.noteError(path_, status);
        return conversion_->failed(status);
    }
    read_ = first;
    ranged_ = true;
    return Status::success();
}

Status WaveformSource::finish()
{
    Conversion& c = *conversion_;
    // On failure the input stays open, finished() stays false and result_ gets no checksums. The
    // two sums are not compared here; result().checksumMatched() does that.
    if (Status read = record_->afterSamples(source_.checksum); !read.ok())
        return read;
    result_.checksumRead = c.checksumRead;
    result_.sums = c.sums;
    in_.reset();
    finished_ = true;
    return Status::success();
}

std::uint32_t WaveformSource::pointsHeld() const
{
    platform::FileFacts facts;
    if (!opened_ || !in_ || samplesStart_ < 0 || platform::factsOfStream(in_.get(), facts) != 0 ||
        facts.kind != platform::FileKind::regular)
        return points_;
    const std::uint64_t start = static_cast<std::uint64_t>(samplesStart_);
    // A 1001-byte file with samples from byte 800, 2 bytes each, holds 201 / 2 = 100 whole
    // samples. The test against start keeps the unsigned difference from wrapping. Bytes after the
    // samples are counted too, hence the cap at points_ below.
    const std::uint64_t held = facts.size > start ? (facts.size - start) / sampleSize(source_.bytes) : 0;
    return held < points_ ? static_cast<std::uint32_t>(held) : points_;
}

Status WaveformSource::checkSize()
{
    // Reads nothing and leaves the position alone. Where the size is unknown pointsHeld() equals
    // points_, so success there does not prove that the samples are present.
    const std::uint32_t held = pointsHeld();
    return held < points_ ? samplesEnded(*conversion_, held, points_) : Status::success();
}
