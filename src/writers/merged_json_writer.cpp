// SPDX-License-Identifier: Apache-2.0
// The merged record as a .json file: one object holding the shared time
// base once (the points, the seconds per point, the times of the first and
// last point), then "channels", an array of one object per input in the
// inputs' order: its channel's name, then the members that the single
// record's export writes for that input (its name and kind, the summary
// line, the checksums, every header field). The checksums are known only
// after the samples, so the text is made at the end.
#include "writers/merged_writer.h"

#include <cerrno>

#include "core/output_file.h"
#include "header/waveform_header.h"
#include "writers/json_writer.h"
#include "writers/text_escape.h"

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
    Status begin(std::FILE* out, const std::string& name, const MergedSource& source) override
    {
        out_ = out;
        name_ = name;
        source_ = &source;
        return Status::success();
    }

    Status block(std::uint32_t, const std::vector<std::vector<std::int16_t>>&, std::size_t) override
    {
        return Status::success();
    }

    Status end() override
    {
        const MergedSource& m = *source_;
        const std::uint32_t points = m.points();
        const TimeAxis axis = m.timeAxis();
        std::string text = "{\n  \"points\": " + std::to_string(points) + ",\n  \"secondsPerPoint\": ";
        appendJsonNumber(text, m.source(0).header().horzScalePerPoint);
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
        for (std::size_t k = 0; k < m.channels(); ++k) {
            const WaveformSource& s = m.source(k);
            const ConversionResult& result = s.result();
            WaveformDescription d{m.channel(k).path, m.channel(k).kind, s.header(), s.extended(), s.points(),
                                  result.checksumRead ? &result.sums : nullptr};
            text += k == 0 ? "\n    " : ",\n    ";
            text += nestedWithName(waveformJson(d, JsonLayout::pretty, false), m.channel(k).name, "    ");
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
    const MergedSource* source_ = nullptr;
};

}  // namespace

std::unique_ptr<MergedWriter> makeMergedJsonWriter(const FormOptions&)
{
    return std::make_unique<MergedJsonWriter>();
}
