// SPDX-License-Identifier: Apache-2.0
// Writing the .svg file, of one record and (below) of a merged record's
// channels on one graticule. The samples are reduced to the picture's columns
// as they stream by (writers/svg_drawing.h), and the whole document is made
// at the end.
#include "writers/svg_writer.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/output_file.h"
#include "core/streams.h"
#include "header/code_tables.h"
#include "header/waveform_header.h"
#include "writers/merged_writer.h"
#include "writers/reports.h"
#include "writers/sample_writer.h"
#include "writers/svg_drawing.h"

namespace {

using namespace picture;

// The lowest text is the note, 42 pixels under the graticule, so it still fits in these 64. With
// the other margins the picture comes to 936 by 788 pixels.
constexpr int bottom = 64;  // room for the times and the scales
constexpr int pictureWidth = left + columns + right;
constexpr int pictureHeight = top + rows + bottom;

// Nothing reaches the stream before end(): begin() keeps the names, the point count and the
// stream, putSamples() only feeds the trace, and end() builds the document in memory. The stream
// must therefore stay open until end() has run.
class SvgWriter : public ExportWriter {
public:
    using ExportWriter::ExportWriter;

    Status begin(std::FILE* out, const ExportInput& input) override
    {
        out_ = out;
        inName_ = input.inName;
        outName_ = input.outName;
        points_ = input.points;
        // Has to come before the first putSamples(): the point count decides whether the trace
        // keeps samples or per-column extremes, and it clears the columns.
        trace_.start(points_);
        return Status::success();
    }

    bool putSamples(std::uint32_t first, const std::int16_t* values, std::size_t count) override
    {
        trace_.put(first, values, count);
        // No output happens here, so there is no write that could fail.
        return true;
    }

    Status end(const ChecksumCheck*) override
    {
        std::string svg;
        svg.reserve(64 * 1024);
        // SVG paints in document order, so each later element covers the earlier ones: the trace
        // lies over the graticule and the trigger line, and the labels come last.
        openDocument(svg, pictureWidth, pictureHeight,
                     inName_ + ": " + summaryLine(conversion_.header, conversion_.extended));
        drawGraticule(svg);
        drawTrigger(svg, conversion_.header, conversion_.extended, points_);
        trace_.draw(svg, traceColour);
        drawLabels(svg);
        svg += "</svg>\n";
        std::fwrite(svg.data(), 1, svg.size(), out_);
        checkStream(out_, outName_);
        return failure_;
    }

private:
    void drawLabels(std::string& svg) const
    {
        const WaveformHeader& h = conversion_.header;
        const std::string font = fontStyle();
        const std::string ink = inkStyle();
        appendText(svg, left, 24, "start", (font + " font-size=\"15\" font-weight=\"bold\" fill=\"" + inkColour + "\"").c_str(),
                   inName_);
        appendText(svg, left, 46, "start", (font + " font-size=\"13\" fill=\"" + inkColour + "\"").c_str(),
                   summaryLine(conversion_.header, conversion_.extended));

        const char* volts = symbolName(vertUnit, h.vertUnit);
        // Ends 8 pixels left of the frame. The extra 4 pixels lower the baseline so that the
        // digits sit roughly centred on their line.
        appendText(svg, left - 8, top + 4, "end", ink.c_str(), engineering(sampleVolts(conversion_.header, edgeValue), volts));
        appendText(svg, left - 8, centreY + 4, "end", ink.c_str(), engineering(sampleVolts(conversion_.header, 0), volts));
        appendText(svg, left - 8, top + rows + 4, "end", ink.c_str(), engineering(sampleVolts(conversion_.header, -edgeValue), volts));

        // Ends 16 pixels left of the middle, while drawTimeLabels() starts its scale 16 pixels
        // right of it, so the two share one line without touching.
        appendText(svg, left + columns / 2 - 16, below, "end", strongStyle().c_str(), engineering(h.vertGain, volts) + "/div");
        drawTimeLabels(svg, h, conversion_.extended, points_);
        appendText(svg, left + columns, below + 22, "end", noteStyle().c_str(), drawingNote(points_));
    }

    std::FILE* out_ = nullptr;
    std::string inName_;
    std::string outName_;
    std::uint32_t points_ = 0;
    ColumnTrace trace_;
};

}  // namespace

std::unique_ptr<OutputWriter> makeSvgWriter(Conversion& c)
{
    return std::make_unique<SvgWriter>(c);
}

// The merged record as a .svg picture: every channel on the one graticule
// of the single record's picture (writers/svg_drawing.h), each trace in a
// colour of its own and drawn to its own scale, as on the scope's screen:
// 6400 steps of its own value v a division, v = 0 on the centre line, so
// that each channel has its own volts per division. The times and the
// seconds per division are the shared time base's (the first input's
// header). At the left edge a mark in each channel's colour, with its
// number, stands at the channel's 0 volts where that lies on the screen;
// under the graticule a legend gives each channel's colour, name, volts
// per division and the volts of the centre line. The title holds the
// summary line of every input.
//
// Each channel is reduced to the picture's columns as its samples stream
// by: memory is a few arrays of the picture's width a channel, whatever the
// record's length. The document is made at the end.

namespace {

using namespace picture;

// The traces' colours, channel by channel (again from the first after the
// last): strong hues apart from each other and from the trigger's orange.
constexpr const char* channelColours[] = {"#1565c0", "#c2185b", "#2e7d32", "#6a1b9a",
                                          "#00838f", "#9e9d24", "#5d4037", "#455a64"};
constexpr std::size_t colourCount = sizeof channelColours / sizeof channelColours[0];

constexpr int legendTop = below + 26;  // the first legend line
constexpr int legendLine = 20;

class MergedSvgWriter : public MergedWriter {
public:
    Status begin(std::FILE* out, const std::string& name, const RecordDescription& record) override
    {
        out_ = out;
        name_ = name;
        record_ = &record;
        points_ = record.points;
        traces_.assign(record.channels.size(), ColumnTrace());
        for (ColumnTrace& trace : traces_)
            trace.start(points_);
        return Status::success();
    }

    Status block(std::uint32_t first, const std::vector<std::vector<std::int16_t>>& values,
                 std::size_t count) override
    {
        for (std::size_t k = 0; k < traces_.size(); ++k)
            traces_[k].put(first, values[k].data(), count);
        return Status::success();
    }

    Status end() override
    {
        const std::vector<ChannelDescription>& channels = record_->channels;
        const WaveformHeader& h = channels[0].header;
        const bool extended = channels[0].extended;
        const int height = legendTop + legendLine * static_cast<int>(traces_.size()) + 16;

        std::string svg;
        svg.reserve(64 * 1024 * traces_.size());
        std::string title;
        for (std::size_t k = 0; k < channels.size(); ++k)
            title += (k == 0 ? "" : "; ") + channels[k].path + ": " +
                     summaryLine(channels[k].header, channels[k].extended);
        openDocument(svg, left + columns + right, height, title);
        drawGraticule(svg);
        drawTrigger(svg, h, extended, points_);
        for (std::size_t k = 0; k < traces_.size(); ++k)
            traces_[k].draw(svg, colourOf(k));
        drawZeroMarks(svg);
        drawLabels(svg, h, extended);
        svg += "</svg>\n";
        std::fwrite(svg.data(), 1, svg.size(), out_);
        if (std::ferror(out_))
            return writeFailure(name_, errno);
        return Status::success();
    }

private:
    static const char* colourOf(std::size_t k) { return channelColours[k % colourCount]; }

    // The mark of each channel whose 0 volts lies on the screen: a tag
    // pointing at the frame, the channel's number in it. A mark that would
    // cover an earlier one moves left of it.
    void drawZeroMarks(std::string& svg) const
    {
        std::vector<long long> placed;  // the heights of the marks so far
        for (std::size_t k = 0; k < traces_.size(); ++k) {
            const WaveformHeader& h = record_->channels[k].header;
            double zero = sampleVolts(h, 0);
            double step = sampleVolts(h, 1) - zero;
            double v = -zero / step;
            if (!(std::fabs(v) <= edgeValue))
                continue;
            long long y = valueY(static_cast<int>(std::lround(v)));
            int covered = 0;
            for (long long other : placed)
                if (std::llabs(other - y) < 150)
                    ++covered;
            placed.push_back(y);
            const int x = left - 20 - 22 * covered;
            svg += "<path d=\"M";
            appendTenths(svg, 10LL * x);
            svg += ' ';
            appendTenths(svg, y - 70);
            svg += "h12l7 7l-7 7h-12z\" fill=\"";
            svg += colourOf(k);
            svg += "\"/>\n<text x=\"";
            appendTenths(svg, 10LL * (x + 6));
            svg += "\" y=\"";
            appendTenths(svg, y + 40);
            svg += "\" text-anchor=\"middle\"" + fontStyle() +
                   " font-size=\"11\" font-weight=\"bold\" fill=\"#ffffff\">" + std::to_string(k + 1) + "</text>\n";
        }
    }

    void drawLabels(std::string& svg, const WaveformHeader& h, bool extended) const
    {
        const std::vector<ChannelDescription>& channels = record_->channels;
        const std::string font = fontStyle();
        std::string names;
        for (std::size_t k = 0; k < channels.size(); ++k)
            names += (k == 0 ? "" : ", ") + channels[k].path;
        appendText(svg, left, 24, "start",
                   (font + " font-size=\"15\" font-weight=\"bold\" fill=\"" + inkColour + "\"").c_str(), names);
        appendText(svg, left, 46, "start", (font + " font-size=\"13\" fill=\"" + inkColour + "\"").c_str(),
                   std::to_string(channels.size()) + " channels on one time base, each to its own volts per division");

        drawTimeLabels(svg, h, extended, points_);

        // The legend: a stroke of the trace's colour, the channel's name,
        // its volts per division, and in grey the volts of its centre line
        // and its file.
        for (std::size_t k = 0; k < channels.size(); ++k) {
            const WaveformHeader& c = channels[k].header;
            const char* volts = symbolName(vertUnit, c.vertUnit);
            const int y = legendTop + legendLine * static_cast<int>(k);
            svg += "<path d=\"M" + std::to_string(left) + ' ' + std::to_string(y - 4) + "h24\" stroke=\"" +
                   colourOf(k) + "\" stroke-width=\"3\" fill=\"none\"/>\n";
            svg += "<text x=\"" + std::to_string(left + 32) + "\" y=\"" + std::to_string(y) +
                   "\" text-anchor=\"start\"" + inkStyle() + ">";
            appendXmlText(svg, channels[k].name);
            svg += " <tspan font-weight=\"bold\">";
            appendXmlText(svg, engineering(c.vertGain, volts) + "/div");
            svg += "</tspan> <tspan font-size=\"11\" fill=\"";
            svg += noteColour;
            svg += "\">";
            appendXmlText(svg, "(centre line " + engineering(sampleVolts(c, 0), volts) + ", " + channels[k].path + ")");
            svg += "</tspan></text>\n";
        }
        appendText(svg, left + columns, legendTop + legendLine * static_cast<int>(channels.size()), "end",
                   noteStyle().c_str(), drawingNote(points_));
    }

    std::FILE* out_ = nullptr;
    std::string name_;
    const RecordDescription* record_ = nullptr;
    std::uint32_t points_ = 0;
    std::vector<ColumnTrace> traces_;  // each channel's
};

}  // namespace

std::unique_ptr<MergedWriter> makeMergedSvgWriter(const FormOptions&)
{
    return std::make_unique<MergedSvgWriter>();
}
