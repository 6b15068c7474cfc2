// SPDX-License-Identifier: Apache-2.0
// Writing the .json file. The object needs the checksums, which a binary
// waveform file gives only after its samples, so the whole text is made at
// the end; the samples themselves are not looked at.
#include "writers/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "core/streams.h"
#include "header/code_tables.h"
#include "header/header_fields.h"
#include "header/waveform_header.h"
#include "writers/preamble_writer.h"
#include "writers/reports.h"
#include "writers/sample_writer.h"
#include "writers/text_escape.h"

namespace {

// The members of one object, written one per line.
class JsonObject {
public:
    JsonObject(std::string& out, int depth) : out_(out), depth_(depth) { out_ += '{'; }

    void key(const char* name)
    {
        out_ += first_ ? "\n" : ",\n";
        first_ = false;
        out_.append(2 * (depth_ + 1), ' ');
        appendJsonString(out_, name);
        out_ += ": ";
    }
    void number(const char* name, double value)
    {
        key(name);
        if (!std::isfinite(value)) {
            out_ += "null";
            return;
        }
        // Without a precision, to_chars gives the shortest text that reads
        // back as this very double. A whole number gets ".0", so that every
        // reader takes it as a double: "-0" would read back as the integer 0.
        char text[64];
        char* end = std::to_chars(text, text + sizeof text, value).ptr;
        out_.append(text, end);
        if (std::find_if(text, end, [](char c) { return c == '.' || c == 'e'; }) == end)
            out_ += ".0";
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
        JsonObject inner(out_, depth_ + 1);
        inner.integer("code", value);
        inner.text("name", symbolName(table, value));
        inner.close();
    }
    void close()
    {
        if (!first_) {
            out_ += '\n';
            out_.append(2 * depth_, ' ');
        }
        out_ += '}';
    }
    std::string& out() { return out_; }
    int depth() const { return depth_; }

private:
    std::string& out_;
    int depth_;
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
        std::string text;
        JsonObject o(text, 0);
        o.text("input", inName_);
        o.text("kind", inputKindName(kind_, conversion_.extended));
        o.text("summary", summaryLine(conversion_.header, conversion_.extended));
        o.integer("points", points_);
        o.number("secondsPerPoint", conversion_.header.horzScalePerPoint);
        if (points_ > 0) {
            o.number("firstPointTime", sampleTime(conversion_.header, conversion_.extended, 0));
            o.number("lastPointTime", sampleTime(conversion_.header, conversion_.extended, points_ - 1));
        } else {
            o.null("firstPointTime");
            o.null("lastPointTime");
        }
        o.number("voltsPerDivision", conversion_.header.vertGain);
        if (check) {
            o.key("checksum");
            JsonObject sums(text, 1);
            sums.integer("stored", check->stored);
            sums.integer("computed", check->computed);
            sums.boolean("match", check->stored == check->computed);
            sums.close();
        }
        headerFields(o, conversion_.header, conversion_.extended);
        o.close();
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

std::unique_ptr<OutputWriter> makeJsonWriter(Conversion& c)
{
    return std::make_unique<JsonWriter>(c);
}
