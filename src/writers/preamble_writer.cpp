// SPDX-License-Identifier: Apache-2.0
// The ISF preamble, the curve block header and the Mathcad header.
#include "writers/preamble_writer.h"

#include <cmath>
#include <cstring>

#include "core/settings.h"
#include "header/code_tables.h"
#include "header/waveform_header.h"
#include "writers/number_format.h"
#include "writers/reports.h"

// Produces the text that precedes the samples, from the decoded header and the settings.
// pointCount and triggerPoint hide the difference between the extended and the short form, so the
// ISF preamble, the curve block header and the Mathcad header take their numbers from the same
// place. For ISF, writeIsfPreamble comes before writeCurveBlockHeader, and both stop at the first
// piece that leaves the stream's error indicator set.
std::string scientific(double x)
{
    static const char* const units[] = {"f", "p", "n", "u", "m", " ", "k", "M", "G", "T", "P"};
    int prefix = 0;
    if (x == 0) {
        // not scaled
    } else if (x < 1) {
        int steps = 0;
        do {
            x *= 1000;
            // Five steps reach the last prefix of the table, so a smaller positive value stays
            // below 1: 1e-18 becomes 0.001 with "f".
            ++steps;
        } while (x < 1 && steps < 5);
        prefix = -steps;
    } else if (x >= 1000) {
        int steps = 0;
        do {
            x /= 1000;
            ++steps;
        } while (x >= 1000 && steps < 5);
        prefix = steps;
    }
    // The blank sits at index 5, so -5 to 5 steps map to 0 to 10: 0.1 takes one step down and gets
    // "m" at index 4, 1500 one step up and gets "k" at index 6.
    return generalText(x) + units[prefix + 5];
}

std::uint32_t pointCount(const WaveformHeader& h, bool extended)
{
    return extended ? h.acqLength : h.recordLength;
}

double triggerPoint(const WaveformHeader& h, bool extended)
{
    if (extended)
        return h.acqLength * h.acqTrigPos;
    // trigPos is a percentage, where acqTrigPos above is a factor used directly: 50 of 500 points
    // gives 250.
    return h.trigPos / 100.0 * h.recordLength;
}

std::int64_t truncatedPoint(double point)
{
    if (std::isnan(point))
        return 0;
    // Converting a double outside the 64-bit range is undefined, hence the checks before the cast.
    // The bound is 2^63, which a double holds exactly, while INT64_MAX itself it cannot.
    if (point >= 9223372036854775808.0)
        return INT64_MAX;
    if (point <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<std::int64_t>(point);
}

namespace {

// The byte count of a binary curve block of `points` samples: N with
// `eight` on, else 2N.
std::uint64_t curveByteCount(const ConversionSettings& settings, std::uint32_t points)
{
    // Widened before doubling: 3,000,000,000 two-byte samples need 6,000,000,000 bytes, which 32
    // bits cannot hold.
    std::uint64_t n = points;
    return settings.eight == 1 ? n : 2 * n;
}

}  // namespace

bool curveHeaderTooLong(const ConversionSettings& settings, std::uint32_t points)
{
    // The largest count of nine digits: 500,000,000 points pass as one-byte samples but are too
    // long as two-byte ones.
    constexpr std::uint64_t maxBlockByteCount = 999999999;
    return settings.wave && !settings.raw && settings.bin == 1 &&
           curveByteCount(settings, points) > maxBlockByteCount;
}

// A piece of the preamble has been written: stop at a set error indicator.
#define checkPiece(out) \
    do { \
        if (std::ferror(out)) \
            return false; \
    } while (false)

bool writeIsfPreamble(const ConversionSettings& s, const WaveformHeader& h, bool extended, std::FILE* out)
{
    const char* source = symbolName(sourceWfm, h.sourceWfm);
    const char* vUnit = symbolName(vertUnit, h.vertUnit);
    const char* hUnit = symbolName(horzUnit, h.horzUnit);
    unsigned long points = pointCount(h, extended);

    std::fputs(s.eight == 1 ? ":WFMPRE:BYT_NR 1;BIT_NR 8;" : ":WFMPRE:BYT_NR 2;BIT_NR 16;", out);
    // Checked after every piece so that errno still belongs to the write that failed. An unset
    // indicator does not prove the bytes are out, since the stream may be buffering them.
    checkPiece(out);
    std::fputs(s.bin == 1 ? "ENCDG BIN;" : "ENCDG ASC;", out);
    checkPiece(out);
    std::fputs("BN_FMT RI;", out);
    checkPiece(out);
    std::fputs(s.swap == 1 ? "BYT_OR LSB;" : "BYT_OR MSB;", out);
    checkPiece(out);

    std::string upperSource(source);
    upperCase(upperSource.data());
    std::fprintf(out, "%s:WFID \"", upperSource.c_str());
    checkPiece(out);
    std::fputs(summaryLine(h, extended).c_str(), out);
    checkPiece(out);
    std::fputs("\";", out);
    checkPiece(out);

    std::fprintf(out, "NR_PT %lu;", points);
    checkPiece(out);
    std::fprintf(out, "PT_FMT %s;", symbolName(minMaxFormat, h.minMaxFormat));
    checkPiece(out);
    std::fprintf(out, "XUNIT \"%s\";", hUnit);
    checkPiece(out);
    std::fprintf(out, "XINCR %s;", generalText(h.horzScalePerPoint).c_str());
    checkPiece(out);
    std::fprintf(out, "PT_OFF %lld;", static_cast<long long>(truncatedPoint(triggerPoint(h, extended))));
    checkPiece(out);
    std::fprintf(out, "YUNIT \"%s\";", vUnit);
    checkPiece(out);
    // vertDiv divides here and multiplies in YOFF, so the product of the two stays vertGain times
    // vertPosDiv. With a gain of 1, a position of 2 and a vertDiv of 1, YMULT is 0.04 and YOFF is
    // 50.
    std::fprintf(out, "YMULT %s;", generalText(h.vertGain / 25 / s.vertDiv).c_str());
    checkPiece(out);
    std::fprintf(out, "YOFF %s;", generalText(25 * s.vertDiv * h.vertPosDiv).c_str());
    checkPiece(out);
    std::fprintf(out, "YZERO %s;", generalText(h.vertOffset).c_str());
    checkPiece(out);
    return true;
}

bool writeCurveBlockHeader(const ConversionSettings& settings, const WaveformHeader& h, bool extended,
                                 std::FILE* out)
{
    std::fputs(":CURVE ", out);
    checkPiece(out);
    if (settings.bin != 1)
        return true;
    char count[32];
    int digits = std::snprintf(count, sizeof count, "%llu",
                               static_cast<unsigned long long>(curveByteCount(settings, pointCount(h, extended))));
    // Needs a count of at most nine digits, which curveHeaderTooLong tests for. 500 two-byte
    // samples give the count 1000 and the header "#41000".
    std::fprintf(out, "#%c%s", static_cast<char>('0' + digits), count);
    checkPiece(out);
    return true;
}

#undef checkPiece

// Readers depend on the order of the lines: points, time per point, trigger point, ttOffset as a
// fraction of 32768 (16384 gives 0.5). The trigger point keeps its fraction here, unlike PT_OFF in
// the ISF preamble.
void writeMathcadHeader(const WaveformHeader& h, bool extended, std::FILE* out)
{
    std::fprintf(out, "%s\r\n", generalText(static_cast<double>(pointCount(h, extended))).c_str());
    std::fprintf(out, "%s\r\n", generalText(h.horzScalePerPoint).c_str());
    std::fprintf(out, "%s\r\n", generalText(triggerPoint(h, extended)).c_str());
    std::fprintf(out, "%s\r\n", generalText(h.ttOffset / 32768.0).c_str());
}
