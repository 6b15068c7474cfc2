// SPDX-License-Identifier: Apache-2.0
// The drawing of the picture exports (the single record's and the merged
// record's): the graticule, the trigger mark, a trace reduced to the
// picture's columns as the samples stream by, and the labels, all in one
// style. The graticule has 8 vertical divisions of 6400 steps of the
// sample's own value v each, with v = 0 on the marked centre line, and 10
// horizontal divisions across the record (see svg_writer.h).
//
// Every coordinate is a whole number of tenths of a pixel worked out in
// integers, and every label number goes through to_chars, so that a file
// is byte for byte the same on every platform.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "header/code_tables.h"
#include "header/waveform_header.h"
#include "writers/number_format.h"
#include "writers/sample_writer.h"
#include "writers/text_escape.h"

namespace picture {

// The layout, in pixels.
constexpr int division = 80;
constexpr int columns = 10 * division;  // the graticule's width: one column per pixel
constexpr int rows = 8 * division;
constexpr int left = 104;  // room for the volts of the lines
constexpr int top = 84;    // room for the name, the summary and the trigger mark
constexpr int right = 32;
constexpr int centreY = top + rows / 2;
constexpr int below = top + rows + 20;  // the line of the times and the scales under the graticule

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
inline void appendTenths(std::string& out, long long tenths)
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

inline void appendPixels(std::string& out, int pixels)
{
    out += std::to_string(pixels);
}

// The height in tenths of a pixel at which a value v is drawn: v = 0 on the
// centre line, up for positive values, held at the top and bottom lines.
inline long long valueY(int v)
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
inline std::string engineering(double x, const char* unit)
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
inline void appendText(std::string& out, int x, int y, const char* anchor, const char* style, const std::string& text,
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

// The styles of the labels: the font, then the ink of the labels, the
// bold labels (the scales) and the grey notes.
inline std::string fontStyle()
{
    return std::string(" font-family=\"") + fontFamily + "\"";
}
inline std::string inkStyle()
{
    return fontStyle() + " font-size=\"12\" fill=\"" + inkColour + "\"";
}
inline std::string strongStyle()
{
    return inkStyle() + " font-weight=\"bold\"";
}
inline std::string noteStyle()
{
    return fontStyle() + " font-size=\"11\" fill=\"" + noteColour + "\"";
}

// The XML declaration, the svg element of width x height with its title,
// and the white background.
inline void openDocument(std::string& svg, int width, int height, const std::string& title)
{
    std::string size = std::to_string(width) + "\" height=\"" + std::to_string(height);
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + size + "\" viewBox=\"0 0 " +
           std::to_string(width) + ' ' + std::to_string(height) + "\">\n";
    svg += "<title>";
    appendXmlText(svg, title);
    svg += "</title>\n";
    svg += "<rect width=\"" + size + "\" fill=\"#ffffff\"/>\n";
}

// The screen, then the division lines, the centre lines with their
// fifth-of-a-division ticks, and the frame over them.
inline void drawGraticule(std::string& svg)
{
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
    std::string centre = "M" + std::to_string(centreX) + ".5 " + std::to_string(top) + "v" + std::to_string(rows) +
                         "M" + std::to_string(left) + ' ' + std::to_string(centreY) + ".5h" +
                         std::to_string(columns);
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

// Where T = 0 lies in a record of `points` samples on the header's time
// base, as a fraction of the width; false when outside the record or when
// the times give none.
inline bool triggerFraction(const WaveformHeader& h, bool extended, std::uint32_t points, double& fraction)
{
    if (points == 0)
        return false;
    double first = sampleTime(h, extended, 0);
    double span = sampleTime(h, extended, points) - first;
    fraction = -first / span;
    return fraction >= 0 && fraction <= 1;
}

// The dashed line at T = 0 and its flag above the frame, where T = 0 lies
// within the record.
inline void drawTrigger(std::string& svg, const WaveformHeader& h, bool extended, std::uint32_t points)
{
    double fraction;
    if (!triggerFraction(h, extended, points, fraction))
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

// One trace reduced as its samples stream by: up to one sample per pixel
// column they are kept as they are, beyond that each column keeps its
// lowest, highest and last value. Either way the state is a few arrays of
// the picture's width, whatever the record's length.
class ColumnTrace {
public:
    // Starts a record of `points` samples.
    void start(std::uint32_t points)
    {
        points_ = points;
        filled_.fill(false);
    }

    // Takes `count` consecutive values, the first of which is sample number
    // first; samples past the record's end are left out.
    void put(std::uint32_t first, const std::int16_t* values, std::size_t count)
    {
        std::uint64_t stop = std::min<std::uint64_t>(std::uint64_t{first} + count, points_);
        if (points_ <= columns) {
            for (std::uint64_t i = first; i < stop; ++i)
                kept_[i] = values[i - first];
            return;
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
    }

    // Draws the trace in the colour: a line through the points up to one a
    // column (one point across the whole width), beyond that one vertical
    // stroke per column from its lowest to its highest sample, reaching back
    // to the last sample of the column before so that the trace has no gaps.
    void draw(std::string& svg, const char* colour) const
    {
        if (points_ == 0)
            return;
        if (points_ == 1) {
            // No line through one point: the sample across its interval,
            // which is the whole width.
            svg += "<path fill=\"none\" stroke=\"";
            svg += colour;
            svg += "\" stroke-width=\"2\" d=\"M" + std::to_string(left) + ' ';
            appendTenths(svg, valueY(kept_[0]));
            svg += "h" + std::to_string(columns) + "\"/>\n";
            return;
        }
        if (points_ <= columns) {
            svg += "<polyline fill=\"none\" stroke=\"";
            svg += colour;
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
        svg += colour;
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

private:
    std::uint32_t points_ = 0;
    // Short records: the samples themselves.
    std::array<std::int16_t, columns> kept_{};
    // Long records: per pixel column.
    std::array<std::int16_t, columns> low_{};
    std::array<std::int16_t, columns> high_{};
    std::array<std::int16_t, columns> last_{};
    std::array<bool, columns> filled_{};
};

// The times under the graticule for a record of `points` samples (none
// without points): the first time at the left edge, the time at the right
// edge, and the seconds per division, which says where it is not the
// summary line's ("(record spread over 10 div)").
inline void drawTimeLabels(std::string& svg, const WaveformHeader& h, bool extended, std::uint32_t points)
{
    if (points == 0)
        return;
    const char* seconds = symbolName(horzUnit, h.horzUnit);
    const std::string ink = inkStyle();
    appendText(svg, left, below, "start", ink.c_str(), engineering(sampleTime(h, extended, 0), seconds));
    appendText(svg, left + columns, below, "end", ink.c_str(), engineering(sampleTime(h, extended, points), seconds));
    // The summary line counts 50 points a division; the picture spreads the
    // record over its 10, and says so where that gives another time per
    // division.
    std::string perDivision = engineering(h.horzScalePerPoint * points / 10, seconds) + "/div";
    std::string counted = engineering(50 * h.horzScalePerPoint, seconds) + "/div";
    appendText(svg, left + columns / 2 + 16, below, "start", strongStyle().c_str(), perDivision,
               perDivision == counted ? std::string() : "(record spread over 10 div)");
}

// How the traces of a record of `points` samples are drawn, for the note
// under the graticule: "500 points, a line through them".
inline std::string drawingNote(std::uint32_t points)
{
    if (points == 0)
        return "no points";
    if (points <= columns)
        return std::to_string(points) + (points == 1 ? " point" : " points, a line through them");
    return std::to_string(points) + " points, lowest to highest in each of " + std::to_string(columns) + " columns";
}

}  // namespace picture
