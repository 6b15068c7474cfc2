// SPDX-License-Identifier: Apache-2.0
// Writing the .svg file. The samples are reduced as they stream by: up to
// one per pixel column they are kept as they are, beyond that each column
// keeps its lowest, highest and last value. Either way the state is a few
// arrays of the picture's width, whatever the record's length, and the
// whole document is made at the end.
//
// Every coordinate is a whole number of tenths of a pixel worked out in
// integers, and every label number goes through to_chars, so that the file
// is byte for byte the same on every platform.
#include "writers/svg_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/streams.h"
#include "header/code_tables.h"
#include "header/waveform_header.h"
#include "writers/number_format.h"
#include "writers/reports.h"
#include "writers/sample_writer.h"
#include "writers/text_escape.h"

namespace {

// The layout, in pixels.
constexpr int division = 80;
constexpr int columns = 10 * division;  // the graticule's width: one column per pixel
constexpr int rows = 8 * division;
constexpr int left = 104;  // room for the volts of the lines
constexpr int top = 84;    // room for the name, the summary and the trigger mark
constexpr int right = 32;
constexpr int bottom = 64;  // room for the times and the scales
constexpr int pictureWidth = left + columns + right;
constexpr int pictureHeight = top + rows + bottom;
constexpr int centreY = top + rows / 2;

// One vertical division in steps of v, and the value at the top line.
constexpr int stepsPerDivision = 6400;
constexpr int edgeValue = 4 * stepsPerDivision;
static_assert(stepsPerDivision % division == 0, "a whole number of steps per pixel");

constexpr const char* fontFamily = "DejaVu Sans, Liberation Sans, Arial, Helvetica, sans-serif";
constexpr const char* traceColour = "#1565c0";
constexpr const char* triggerColour = "#e65100";
constexpr const char* inkColour = "#1f2328";
constexpr const char* noteColour = "#59636e";

// Appends tenths of a pixel as a decimal number: 1234 gives "123.4", 1230
// gives "123".
void appendTenths(std::string& out, long long tenths)
{
    if (tenths < 0) {
        out += '-';
        tenths = -tenths;
    }
    out += std::to_string(tenths / 10);
    if (tenths % 10 != 0) {
        out += '.';
        out += static_cast<char>('0' + tenths % 10);
    }
}

void appendPixels(std::string& out, int pixels)
{
    out += std::to_string(pixels);
}

// The height in tenths of a pixel at which a value v is drawn: v = 0 on the
// centre line, up for positive values, held at the top and bottom lines.
long long valueY(int v)
{
    v = std::clamp(v, -edgeValue, edgeValue);
    constexpr int stepsPerTenth = stepsPerDivision / division / 10;
    int offset = v >= 0 ? (v + stepsPerTenth / 2) / stepsPerTenth : -((-v + stepsPerTenth / 2) / stepsPerTenth);
    return 10LL * centreY - offset;
}

// A label number of the picture's own, always written the one way: the
// number to six significant digits (as the summary line's "%lg"), a space,
// then the engineering prefix and the unit: -0.05 with unit "s" gives
// "-50 ms", 5 gives "5 s", and 2e-6 gives 2, a space and the micro sign
// (U+00B5, as UTF-8) before the "s".
// A number that rounds up to 1000 takes the next prefix: 0.9999999 gives
// "1 s", not "1000 ms". NaN and infinities come out as "nan" and "inf".
std::string engineering(double x, const char* unit)
{
    static const char* const prefixes[] = {"f", "p", "n", "\xc2\xb5", "m", "", "k", "M", "G", "T", "P"};
    double magnitude = std::fabs(x);
    int prefix = 0;
    if (std::isfinite(x) && magnitude != 0) {
        while (magnitude < 1 && prefix > -5) {
            magnitude *= 1000;
            --prefix;
        }
        while (magnitude >= 999.9995 && prefix < 5) {
            magnitude /= 1000;
            ++prefix;
        }
    }
    char text[formatRoom + 1];
    char* end = text;
    if (std::signbit(x) && !std::isnan(x))
        *end++ = '-';
    end = formatGeneral(end, std::isnan(x) ? x : magnitude, 6);
    return std::string(text, end) + ' ' + prefixes[prefix + 5] + unit;
}

// A text element at (x, y) in pixels; anchor is "start", "middle" or "end".
// An aside follows the text in the same line after a space, in the notes'
// plain grey (the space stays outside the tspan: a renderer may drop one at
// the start of it).
void appendText(std::string& out, int x, int y, const char* anchor, const char* style, const std::string& text,
                const std::string& aside = std::string())
{
    out += "<text x=\"";
    appendPixels(out, x);
    out += "\" y=\"";
    appendPixels(out, y);
    out += "\" text-anchor=\"";
    out += anchor;
    out += "\"";
    out += style;
    out += '>';
    appendXmlText(out, text);
    if (!aside.empty()) {
        out += " <tspan font-weight=\"normal\" fill=\"";
        out += noteColour;
        out += "\">";
        appendXmlText(out, aside);
        out += "</tspan>";
    }
    out += "</text>\n";
}

class SvgWriter : public ExportWriter {
public:
    using ExportWriter::ExportWriter;

    Status begin(std::FILE* out, const ExportInput& input) override
    {
        out_ = out;
        inName_ = input.inName;
        outName_ = input.outName;
        points_ = input.points;
        filled_.fill(false);
        return Status::success();
    }

    bool putSamples(std::uint32_t first, const std::int16_t* values, std::size_t count) override
    {
        std::uint64_t stop = std::min<std::uint64_t>(std::uint64_t{first} + count, points_);
        if (points_ <= columns) {
            for (std::uint64_t i = first; i < stop; ++i)
                kept_[i] = values[i - first];
            return true;
        }
        // Column c holds the samples i with c <= i x columns / points < c + 1.
        const std::uint64_t n = points_;
        std::uint64_t i = first;
        while (i < stop) {
            std::uint64_t c = i * columns / n;
            std::uint64_t next = ((c + 1) * n + columns - 1) / columns;
            std::uint64_t end = std::min(next, stop);
            const std::int16_t* v = values + (i - first);
            const std::int16_t* vEnd = values + (end - first);
            int lo = filled_[c] ? low_[c] : v[0];
            int hi = filled_[c] ? high_[c] : v[0];
            for (; v != vEnd; ++v) {
                lo = std::min<int>(lo, *v);
                hi = std::max<int>(hi, *v);
            }
            low_[c] = static_cast<std::int16_t>(lo);
            high_[c] = static_cast<std::int16_t>(hi);
            last_[c] = vEnd[-1];
            filled_[c] = true;
            i = end;
        }
        return true;
    }

    Status end(const ChecksumCheck*) override
    {
        std::string svg;
        svg.reserve(64 * 1024);
        openDocument(svg);
        drawGraticule(svg);
        drawTrigger(svg);
        drawTrace(svg);
        drawLabels(svg);
        svg += "</svg>\n";
        std::fwrite(svg.data(), 1, svg.size(), out_);
        checkStream(out_, outName_);
        return failure_;
    }

private:
    void openDocument(std::string& svg) const
    {
        std::string size = std::to_string(pictureWidth) + "\" height=\"" + std::to_string(pictureHeight);
        svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + size + "\" viewBox=\"0 0 " +
               std::to_string(pictureWidth) + ' ' + std::to_string(pictureHeight) + "\">\n";
        svg += "<title>";
        appendXmlText(svg, inName_ + ": " + summaryLine(conversion_.header, conversion_.extended));
        svg += "</title>\n";
        svg += "<rect width=\"" + size + "\" fill=\"#ffffff\"/>\n";
    }

    static void drawGraticule(std::string& svg)
    {
        // The screen, then the division lines, the centre lines with their
        // fifth-of-a-division ticks, and the frame over them.
        svg += "<rect x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(top) + "\" width=\"" +
               std::to_string(columns) + "\" height=\"" + std::to_string(rows) + "\" fill=\"#f5f7f9\"/>\n";
        std::string grid;
        for (int k = 1; k < 10; ++k) {
            if (k == 5)
                continue;
            grid += 'M';
            appendTenths(grid, 10LL * (left + k * division) + 5);
            grid += ' ';
            appendPixels(grid, top);
            grid += 'v';
            appendPixels(grid, rows);
        }
        for (int k = 1; k < 8; ++k) {
            if (k == 4)
                continue;
            grid += 'M';
            appendPixels(grid, left);
            grid += ' ';
            appendTenths(grid, 10LL * (top + k * division) + 5);
            grid += 'h';
            appendPixels(grid, columns);
        }
        svg += "<path d=\"" + grid + "\" stroke=\"#bcc4cc\" stroke-width=\"1\" fill=\"none\"/>\n";

        const int centreX = left + columns / 2;
        std::string centre = "M" + std::to_string(centreX) + ".5 " + std::to_string(top) + "v" +
                             std::to_string(rows) + "M" + std::to_string(left) + ' ' + std::to_string(centreY) +
                             ".5h" + std::to_string(columns);
        constexpr int tick = division / 5;
        for (int x = left + tick; x < left + columns; x += tick) {
            if ((x - left) % division == 0)
                continue;
            centre += 'M';
            appendTenths(centre, 10LL * x + 5);
            centre += ' ';
            appendPixels(centre, centreY - 4);
            centre += "v9";
        }
        for (int y = top + tick; y < top + rows; y += tick) {
            if ((y - top) % division == 0)
                continue;
            centre += 'M';
            appendPixels(centre, centreX - 4);
            centre += ' ';
            appendTenths(centre, 10LL * y + 5);
            centre += "h9";
        }
        svg += "<path d=\"" + centre + "\" stroke=\"#5a636b\" stroke-width=\"1\" fill=\"none\"/>\n";
        svg += "<rect x=\"" + std::to_string(left) + "\" y=\"" + std::to_string(top) + "\" width=\"" +
               std::to_string(columns) + "\" height=\"" + std::to_string(rows) +
               "\" fill=\"none\" stroke=\"#2b2f33\" stroke-width=\"1.5\"/>\n";
    }

    // Where T = 0 lies, as a fraction of the width; false when outside the
    // record or when the times give none.
    bool triggerFraction(double& fraction) const
    {
        if (points_ == 0)
            return false;
        double first = sampleTime(conversion_.header, conversion_.extended, 0);
        double span = sampleTime(conversion_.header, conversion_.extended, points_) - first;
        fraction = -first / span;
        return fraction >= 0 && fraction <= 1;
    }

    void drawTrigger(std::string& svg) const
    {
        double fraction;
        if (!triggerFraction(fraction))
            return;
        long long x = 10LL * left + std::llround(fraction * 10 * columns);
        std::string mark = "<path d=\"M";
        appendTenths(mark, x);
        mark += ' ';
        appendPixels(mark, top);
        mark += "v" + std::to_string(rows) + "\" stroke=\"" + triggerColour +
                "\" stroke-width=\"1\" stroke-dasharray=\"4 4\" opacity=\"0.7\" fill=\"none\"/>\n";
        // A flag above the frame pointing down at the trigger.
        mark += "<path d=\"M";
        appendTenths(mark, x - 70);
        mark += ' ';
        appendPixels(mark, top - 22);
        mark += "h14v12l-7 8l-7 -8z\" fill=\"";
        mark += triggerColour;
        mark += "\"/>\n<text x=\"";
        appendTenths(mark, x);
        mark += "\" y=\"";
        appendPixels(mark, top - 11);
        mark += "\" text-anchor=\"middle\" font-family=\"";
        mark += fontFamily;
        mark += "\" font-size=\"11\" font-weight=\"bold\" fill=\"#ffffff\">T</text>\n";
        svg += mark;
    }

    void drawTrace(std::string& svg) const
    {
        if (points_ == 0)
            return;
        if (points_ == 1) {
            // No line through one point: the sample across its interval,
            // which is the whole width.
            svg += "<path fill=\"none\" stroke=\"";
            svg += traceColour;
            svg += "\" stroke-width=\"2\" d=\"M" + std::to_string(left) + ' ';
            appendTenths(svg, valueY(kept_[0]));
            svg += "h" + std::to_string(columns) + "\"/>\n";
            return;
        }
        if (points_ <= columns) {
            svg += "<polyline fill=\"none\" stroke=\"";
            svg += traceColour;
            svg += "\" stroke-width=\"2\" stroke-linejoin=\"round\" stroke-linecap=\"round\" points=\"";
            for (std::uint32_t i = 0; i < points_; ++i) {
                if (i != 0)
                    svg += ' ';
                long long x = 10LL * left + (20LL * columns * i / points_ + 1) / 2;
                appendTenths(svg, x);
                svg += ',';
                appendTenths(svg, valueY(kept_[i]));
            }
            svg += "\"/>\n";
            return;
        }
        svg += "<path fill=\"none\" stroke=\"";
        svg += traceColour;
        svg += "\" stroke-width=\"1.5\" d=\"";
        for (int c = 0; c < columns; ++c) {
            if (!filled_[c])
                continue;
            int lo = low_[c];
            int hi = high_[c];
            if (c > 0 && filled_[c - 1]) {
                lo = std::min<int>(lo, last_[c - 1]);
                hi = std::max<int>(hi, last_[c - 1]);
            }
            long long upper = valueY(hi);
            long long lower = valueY(lo);
            // At least two pixels tall, so that a flat stretch is as thick
            // as the line of a short record.
            if (lower - upper < 20) {
                long long middle = (upper + lower) / 2;
                upper = middle - 10;
                lower = middle + 10;
            }
            svg += 'M';
            appendTenths(svg, 10LL * (left + c) + 5);
            svg += ' ';
            appendTenths(svg, upper);
            svg += 'V';
            appendTenths(svg, lower);
        }
        svg += "\"/>\n";
    }

    void drawLabels(std::string& svg) const
    {
        const WaveformHeader& h = conversion_.header;
        const std::string font = std::string(" font-family=\"") + fontFamily + "\"";
        const std::string ink = font + " font-size=\"12\" fill=\"" + inkColour + "\"";
        const std::string note = font + " font-size=\"11\" fill=\"" + noteColour + "\"";
        appendText(svg, left, 24, "start", (font + " font-size=\"15\" font-weight=\"bold\" fill=\"" + inkColour + "\"").c_str(),
                   inName_);
        appendText(svg, left, 46, "start", (font + " font-size=\"13\" fill=\"" + inkColour + "\"").c_str(),
                   summaryLine(conversion_.header, conversion_.extended));

        const char* volts = symbolName(vertUnit, h.vertUnit);
        const char* seconds = symbolName(horzUnit, h.horzUnit);
        appendText(svg, left - 8, top + 4, "end", ink.c_str(), engineering(sampleVolts(conversion_.header, edgeValue), volts));
        appendText(svg, left - 8, centreY + 4, "end", ink.c_str(), engineering(sampleVolts(conversion_.header, 0), volts));
        appendText(svg, left - 8, top + rows + 4, "end", ink.c_str(), engineering(sampleVolts(conversion_.header, -edgeValue), volts));

        const int below = top + rows + 20;
        const std::string strong = ink + " font-weight=\"bold\"";
        appendText(svg, left + columns / 2 - 16, below, "end", strong.c_str(), engineering(h.vertGain, volts) + "/div");
        if (points_ > 0) {
            appendText(svg, left, below, "start", ink.c_str(), engineering(sampleTime(conversion_.header, conversion_.extended, 0), seconds));
            appendText(svg, left + columns, below, "end", ink.c_str(), engineering(sampleTime(conversion_.header, conversion_.extended, points_), seconds));
            // The summary line counts 50 points a division; the picture
            // spreads the record over its 10, and says so where that gives
            // another time per division.
            std::string perDivision = engineering(h.horzScalePerPoint * points_ / 10, seconds) + "/div";
            std::string counted = engineering(50 * h.horzScalePerPoint, seconds) + "/div";
            appendText(svg, left + columns / 2 + 16, below, "start", strong.c_str(), perDivision,
                       perDivision == counted ? std::string() : "(record spread over 10 div)");
        }

        std::string how;
        if (points_ == 0)
            how = "no points";
        else if (points_ <= columns)
            how = std::to_string(points_) + (points_ == 1 ? " point" : " points, a line through them");
        else
            how = std::to_string(points_) + " points, lowest to highest in each of " + std::to_string(columns) +
                  " columns";
        appendText(svg, left + columns, below + 22, "end", note.c_str(), how);
    }

    std::FILE* out_ = nullptr;
    std::string inName_;
    std::string outName_;
    std::uint32_t points_ = 0;
    // Short records: the samples themselves.
    std::array<std::int16_t, columns> kept_{};
    // Long records: per pixel column.
    std::array<std::int16_t, columns> low_{};
    std::array<std::int16_t, columns> high_{};
    std::array<std::int16_t, columns> last_{};
    std::array<bool, columns> filled_{};
};

}  // namespace

std::unique_ptr<OutputWriter> makeSvgWriter(Conversion& c)
{
    return std::make_unique<SvgWriter>(c);
}
