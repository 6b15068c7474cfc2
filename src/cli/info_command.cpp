// SPDX-License-Identifier: Apache-2.0
// `veltrane info`: a description of each input, for a person (a block of
// lines per file, or with --table one aligned line per file), or as JSON
// Lines. Each input's kind comes from its first bytes; its header is read,
// then every sample, block by block, so that a cut file fails and the
// checksum of a binary waveform file is checked; with --measure every
// sample is read twice and the record's figures (core/measurement.h) join
// the block, the JSON line (a "measurements" object) and the table. A
// file that fails prints nothing on standard output and "veltrane: NAME:
// REASON" on standard error, and the run goes on with the next. The table
// is printed at the end, its columns as wide as their widest cell: until
// then only its rows are kept, a few short texts per file.
#include "cli/commands.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/printed_messages.h"
#include "core/file_conversion.h"
#include "core/input_walk.h"
#include "core/measurement.h"
#include "core/waveform_calls.h"
#include "header/code_tables.h"
#include "writers/json_writer.h"
#include "writers/number_format.h"
#include "writers/preamble_writer.h"
#include "writers/text_escape.h"

namespace {

// Samples read at a time: constant memory whatever the record's length.
constexpr std::size_t blockValues = 64 * 1024;

// Numbers of this magnitude and more are shown with an exponent: no
// measurement has them, and a header that holds one would otherwise give a
// line of hundreds of digits.
constexpr double plainLimit = 1e21;

// value, whose magnitude is from 1 to plainLimit, with six significant
// digits at most in plain decimal form: "10000", "-5000", "1234570", "49.8".
std::string plainDecimal(double value)
{
    char text[formatRoom];
    char* end = formatExponent(text, value, 5);  // "-1.23457e+06"
    const char* at = text;
    std::string shown;
    if (*at == '-')
        shown += *at++;
    std::string digits(1, *at);
    for (at += 2; *at != 'e'; ++at)
        digits += *at;
    long exponent = 0;
    std::from_chars(at + (at[1] == '+' ? 2 : 1), end, exponent);
    const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() < whole)
        digits.append(whole - digits.size(), '0');
    std::string fraction = digits.substr(whole);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    return shown + digits.substr(0, whole) + (fraction.empty() ? "" : "." + fraction);
}

// value in engineering form with unit: the mantissa in [1, 1000) with six
// significant digits at most and a prefix from f to P, "200 µs", "0 s",
// "-4.98 ms"; seconds of 1 and more in plain seconds, "10000 s", never
// "10 ks" (from plainLimit on "1e+21 s"); "nan" or "inf" for a value that
// is not finite.
std::string engineering(double value, const std::string& unit)
{
    char text[formatRoom];
    if (char* end = formatNonFinite(text, value))
        return std::string(text, end);
    if (unit == "s" && std::fabs(value) >= 1)
        return (std::fabs(value) < plainLimit ? plainDecimal(value) : generalText(value)) + " s";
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

// A point number that the header gives as a product of fields, in plain
// decimals to a thousandth of a point: "25000000", "166.5" (a trigger
// between two samples), "57" for 56.99999999999999, "0" for -0.0001 (from
// plainLimit on "1e+21"); "nan" or "inf" for a value that is not finite.
std::string pointNumber(double value)
{
    if (!(std::fabs(value) < plainLimit))
        return generalText(value);
    char text[formatRoom];
    std::string number(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3).ptr);
    while (number.back() == '0')
        number.pop_back();
    if (number.back() == '.')
        number.pop_back();
    return number == "-0" ? "0" : number;
}

// The unit of a rate along the horizontal axis: Hz for seconds.
std::string rateUnit(const std::string& horizontal)
{
    return horizontal == "s" ? "Hz" : "/" + horizontal;
}

// An input read whole: what its description is made of.
struct ReadInput {
    const std::string& name;  // as given, or as the walk names it
    InputKind kind;
    const WaveformSource& source;
    const Measurements* figures;  // with --measure, else null

    std::string horizontalUnit() const { return symbolName(horzUnit, source.header().horzUnit); }
    std::string verticalUnit() const { return symbolName(vertUnit, source.header().vertUnit); }
};

// The texts that the block and the table both show.
std::string sampleRateText(const ReadInput& in)
{
    const double rate = sampleRateOf(in.source.header().horzScalePerPoint);
    return std::isfinite(rate) ? engineering(rate, rateUnit(in.horizontalUnit())) : "none";
}

std::string recordSpanText(const ReadInput& in)
{
    return engineering(recordSecondsOf(in.source.header(), in.source.points()), in.horizontalUnit());
}

std::string voltsPerDivisionText(const ReadInput& in)
{
    return engineering(in.source.header().vertGain, in.verticalUnit());
}

// A percentage with six significant digits at most: "12.5 %".
std::string percentText(double value)
{
    char text[formatRoom];
    std::snprintf(text, sizeof text, "%.6g", value);
    return std::string(text) + " %";
}

// A measured figure as the block and the table show it: with its unit and
// a prefix, "-" where the record does not define it.
std::string figureText(const ReadInput& in, const FigureRow& row)
{
    if (row.count != nullptr)
        return std::to_string(in.figures->*row.count);
    const std::optional<double>& value = in.figures->*row.figure;
    if (!value)
        return "-";
    switch (row.unit) {
    case FigureUnit::volts: return engineering(*value, in.verticalUnit());
    case FigureUnit::percent: return percentText(*value);
    case FigureUnit::time: return engineering(*value, in.horizontalUnit());
    case FigureUnit::rate: return engineering(*value, rateUnit(in.horizontalUnit()));
    case FigureUnit::count: break;
    }
    return "-";
}

// The cell of the member named, in a table of measured inputs.
std::string figureCell(const ReadInput& in, const char* name)
{
    for (const FigureRow& row : figureRows)
        if (std::string(row.name) == name)
            return figureText(in, row);
    return "-";
}

// One input's description for a person: aligned "label: value" lines.
std::string describeForPerson(const ReadInput& in)
{
    const WaveformSource& source = in.source;
    const WaveformHeader& h = source.header();
    const bool extended = source.extended();
    const std::uint32_t points = source.points();
    const std::string hUnit = in.horizontalUnit();
    const TimeAxis axis = source.timeAxis();

    std::vector<std::pair<const char*, std::string>> lines;
    lines.emplace_back("file", in.name);
    lines.emplace_back("kind", inputKindName(in.kind, extended));
    lines.emplace_back("source", source.sourceName());
    lines.emplace_back("points", std::to_string(points));
    lines.emplace_back("time per point", engineering(h.horzScalePerPoint, hUnit));
    lines.emplace_back("sample rate", sampleRateText(in));
    lines.emplace_back("record spans", recordSpanText(in));
    lines.emplace_back("first sample", points > 0 ? engineering(axis.at(0), hUnit) : "none");
    lines.emplace_back("last sample", points > 0 ? engineering(axis.at(points - 1), hUnit) : "none");
    lines.emplace_back("trigger point", pointNumber(triggerPoint(h, extended)));
    lines.emplace_back("trigger time", engineering(triggerTimeOf(h, extended), hUnit));
    lines.emplace_back("V/div", voltsPerDivisionText(in));
    lines.emplace_back("s/div", engineering(secondsPerDivisionOf(h), hUnit));
    lines.emplace_back("coupling", symbolName(vertCpl, h.vertCpl));
    lines.emplace_back("acquisition", symbolName(acqMode, h.acqMode));
    const ConversionResult& r = source.result();
    if (r.checksumRead) {
        std::string sums = " (stored " + std::to_string(r.sums.stored) + ", computed " +
                           std::to_string(r.sums.computed) + ")";
        lines.emplace_back("checksum", (r.checksumMatched() ? "matches" : "does not match") + sums);
    }
    if (in.figures != nullptr)
        for (const FigureRow& row : figureRows)
            lines.emplace_back(row.label, figureText(in, row));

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

// One input's JSON Lines object, with its line end.
std::string describeAsJson(const ReadInput& in)
{
    const ConversionResult& r = in.source.result();
    WaveformDescription d{in.name, in.kind, in.source.header(), in.source.extended(), in.source.points(),
                          r.checksumRead ? &r.sums : nullptr};
    std::string text = waveformJson(d, JsonLayout::line, true);
    if (in.figures != nullptr) {
        // The figures as the last member, an object of their own.
        std::string members;
        for (const FigureRow& row : figureRows) {
            members += std::string(members.empty() ? "" : ",") + "\"" + row.name + "\":";
            if (row.count != nullptr)
                members += std::to_string(in.figures->*row.count);
            else if (const std::optional<double>& value = in.figures->*row.figure; value)
                appendJsonNumber(members, *value);
            else
                members += "null";
        }
        text.insert(text.size() - 1, ",\"measurements\":{" + members + "}");
    }
    return text + "\n";
}

// A column of the table: its heading, whether its cells are numbers
// (right-aligned; text is left-aligned) and the maker of its cell for an
// input, and whether it is shown only with --measure. Each cell says what
// the block for a person says.
struct TableColumn {
    const char* heading;
    bool number;
    std::string (*cell)(const ReadInput&);
    bool measured = false;
};

const TableColumn tableColumns[] = {
    {"name", false, [](const ReadInput& in) { return shownInMessage(in.name); }},
    {"kind", false, [](const ReadInput& in) { return std::string(inputKindName(in.kind, in.source.extended())); }},
    {"points", true, [](const ReadInput& in) { return std::to_string(in.source.points()); }},
    {"sample rate", true, sampleRateText},
    {"seconds", true, recordSpanText},
    {"V/div", true, voltsPerDivisionText},
    {"frequency", true, [](const ReadInput& in) { return figureCell(in, "frequency"); }, true},
    {"peak-to-peak", true, [](const ReadInput& in) { return figureCell(in, "peakToPeak"); }, true},
    {"rise time", true, [](const ReadInput& in) { return figureCell(in, "riseTime"); }, true},
    {"source", false, [](const ReadInput& in) { return std::string(in.source.sourceName()); }},
};

using TableRow = std::vector<std::string>;

// The columns of the table: those of the figures only where measured.
std::vector<const TableColumn*> shownColumns(bool measured)
{
    std::vector<const TableColumn*> shown;
    for (const TableColumn& column : tableColumns)
        if (measured || !column.measured)
            shown.push_back(&column);
    return shown;
}

TableRow tableRow(const ReadInput& in)
{
    TableRow row;
    for (const TableColumn* column : shownColumns(in.figures != nullptr))
        row.push_back(column->cell(in));
    return row;
}

// The columns a text takes on a terminal: one per character (the cells are
// UTF-8, control characters escaped).
std::size_t shownWidth(const std::string& text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

// The table of the rows under a line of headings: each column as wide as
// its widest cell, two spaces between columns, no space at a line's end.
std::string tableText(const std::vector<TableRow>& rows, bool measured)
{
    const std::vector<const TableColumn*> shown = shownColumns(measured);
    const std::size_t columns = shown.size();
    TableRow headings;
    for (const TableColumn* column : shown)
        headings.push_back(column->heading);
    std::vector<std::size_t> widths(columns);
    for (std::size_t i = 0; i < columns; ++i) {
        widths[i] = shownWidth(headings[i]);
        for (const TableRow& row : rows)
            widths[i] = std::max(widths[i], shownWidth(row[i]));
    }
    std::string text;
    auto addLine = [&](const TableRow& cells) {
        std::string line;
        for (std::size_t i = 0; i < columns; ++i) {
            const bool last = i + 1 == columns;
            const std::string room(last && !shown[i]->number ? 0 : widths[i] - shownWidth(cells[i]), ' ');
            line += (i == 0 ? "" : "  ") + (shown[i]->number ? room + cells[i] : cells[i] + room);
        }
        text += line + "\n";
    };
    addLine(headings);
    for (const TableRow& row : rows)
        addLine(row);
    return text;
}

// Reads the input name ("-": standard input) into source: its kind, its
// header and every sample, measured into figures when given (warning then
// says why no figure came out, or is empty). Returns the failure, or
// success.
Status readInput(const std::string& name, WaveformSource& source, InputKind& kind, Measurements* figures,
                 std::string& warning)
{
    InputFile input;
    if (Status s = input.open(name); !s.ok())
        return s;
    std::uint64_t size = 0;
    if (Status s = sniffWaveformKind(input.stream().get(), name, kind, size); !s.ok())
        return s;
    if (Status s = source.open(std::move(input.stream()), name, kind); !s.ok())
        return s;
    if (figures != nullptr)
        return measureRecord(source, *figures, warning);
    std::unique_ptr<std::int16_t[]> values(new std::int16_t[blockValues]);
    std::size_t count = 0;
    do {
        if (Status s = source.next(values.get(), blockValues, count); !s.ok())
            return s;
    } while (count != 0);
    return Status::success();
}

void reportFailure(const std::string& name, const std::string& reason)
{
    std::fputs(messageLine(name, reason).c_str(), stderr);
    std::fflush(stderr);
}

void printOut(const std::string& text, RunFiles& run)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    run.flushStandardOutput();  // its failure, with the reason, is the caller's check at the end
}

}  // namespace

int runInfo(const InfoRequest& request, RunFiles& run)
{
    int status = 0;
    bool firstBlock = true;
    std::vector<TableRow> rows;
    WalkExclusion exclusion;
    exclusion.names = request.walk;
    for (const InputEntry& entry : collectInputs(request.paths, request.recursive, exclusion)) {
        const std::string name = entry.path;
        if (!entry.failure.empty()) {
            reportFailure(name, entry.failure);
            status = 1;
            continue;
        }
        WaveformSource source;
        InputKind kind = InputKind::wfm;
        Measurements figures;
        std::string measureWarning;
        if (Status s = readInput(name, source, kind, request.measure ? &figures : nullptr, measureWarning); !s.ok()) {
            reportFailure(failureName(s, name), failureReason(s));
            status = 1;
            continue;
        }
        const ReadInput in{name, kind, source, request.measure ? &figures : nullptr};
        if (request.table) {
            rows.push_back(tableRow(in));
        } else if (request.json) {
            printOut(describeAsJson(in), run);
        } else {
            printOut((firstBlock ? "" : "\n") + describeForPerson(in), run);
            firstBlock = false;
        }
        for (const std::string& warning : source.result().warnings)
            reportFailure(name, warning);
        if (!measureWarning.empty())
            reportFailure(name, measureWarning);
    }
    if (!rows.empty())
        printOut(tableText(rows, request.measure), run);
    return status;
}
