// SPDX-License-Identifier: Apache-2.0
// `veltrane info`: a description of each input, for a person or as JSON
// Lines. Each input's kind comes from its first bytes; its header is read,
// then every sample, block by block, so that a cut file fails and the
// checksum of a binary waveform file is checked. A file that fails prints
// nothing on standard output and "veltrane: NAME: REASON" on standard
// error, and the run goes on with the next.
#include "cli/commands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/file_conversion.h"
#include "core/input_walk.h"
#include "core/waveform_calls.h"
#include "header/code_tables.h"
#include "writers/json_writer.h"
#include "writers/number_format.h"
#include "writers/preamble_writer.h"
#include "writers/text_escape.h"

namespace {

// Samples read at a time: constant memory whatever the record's length.
constexpr std::size_t blockValues = 64 * 1024;

// value in engineering form with unit: the mantissa in [1, 1000) with six
// significant digits at most and a prefix from f to P, "200 µs", "0 s",
// "-4.98 ms"; "nan" or "inf" for a value that is not finite.
std::string engineering(double value, const std::string& unit)
{
    char text[formatRoom];
    if (char* end = formatNonFinite(text, value))
        return std::string(text, end);
    static const char* const prefixes[] = {"f", "p", "n", "\xc2\xb5", "m", "", "k", "M", "G", "T", "P"};
    int step = 0;
    if (value != 0) {
        double magnitude = std::fabs(value);
        while (magnitude < 1 && step > -5) {
            magnitude *= 1000;
            --step;
        }
        while (magnitude >= 1000 && step < 5) {
            magnitude /= 1000;
            ++step;
        }
    }
    double mantissa = value * std::pow(1000.0, -step);
    std::snprintf(text, sizeof text, "%.6g", mantissa);
    // Six digits may round the mantissa up to 1000: one prefix up then.
    if (std::fabs(std::strtod(text, nullptr)) >= 1000 && step < 5) {
        ++step;
        std::snprintf(text, sizeof text, "%.6g", value * std::pow(1000.0, -step));
    }
    return std::string(text) + " " + prefixes[step + 5] + unit;
}

// The unit of a rate along the horizontal axis: Hz for seconds.
std::string rateUnit(const std::string& horizontal)
{
    return horizontal == "s" ? "Hz" : "/" + horizontal;
}

// One input's description for a person: aligned "label: value" lines.
std::string describeForPerson(const std::string& name, InputKind kind, const WaveformSource& source)
{
    const WaveformHeader& h = source.header();
    const bool extended = source.extended();
    const std::uint32_t points = source.points();
    const std::string hUnit = symbolName(horzUnit, h.horzUnit);
    const std::string vUnit = symbolName(vertUnit, h.vertUnit);
    const TimeAxis axis = source.timeAxis();

    std::vector<std::pair<const char*, std::string>> lines;
    lines.emplace_back("file", name);
    lines.emplace_back("kind", inputKindName(kind, extended));
    lines.emplace_back("source", source.sourceName());
    lines.emplace_back("points", std::to_string(points));
    lines.emplace_back("time per point", engineering(h.horzScalePerPoint, hUnit));
    const double rate = sampleRateOf(h.horzScalePerPoint);
    lines.emplace_back("sample rate", std::isfinite(rate) ? engineering(rate, rateUnit(hUnit)) : "none");
    lines.emplace_back("record spans", engineering(recordSecondsOf(h, points), hUnit));
    lines.emplace_back("first sample", points > 0 ? engineering(axis.at(0), hUnit) : "none");
    lines.emplace_back("last sample", points > 0 ? engineering(axis.at(points - 1), hUnit) : "none");
    lines.emplace_back("trigger point", generalText(triggerPoint(h, extended)));
    lines.emplace_back("trigger time", engineering(triggerTimeOf(h, extended), hUnit));
    lines.emplace_back("V/div", engineering(h.vertGain, vUnit));
    lines.emplace_back("s/div", engineering(secondsPerDivisionOf(h), hUnit));
    lines.emplace_back("coupling", symbolName(vertCpl, h.vertCpl));
    lines.emplace_back("acquisition", symbolName(acqMode, h.acqMode));
    const ConversionResult& r = source.result();
    if (r.checksumRead) {
        std::string sums = " (stored " + std::to_string(r.sums.stored) + ", computed " +
                           std::to_string(r.sums.computed) + ")";
        lines.emplace_back("checksum", (r.checksumMatched() ? "matches" : "does not match") + sums);
    }

    std::size_t width = 0;
    for (const auto& line : lines)
        width = std::max(width, std::string(line.first).size());
    std::string text;
    for (const auto& line : lines) {
        std::string label = std::string(line.first) + ":";
        label.resize(width + 2, ' ');
        text += label + line.second + "\n";
    }
    return text;
}

// Reads the input name ("-": standard input): its kind, its header and
// every sample. Returns the failure, or the text to print and what the
// input is warned of (each without its name).
Status describeInput(const std::string& name, bool json, std::string& text, std::vector<std::string>& warnings)
{
    InputFile input;
    if (Status s = input.open(name); !s.ok())
        return s;
    InputKind kind = InputKind::wfm;
    std::uint64_t size = 0;
    if (Status s = sniffWaveformKind(input.stream().get(), name, kind, size); !s.ok())
        return s;
    WaveformSource source;
    if (Status s = source.open(std::move(input.stream()), name, kind); !s.ok())
        return s;
    std::unique_ptr<std::int16_t[]> values(new std::int16_t[blockValues]);
    std::size_t count = 0;
    do {
        if (Status s = source.next(values.get(), blockValues, count); !s.ok())
            return s;
    } while (count != 0);
    warnings = source.result().warnings;

    if (!json) {
        text = describeForPerson(name, kind, source);
        return Status::success();
    }
    const ConversionResult& r = source.result();
    WaveformDescription d{name, kind, source.header(), source.extended(), source.points(),
                          r.checksumRead ? &r.sums : nullptr};
    text = waveformJson(d, JsonLayout::line, true) + "\n";
    return Status::success();
}

void reportFailure(const std::string& name, const std::string& reason)
{
    std::fprintf(stderr, "veltrane: %s: %s\n", shownInMessage(name).c_str(), shownInMessage(reason).c_str());
    std::fflush(stderr);
}

}  // namespace

int runInfo(const InfoRequest& request, RunFiles& run)
{
    int status = 0;
    bool firstBlock = true;
    WalkExclusion exclusion;
    exclusion.names = request.walk;
    for (const InputEntry& entry : collectInputs(request.paths, request.recursive, exclusion)) {
        const std::string name = entry.path;
        if (!entry.failure.empty()) {
            reportFailure(name, entry.failure);
            status = 1;
            continue;
        }
        std::string text;
        std::vector<std::string> warnings;
        if (Status s = describeInput(name, request.json, text, warnings); !s.ok()) {
            reportFailure(failureName(s, name), failureReason(s));
            status = 1;
            continue;
        }
        if (!request.json && !firstBlock)
            text.insert(0, "\n");
        firstBlock = false;
        std::fwrite(text.data(), 1, text.size(), stdout);
        run.flushStandardOutput();  // its failure, with the reason, is the caller's check at the end
        for (const std::string& warning : warnings)
            reportFailure(name, warning);
    }
    return status;
}
