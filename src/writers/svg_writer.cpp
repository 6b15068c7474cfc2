// SPDX-License-Identifier: Apache-2.0
// Writing the .svg file. The samples are reduced to the picture's columns
// as they stream by (writers/svg_drawing.h), and the whole document is made
// at the end.
#include "writers/svg_writer.h"

#include <string>

#include "core/streams.h"
#include "header/code_tables.h"
#include "header/waveform_header.h"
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
