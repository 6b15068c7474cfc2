// SPDX-License-Identifier: Apache-2.0
// The library's calls: the kinds by name and their form options, the
// errors, the header record as the library shows it. The conversions
// themselves go through detail::convertWith and detail::openReader.
#include <veltrane/veltrane.h>

#include <cerrno>

#include "api/api_detail.h"
#include "header/code_tables.h"

namespace veltrane {

Error::Error(std::string name, std::string reason, int error)
    : std::runtime_error(name + ": " + reason), name_(std::move(name)), reason_(std::move(reason)), error_(error)
{
}

namespace detail {

KindPlan planFor(const std::string& kind, const Options& options, const std::string& output)
{
    const OutputKindRow* row = outputKindNamed(kind);
    if (row == nullptr)
        throw Error(output, "no output kind \"" + kind + "\"; the kinds are csv npy wav sr svg json mat isf wfm raw ascii mathcad",
                    EINVAL);
    FormOptions form;
    form.bits = options.bits;
    form.msbFirst = options.byteOrder == ByteOrder::msbFirst;
    form.asciiSamples = options.encoding == Encoding::ascii;
    form.headerLine = options.headerLine;
    KindPlan plan;
    std::string refusal = planKind(*row, form, plan);
    if (!refusal.empty())
        throw Error(output, refusal, EINVAL);
    return plan;
}

InputKind inputKindOf(const std::string& path)
{
    std::string ext = fileExtension(path.c_str());
    if (ext == "WFM" || ext == "WF1")
        return InputKind::wfm;
    if (ext == "ISF")
        return InputKind::isf;
    throw Error(path, "the name says no waveform file: it ends neither in .wfm, .wf1 nor .isf", 0);
}

void checkInputKind(const KindPlan& plan, InputKind kind, const std::string& input)
{
    std::string refusal = refusedInput(plan, kind);
    if (!refusal.empty())
        throw Error(input, refusal, EINVAL);
}

namespace {

Code codeOf(CodeTable table, std::int16_t value)
{
    return Code{value, symbolName(table, value)};
}

}  // namespace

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
    Reader reader(path);
    Waveform w;
    static_cast<Description&>(w) = reader.description();
    w.time.reserve(static_cast<std::size_t>(w.points));
    w.volts.reserve(static_cast<std::size_t>(w.points));
    w.codes.reserve(static_cast<std::size_t>(w.points));
    Block block;
    while (reader.next(block, 1 << 16)) {
        w.time.insert(w.time.end(), block.time.begin(), block.time.end());
        w.volts.insert(w.volts.end(), block.volts.begin(), block.volts.end());
        w.codes.insert(w.codes.end(), block.codes.begin(), block.codes.end());
    }
    w.checksum = reader.checksum();
    return w;
}

Reader::Reader(const std::string& path) : source_(detail::openReader(path, detail::inputKindOf(path))) {}

Reader::~Reader() = default;
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;

const Description& Reader::description() const noexcept
{
    return source_->description();
}

bool Reader::next(Block& block, std::size_t maxPoints)
{
    return source_->next(block, maxPoints == 0 ? 1 : maxPoints);
}

std::optional<Checksum> Reader::checksum() const
{
    return source_->checksum();
}

std::optional<Checksum> convert(const std::string& input, const std::string& output, const std::string& kind,
                                const Options& options)
{
    KindPlan plan = detail::planFor(kind, options, output);
    if (input == "-")
        return detail::convertStandardInput(output, plan);
    InputKind inputKind = detail::inputKindOf(input);
    detail::checkInputKind(plan, inputKind, input);
    return detail::convertWith(input, inputKind, output, plan);
}

const std::vector<std::string>& kinds()
{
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
