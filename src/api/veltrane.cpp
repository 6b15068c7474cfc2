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

namespace {

// Which form options a kind takes.
struct KindRow {
    const char* name;
    bool bits;        // 8 or 16
    bool byteOrder;   // with 16-bit binary samples
    bool encoding;    // binary or ascii
    bool headerLine;  // the csv header line
};

constexpr KindRow kindRows[] = {
    {"csv", false, false, false, true},   {"npy", false, false, false, false},
    {"wav", false, false, false, false},  {"sr", false, false, false, false},
    {"svg", false, false, false, false},  {"json", false, false, false, false},
    {"isf", true, true, true, false},     {"wfm", false, false, false, false},
    {"raw", true, true, false, false},    {"ascii", true, false, false, false},
    {"mathcad", false, false, false, false},
};

[[noreturn]] void refuse(const std::string& output, const std::string& reason)
{
    throw Error(output, reason, EINVAL);
}

}  // namespace

Plan planFor(const std::string& kind, const Options& options, const std::string& output)
{
    const KindRow* row = nullptr;
    for (const KindRow& r : kindRows)
        if (kind == r.name)
            row = &r;
    if (row == nullptr)
        refuse(output, "no output kind \"" + kind + "\"; the kinds are csv npy wav sr svg json isf wfm raw ascii mathcad");

    const Options defaults;
    if (options.bits != 8 && options.bits != 16)
        refuse(output, "samples have 8 or 16 bits, not " + std::to_string(options.bits));
    if (options.bits != defaults.bits && !row->bits)
        refuse(output, "a " + kind + " file has no choice of 8-bit samples");
    if (options.encoding != defaults.encoding && !row->encoding)
        refuse(output, "a " + kind + " file has no choice of ASCII samples");
    if (options.headerLine != defaults.headerLine && !row->headerLine)
        refuse(output, "a " + kind + " file has no header line to leave out");
    if (options.byteOrder != defaults.byteOrder) {
        if (!row->byteOrder)
            refuse(output, "a " + kind + " file has no choice of byte order");
        if (options.bits == 8)
            refuse(output, "8-bit samples have no byte order");
        if (options.encoding == Encoding::ascii)
            refuse(output, "ASCII samples have no byte order");
    }

    Plan plan;
    const bool eight = options.bits == 8;
    const bool msb = options.byteOrder == ByteOrder::msbFirst;
    if (kind == "npy")
        plan.exportKind = ExportKind::npy;
    else if (kind == "wav")
        plan.exportKind = ExportKind::wav;
    else if (kind == "sr")
        plan.exportKind = ExportKind::sigrok;
    else if (kind == "svg")
        plan.exportKind = ExportKind::svg;
    else if (kind == "json")
        plan.exportKind = ExportKind::json;
    else if (kind == "csv") {
        plan.letters = {"-l"};
        plan.csvHeaderLine = options.headerLine;
    } else if (kind == "isf") {
        plan.wfmInputOnly = true;
        if (!eight)
            plan.letters.push_back("-8-");
        if (options.encoding == Encoding::ascii)
            plan.letters.push_back("-b-");
        if (msb)
            plan.letters.push_back("-s-");
    } else if (kind == "wfm") {
        plan.isfInputOnly = true;
        plan.letters = {"-w"};
    } else if (kind == "raw") {
        plan.letters = {"-r"};
        if (!eight)
            plan.letters.push_back("-8-");
        if (msb)
            plan.letters.push_back("-s-");
    } else if (kind == "ascii") {
        plan.letters = {"-b-", "-p-"};
        if (!eight)
            plan.letters.push_back("-8-");
    } else if (kind == "mathcad") {
        plan.letters = {"-m"};
    }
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

void checkInputKind(const Plan& plan, InputKind kind, const std::string& input)
{
    if (plan.isfInputOnly && kind == InputKind::wfm)
        throw Error(input, "a binary waveform file is not converted into one again", EINVAL);
    if (plan.wfmInputOnly && kind == InputKind::isf)
        throw Error(input, "an ISF file is not converted into one again", EINVAL);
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

std::string csvHeaderLine(const Header& header)
{
    return "Time (" + header.horzUnit.name + ")," + header.sourceWfm.name + " (" + header.vertUnit.name + ")\r\n";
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
    detail::Plan plan = detail::planFor(kind, options, output);
    InputKind inputKind = detail::inputKindOf(input);
    detail::checkInputKind(plan, inputKind, input);
    return detail::convertWith(input, inputKind, output, plan);
}

const std::vector<std::string>& kinds()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const auto& row : detail::kindRows)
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
