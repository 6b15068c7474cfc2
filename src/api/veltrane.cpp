// SPDX-License-Identifier: Apache-2.0
// The library's calls: the kinds by name and their form options, the
// errors, the header record as the library shows it. The input's kind and
// the conversions themselves go through detail::inputKindOf,
// detail::convertWith and detail::openReader.
#include <veltrane/veltrane.h>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <system_error>

#include "api/api_detail.h"
#include "header/code_tables.h"
#include "platform/platform.h"

namespace veltrane {

// The base class is initialised first, so the what() text "name: reason" is built by copying both
// strings before name_ and reason_ move them away. With name "a.wfm" and reason "bad header",
// what() reads "a.wfm: bad header" while the parts stay available separately.
Error::Error(std::string name, std::string reason, int error)
    : std::runtime_error(name + ": " + reason), name_(std::move(name)), reason_(std::move(reason)), error_(error)
{
}

namespace detail {

// Both refusals carry the output's name and EINVAL, since they concern what was asked for and not
// what the input holds.
KindPlan planFor(const std::string& kind, const Options& options, const std::string& output)
{
    const OutputKindRow* row = outputKindNamed(kind);
    if (row == nullptr)
        throw Error(output, "no output kind \"" + kind + "\"; the kinds are " + kindNameList(anyKind, " ", " "),
                    EINVAL);
    FormOptions form;
    form.bits = options.bits;
    form.msbFirst = options.byteOrder == ByteOrder::msbFirst;
    form.asciiSamples = options.encoding == Encoding::ascii;
    form.headerLine = options.headerLine;
    form.delimiter = options.delimiter;
    form.decimalComma = options.decimalComma;
    KindPlan plan;
    // planKind answers with the text of a refusal; an empty string means that plan is filled in
    // and can be used.
    std::string refusal = planKind(*row, form, plan);
    if (!refusal.empty())
        throw Error(output, refusal, EINVAL);
    return plan;
}

// The tests run from the most exact error to the least: an error number the exception carries,
// then lack of memory, then the exception's own text under EIO.
Error errorOfException(const std::string& name, const std::exception& e)
{
    if (const auto* failed = dynamic_cast<const std::system_error*>(&e)) {
        const std::error_code& code = failed->code();
        // The number is used only in these two categories, because other categories count their
        // own errors and errorText would name an unrelated one. A stream's std::ios_base::failure,
        // for example, is a system_error of the iostream category and falls through to the last
        // return.
        if (code.category() == std::generic_category() || code.category() == std::system_category())
            return Error(name, platform::errorText(code.value()), code.value());
    }
    // A length_error, thrown when a container is asked for more than it can ever hold, is reported
    // as lack of memory like bad_alloc.
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr || dynamic_cast<const std::length_error*>(&e) != nullptr)
        return Error(name, platform::errorText(ENOMEM), ENOMEM);
    return Error(name, e.what(), EIO);
}

// Needs the input's kind, so it runs after the sniffing but before convertWaveform is called, in
// convert and convertStandardInput alike. The Error names the input here, where planFor names the
// output.
void checkInputKind(const KindPlan& plan, InputKind kind, const std::string& input)
{
    std::string refusal = refusedInput(plan, kind);
    if (!refusal.empty())
        throw Error(input, refusal, EINVAL);
}

namespace {

// The number is kept beside its symbol, so the caller still has the value as the file stores it.
Code codeOf(CodeTable table, std::int16_t value)
{
    return Code{value, symbolName(table, value)};
}

}  // namespace

// Copies field by field; a field added to both records stays at its default in the result until it
// gets a line here. In the codeOf calls the first argument picks the table and the second is the
// header's value, though both bear the same name.
Header headerFrom(const WaveformHeader& h, bool extended)
{
    Header o;
    o.extended = extended;
    o.vertPos = h.vertPos;
    o.horzPos = h.horzPos;
    o.vertZoom = h.vertZoom;
    o.horzZoom = h.horzZoom;
    o.acqMode = codeOf(acqMode, h.acqMode);
    o.minMaxFormat = codeOf(minMaxFormat, h.minMaxFormat);
    o.duration = h.duration;
    o.vertCpl = codeOf(vertCpl, h.vertCpl);
    o.horzUnit = codeOf(horzUnit, h.horzUnit);
    o.horzScalePerPoint = h.horzScalePerPoint;
    o.horzOffset = h.horzOffset;
    o.vertUnit = codeOf(vertUnit, h.vertUnit);
    o.vertOffset = h.vertOffset;
    o.vertPosDiv = h.vertPosDiv;
    o.vertGain = h.vertGain;
    o.recordLength = h.recordLength;
    o.trigPos = h.trigPos;
    o.invertState = h.invertState;
    o.sampleDensity = h.sampleDensity;
    o.burstSegmentLength = h.burstSegmentLength;
    o.sourceWfm = codeOf(sourceWfm, h.sourceWfm);
    o.videoTrigLineNumber = h.videoTrigLineNumber;
    o.field = h.field;
    o.frameSize = h.frameSize;
    o.lineWidth = h.lineWidth;
    o.standard = h.standard;
    // Without extended these fields keep what a new Header starts with, so a caller has to look at
    // o.extended before taking them as read from the file.
    if (extended) {
        o.acqLength = h.acqLength;
        o.acqZoom = h.acqZoom;
        o.acqTrigPos = h.acqTrigPos;
        o.recordStartInAcq = h.recordStartInAcq;
        o.acqTrigPosRelRecLen = h.acqTrigPosRelRecLen;
        o.acqCharge = h.acqCharge;
        o.acqState = h.acqState;
    }
    o.cHeaderIndex = h.cHeaderIndex;
    o.interpType = h.interpType;
    o.ttOffset = h.ttOffset;
    o.acqModeAndDigInfo = h.acqModeAndDigInfo;
    o.realPointOffset = h.realPointOffset;
    o.realPointSpacing = h.realPointSpacing;
    return o;
}

std::string kindName(InputKind kind, bool extended)
{
    return inputKindName(kind, extended);
}

}  // namespace detail

Waveform read(const std::string& path)
{
    return detail::guarded(path, [&] {
        std::unique_ptr<Reader::Source> source = detail::openReader(path);
        // The arrays are sized from the header's count only once the file
        // was found to hold that many samples.
        source->checkSize();
        Waveform w;
        // Assigns just the Description part of w, leaving the sample arrays alone. It has to come
        // before the reserves, which take their size from w.points.
        static_cast<Description&>(w) = source->description();
        w.time.reserve(static_cast<std::size_t>(w.points));
        w.volts.reserve(static_cast<std::size_t>(w.points));
        w.codes.reserve(static_cast<std::size_t>(w.points));
        Block block;
        // Each call clears and refills the same block with at most 65536 points, and false ends
        // the loop. With full blocks, 150000 points arrive as 65536, 65536 and 18928.
        while (source->next(block, 1 << 16)) {
            w.time.insert(w.time.end(), block.time.begin(), block.time.end());
            w.volts.insert(w.volts.end(), block.volts.begin(), block.volts.end());
            w.codes.insert(w.codes.end(), block.codes.begin(), block.codes.end());
        }
        // Asked for after the loop, because the source gives no checksum until it has finished
        // reading.
        w.checksum = source->checksum();
        return w;
    });
}

Measurements measure(const std::string& path)
{
    return detail::guarded(path, [&] {
        Measurements m;
        // The leading :: picks the core's Measurements; the plain name is the library's own type
        // here. The two are separate types, so each figure is copied by name, while measureInput
        // fills the warnings directly.
        const ::Measurements f = detail::measureInput(path, m.warnings);
        m.min = f.min;
        m.max = f.max;
        m.peakToPeak = f.peakToPeak;
        m.mean = f.mean;
        m.rms = f.rms;
        m.acRms = f.acRms;
        m.low = f.low;
        m.high = f.high;
        m.amplitude = f.amplitude;
        m.overshoot = f.overshoot;
        m.undershoot = f.undershoot;
        m.risingEdges = f.risingEdges;
        m.fallingEdges = f.fallingEdges;
        m.riseTime = f.riseTime;
        m.fallTime = f.fallTime;
        m.period = f.period;
        m.frequency = f.frequency;
        m.positiveWidth = f.positiveWidth;
        m.negativeWidth = f.negativeWidth;
        m.dutyCycle = f.dutyCycle;
        return m;
    });
}

// Opening reads the header, so a file that cannot be opened or recognised throws here and
// description() is ready before the first next().
Reader::Reader(const std::string& path)
    : source_(detail::guarded(path, [&] { return detail::openReader(path); }))
{
}

// Defaulted in this file, where Reader::Source is a complete type, as destroying the source
// through a std::unique_ptr requires.
Reader::~Reader() = default;
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;

// The reference points into the source, so it lasts no longer than the source does. Its warnings
// are those gathered when the file was opened.
const Description& Reader::description() const noexcept
{
    return source_->description();
}

bool Reader::next(Block& block, std::size_t maxPoints)
{
    // A request for 0 points is raised to 1: an empty block returns false, which a caller would
    // take for the end of the record.
    return detail::guarded(source_->description().input,
                           [&] { return source_->next(block, maxPoints == 0 ? 1 : maxPoints); });
}

// Empty until the record has been read to its end, and also afterwards when no checksum was read.
std::optional<Checksum> Reader::checksum() const
{
    return source_->checksum();
}

Converted convert(const std::string& input, const std::string& output, const std::string& kind, const Options& options)
{
    return detail::guarded(input, [&] {
        // The plan comes first, so an unknown kind or an option it refuses throws before the input
        // is opened.
        KindPlan plan = detail::planFor(kind, options, output);
        // The standard input branches off before inputKindOf, which looks at a path;
        // convertStandardInput sniffs the kind from the stream it then converts.
        if (input == "-")
            return detail::convertStandardInput(output, plan);
        InputKind inputKind = detail::inputKindOf(input);
        detail::checkInputKind(plan, inputKind, input);
        return detail::convertWith(input, inputKind, output, plan);
    });
}

const std::vector<std::string>& kinds()
{
    // Built once, on the first call, which the language makes safe between threads; the returned
    // reference stays valid until the program's static objects are destroyed. The order is that of
    // the kinds' table.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const OutputKindRow& row : outputKindRows())
            list.push_back(row.name);
        return list;
    }();
    return names;
}

const char* version() noexcept
{
    return VELTRANE_VERSION_TEXT;
}

}  // namespace veltrane
