// SPDX-License-Identifier: Apache-2.0
// The library's calls into the converter's own calls
// (core/waveform_calls.h, core/file_conversion.h): detail::inputKindOf is
// the look at the input's first bytes that `veltrane convert` takes;
// detail::convertWith is one convertWaveform into the caller's output,
// written whole, with the csv header line in front when the plan wants it;
// detail::openReader is a WaveformSource whose blocks of 16-bit values
// become the time, volts and codes of a Block; detail::measureInput is
// measureRecord on such a source. Each call has a conversion
// of its own and prints nothing, so calls on several threads run side by
// side. A failure's Status becomes the Error that says what `veltrane
// convert` says, and a warning the text it prints.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/api_detail.h"
#include "core/file_conversion.h"
#include "core/waveform_calls.h"
#include "writers/parallel_text.h"

namespace veltrane {
namespace detail {

namespace {

// The Error of a failed step on input.
Error errorOf(const Status& s, const std::string& input)
{
    return Error(failureName(s, input), failureReason(s), shownError(s));
}

// The warnings of a conversion's result, each after the input's name.
std::vector<std::string> warningsOf(const ConversionResult& result, const std::string& input)
{
    std::vector<std::string> warnings;
    for (const std::string& warning : result.warnings)
        warnings.push_back(input + ": " + warning);
    return warnings;
}

// A record read block by block through a WaveformSource.
class CoreSource : public Reader::Source {
public:
    CoreSource(std::unique_ptr<WaveformSource> source, InputKind kind)
        : source_(std::move(source)), time_(source_->timeAxis()), volts_(source_->voltScale())
    {
        description_.input = source_->path();
        description_.kind = kindName(kind, source_->extended());
        description_.summary = source_->summary();
        description_.points = source_->points();
        description_.header = headerFrom(source_->header(), source_->extended());
        description_.warnings = warningsOf(source_->result(), description_.input);
    }

    const Description& description() const override { return description_; }

    bool next(Block& block, std::size_t maxPoints) override
    {
        block.first = source_->position();
        block.time.clear();
        block.volts.clear();
        block.codes.clear();
        const std::size_t left = source_->points() - source_->position();
        // Sized for what the file holds, whatever its header counts: one
        // sample more, so that a file that ends early fails in this call.
        const std::uint32_t held = source_->pointsHeld();
        const std::uint64_t room = held > source_->position() ? std::uint64_t{held} - source_->position() + 1 : 1;
        std::size_t size = std::min(left, maxPoints);
        if (room < size)
            size = static_cast<std::size_t>(room);
        block.codes.resize(size);
        std::size_t count = 0;
        Status s = source_->next(block.codes.data(), block.codes.size(), count);
        if (!s.ok()) {
            block.codes.clear();
            throw errorOf(s, description_.input);
        }
        block.codes.resize(count);
        block.time.resize(count);
        block.volts.resize(count);
        for (std::size_t k = 0; k < count; ++k) {
            block.time[k] = time_.at(static_cast<std::uint32_t>(block.first + k));
            block.volts[k] = volts_.at(block.codes[k]);
        }
        return count != 0;
    }

    void checkSize() override
    {
        if (Status s = source_->checkSize(); !s.ok())
            throw errorOf(s, description_.input);
    }

    std::optional<Checksum> checksum() const override
    {
        const ConversionResult& r = source_->result();
        if (!source_->finished() || !r.checksumRead)
            return std::nullopt;
        return Checksum{r.sums.stored, r.sums.computed};
    }

private:
    std::unique_ptr<WaveformSource> source_;
    TimeAxis time_;
    VoltScale volts_;
    Description description_;
};

// The source of input with its header read, its kind seen from its first
// bytes. Throws Error.
std::unique_ptr<WaveformSource> openedSource(const std::string& input, InputKind& kind)
{
    // A file that cannot seek (a pipe, a FIFO) is copied first.
    InputFile file;
    if (Status s = file.openNamed(input); !s.ok())
        throw errorOf(s, input);
    std::uint64_t size = 0;
    if (Status s = sniffWaveformKind(file.stream().get(), input, kind, size); !s.ok())
        throw errorOf(s, input);
    auto source = std::make_unique<WaveformSource>();
    if (Status s = source->open(std::move(file.stream()), input, kind); !s.ok())
        throw errorOf(s, input);
    return source;
}

}  // namespace

InputKind inputKindOf(const std::string& path)
{
    // A file that is read only once (a named pipe) cannot be looked at
    // first: its reader is the one its name picks.
    if (platform::factsOfPath(path).kind == platform::FileKind::other) {
        InputKind named = InputKind::wfm;
        if (inputKindOfName(path.c_str(), named))
            return named;
        throw Error(path, "the name says no waveform file: it ends neither in .wfm, .wf1 nor .isf", 0);
    }
    InputKind kind = InputKind::wfm;
    if (Status s = sniffWaveformKind(path, kind); !s.ok())
        throw errorOf(s, path);
    return kind;
}

namespace {

// The choices and settings of a library conversion by the plan: written
// whole, the threads read from the environment on the caller's thread.
OutputChoices choicesFor(const KindPlan& plan, ConversionSettings& settings)
{
    OutputChoices choices;
    choices.whole = true;
    choices.csvHeaderLine = plan.csvHeaderLine;
    settings = plan.settings;
    shareThreads(settings, textThreads(), 1);
    return choices;
}

// What a finished conversion of input gives the caller: the checksums and
// the warnings. Throws Error for a failure.
Converted convertedOf(const Status& s, const ConversionResult& result, const std::string& input)
{
    if (!s.ok())
        throw errorOf(s, input);
    Converted converted;
    if (result.checksumRead)
        converted.emplace(Checksum{result.sums.stored, result.sums.computed});
    converted.warnings = warningsOf(result, input);
    return converted;
}

}  // namespace

Converted convertWith(const std::string& input, InputKind kind, const std::string& output, const KindPlan& plan)
{
    ConversionSettings settings;
    OutputChoices choices = choicesFor(plan, settings);
    SilentMessages messages;
    ConversionResult result;
    Status s = convertWaveform(input, kind, output, settings, messages, &result, choices);
    return convertedOf(s, result, input);
}

Converted convertStandardInput(const std::string& output, const KindPlan& plan)
{
    const std::string input = "-";
    InputFile in;
    if (Status s = in.open(input); !s.ok())
        throw errorOf(s, input);
    InputKind kind = InputKind::wfm;
    std::uint64_t size = 0;
    if (Status s = sniffWaveformKind(in.stream().get(), input, kind, size); !s.ok())
        throw errorOf(s, input);
    checkInputKind(plan, kind, input);
    RunFiles run;
    run.recordInput(input);
    ConversionSettings settings;
    OutputChoices choices = choicesFor(plan, settings);
    choices.run = &run;
    SilentMessages messages;
    ConversionResult result;
    Status s = convertWaveform(std::move(in.stream()), input, kind, output, settings, messages, &result, choices);
    return convertedOf(s, result, input);
}

::Measurements measureInput(const std::string& input, std::vector<std::string>& warnings)
{
    InputKind kind = InputKind::wfm;
    std::unique_ptr<WaveformSource> source = openedSource(input, kind);
    ::Measurements figures;
    std::string warning;
    if (Status s = measureRecord(*source, figures, warning); !s.ok())
        throw errorOf(s, input);
    warnings = warningsOf(source->result(), input);
    if (!warning.empty())
        warnings.push_back(input + ": " + warning);
    return figures;
}

std::unique_ptr<Reader::Source> openReader(const std::string& input)
{
    InputKind kind = InputKind::wfm;
    std::unique_ptr<WaveformSource> source = openedSource(input, kind);
    return std::make_unique<CoreSource>(std::move(source), kind);
}

}  // namespace detail
}  // namespace veltrane
