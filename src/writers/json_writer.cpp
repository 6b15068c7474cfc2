// SPDX-License-Identifier: Apache-2.0
// Writing the .json file, of one record and (below) of a merged record's
// channels. The object needs the checksums, which a binary
// waveform file gives only after its samples, so the whole text is made at
// the end; the samples themselves are not looked at.
#include "writers/json_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <string>

#include "core/output_file.h"
#include "core/streams.h"
#include "header/code_tables.h"
#include "header/header_fields.h"
#include "header/waveform_header.h"
#include "writers/merged_writer.h"
#include "writers/number_format.h"
#include "writers/preamble_writer.h"
#include "writers/reports.h"
#include "writers/sample_writer.h"
#include "writers/text_escape.h"

namespace {

// The members of one object: one per line, indented two spaces a level
// (pretty), or all on one line without blanks.
class JsonObject {
public:
    JsonObject(std::string& out, int depth, JsonLayout layout) : out_(out), depth_(depth), layout_(layout)
    {
        out_ += '{';
    }

    void key(const char* name)
    {
        if (layout_ == JsonLayout::pretty) {
            out_ += first_ ? "\n" : ",\n";
            out_.append(2 * (depth_ + 1), ' ');
        } else if (!first_) {
            out_ += ',';
        }
        first_ = false;
        appendJsonString(out_, name);
        out_ += layout_ == JsonLayout::pretty ? ": " : ":";
    }
    void number(const char* name, double value)
    {
        key(name);
        appendJsonNumber(out_, value);
    }
    void integer(const char* name, long long value)
    {
        key(name);
        out_ += std::to_string(value);
    }
    void text(const char* name, const std::string& value)
    {
        key(name);
        appendJsonString(out_, value);
    }
    void boolean(const char* name, bool value)
    {
        key(name);
        out_ += value ? "true" : "false";
    }
    void null(const char* name)
    {
        key(name);
        out_ += "null";
    }
    void code(const char* name, CodeTable table, std::int16_t value)
    {
        key(name);
        JsonObject inner = nested();
        inner.integer("code", value);
        inner.text("name", symbolName(table, value));
        inner.close();
    }
    // The object that is the value of the member just keyed.
    JsonObject nested() { return JsonObject(out_, depth_ + 1, layout_); }
    void close()
    {
        if (!first_ && layout_ == JsonLayout::pretty) {
            out_ += '\n';
            out_.append(2 * depth_, ' ');
        }
        out_ += '}';
    }

private:
    std::string& out_;
    int depth_;
    JsonLayout layout_;
    bool first_ = true;
};

// Every field of the record that its form shows, in the table's order; a
// field with a code table as {code, name}.
void headerFields(JsonObject& o, const WaveformHeader& h, bool extended)
{
    for (const HeaderField& f : headerFieldTable) {
        if (!f.shown(extended))
            continue;
        switch (f.type) {
        case FieldType::real:
            o.number(f.name, h.*f.real);
            break;
        case FieldType::word:
            if (f.codes)
                o.code(f.name, f.codes, h.*f.word);
            else
                o.integer(f.name, h.*f.word);
            break;
        case FieldType::count:
            o.integer(f.name, h.*f.count);
            break;
        case FieldType::reserved:
            break;
        }
    }
}

class JsonWriter : public ExportWriter {
public:
    using ExportWriter::ExportWriter;

    Status begin(std::FILE* out, const ExportInput& input) override
    {
        out_ = out;
        inName_ = input.inName;
        outName_ = input.outName;
        kind_ = input.kind;
        points_ = input.points;
        return Status::success();
    }

    bool putSamples(std::uint32_t, const std::int16_t*, std::size_t) override { return true; }

    Status end(const ChecksumCheck* check) override
    {
        WaveformDescription d{inName_, kind_, conversion_.header, conversion_.extended, points_, check};
        std::string text = waveformJson(d, JsonLayout::pretty, false);
        text += '\n';
        std::fwrite(text.data(), 1, text.size(), out_);
        checkStream(out_, outName_);
        return failure_;
    }

private:
    std::FILE* out_ = nullptr;
    std::string inName_;
    std::string outName_;
    InputKind kind_ = InputKind::wfm;
    std::uint32_t points_ = 0;
};

}  // namespace

void appendJsonNumber(std::string& out, double value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The shortest text that reads back as this very double. A whole
    // number gets ".0", so that every reader takes it as a double: "-0"
    // would read back as the integer 0.
    char text[formatRoom];
    char* end = formatShortest(text, value);
    out.append(text, end);
    if (std::find_if(text, end, [](char c) { return c == '.' || c == 'e'; }) == end)
        out += ".0";
}

double sampleRateOf(double secondsPerPoint)
{
    if (!std::isfinite(secondsPerPoint) || !(secondsPerPoint > 0))
        return std::numeric_limits<double>::quiet_NaN();
    return 1 / secondsPerPoint;
}

double recordSecondsOf(const WaveformHeader& h, std::uint32_t points)
{
    return static_cast<double>(points) * h.horzScalePerPoint;
}

double triggerTimeOf(const WaveformHeader& h, bool extended)
{
    // The samples' time axis at the trigger's own position: 0 in the
    // extended form; in the short form the horizontal offset, which within
    // a tenth of a point of 0 is the trigger itself.
    if (extended)
        return 0.0;
    double time = h.horzOffset;
    if (0.1 * h.horzScalePerPoint > std::fabs(time))
        time = 0.0;
    return time;
}

double secondsPerDivisionOf(const WaveformHeader& h)
{
    return 50 * h.horzScalePerPoint;
}

std::string waveformJson(const WaveformDescription& d, JsonLayout layout, bool infoMembers)
{
    const WaveformHeader& h = d.header;
    std::string text;
    JsonObject o(text, 0, layout);
    o.text("input", d.input);
    o.text("kind", inputKindName(d.kind, d.extended));
    o.text("summary", summaryLine(h, d.extended));
    o.integer("points", d.points);
    o.number("secondsPerPoint", h.horzScalePerPoint);
    if (d.points > 0) {
        o.number("firstPointTime", sampleTime(h, d.extended, 0));
        o.number("lastPointTime", sampleTime(h, d.extended, d.points - 1));
    } else {
        o.null("firstPointTime");
        o.null("lastPointTime");
    }
    o.number("voltsPerDivision", h.vertGain);
    if (infoMembers) {
        o.number("sampleRate", sampleRateOf(h.horzScalePerPoint));
        o.number("recordSeconds", recordSecondsOf(h, d.points));
        o.number("triggerTime", triggerTimeOf(h, d.extended));
        o.number("secondsPerDivision", secondsPerDivisionOf(h));
    }
    if (d.check) {
        o.key("checksum");
        JsonObject sums = o.nested();
        sums.integer("stored", d.check->stored);
        sums.integer("computed", d.check->computed);
        sums.boolean("match", d.check->stored == d.check->computed);
        sums.close();
    }
    headerFields(o, h, d.extended);
    o.close();
    return text;
}

std::unique_ptr<OutputWriter> makeJsonWriter(Conversion& c)
{
    return std::make_unique<JsonWriter>(c);
}

// The merged record as a .json file: one object holding the shared time
// base once (the points, the seconds per point, the times of the first and
// last point), then "channels", an array of one object per input in the
// inputs' order: its channel's name, then the members that the single
// record's export writes for that input (its name and kind, the summary
// line, the checksums, every header field). The checksums are known only
// after the samples, so the text is made at the end.

namespace {

// The pretty object text, its lines indented by indent more and with the
// member "name" put first.
std::string nestedWithName(const std::string& object, const std::string& name, const std::string& indent)
{
    std::string text = "{\n" + indent + "  ";
    appendJsonString(text, "name");
    text += ": ";
    appendJsonString(text, name);
    text += ',';
    // object begins with "{" and its first member's line.
    for (std::size_t i = 1; i < object.size(); ++i) {
        text += object[i];
        if (object[i] == '\n')
            text += indent;
    }
    return text;
}

class MergedJsonWriter : public MergedWriter {
public:
    Status begin(std::FILE* out, const std::string& name, const RecordDescription& record) override
    {
        out_ = out;
        name_ = name;
        record_ = &record;
        return Status::success();
    }

    Status block(std::uint32_t, const std::vector<std::vector<std::int16_t>>&, std::size_t) override
    {
        return Status::success();
    }

    Status end() override
    {
        const RecordDescription& m = *record_;
        const std::uint32_t points = m.points;
        const TimeAxis axis = m.timeAxis;
        std::string text = "{\n  \"points\": " + std::to_string(points) + ",\n  \"secondsPerPoint\": ";
        appendJsonNumber(text, m.channels[0].header.horzScalePerPoint);
        text += ",\n  \"firstPointTime\": ";
        if (points > 0)
            appendJsonNumber(text, axis.at(0));
        else
            text += "null";
        text += ",\n  \"lastPointTime\": ";
        if (points > 0)
            appendJsonNumber(text, axis.at(points - 1));
        else
            text += "null";
        text += ",\n  \"channels\": [";
        for (std::size_t k = 0; k < m.channels.size(); ++k) {
            const ChannelDescription& c = m.channels[k];
            WaveformDescription d{c.path, c.kind, c.header, c.extended, points, c.checksumRead ? &c.sums : nullptr};
            text += k == 0 ? "\n    " : ",\n    ";
            text += nestedWithName(waveformJson(d, JsonLayout::pretty, false), c.name, "    ");
        }
        text += "\n  ]\n}\n";
        std::fwrite(text.data(), 1, text.size(), out_);
        if (std::ferror(out_))
            return writeFailure(name_, errno);
        return Status::success();
    }

private:
    std::FILE* out_ = nullptr;
    std::string name_;
    const RecordDescription* record_ = nullptr;
};

}  // namespace

std::unique_ptr<MergedWriter> makeMergedJsonWriter(const FormOptions&)
{
    return std::make_unique<MergedJsonWriter>();
}
