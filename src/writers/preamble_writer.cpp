// The ISF preamble, the curve block header and the Mathcad header.
#include "writers/preamble_writer.h"

#include <cmath>
#include <cstring>

#include "driver/program_end.h"
#include "driver/settings.h"
#include "header/code_tables.h"
#include "header/waveform_header.h"
#include "writers/number_format.h"
#include "writers/reports.h"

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
    return generalText(x) + units[prefix + 5];
}

std::uint32_t pointCount()
{
    return ealWfm ? refHead.acqLength : refHead.recordLength;
}

double triggerPoint()
{
    if (ealWfm)
        return refHead.acqLength * refHead.acqTrigPos;
    return refHead.trigPos / 100.0 * refHead.recordLength;
}

std::int64_t truncatedPoint(double point)
{
    if (std::isnan(point))
        return 0;
    if (point >= 9223372036854775808.0)
        return INT64_MAX;
    if (point <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<std::int64_t>(point);
}

namespace {

// The byte count of a binary curve block of `points` samples: N with
// `eight` on, else 2N.
std::uint64_t curveByteCount(std::uint32_t points)
{
    std::uint64_t n = points;
    return settings.eight == 1 ? n : 2 * n;
}

// A piece of the preamble has been written: stop at a set error indicator.
void checkPiece(std::FILE* out, const char* name)
{
    if (std::ferror(out))
        endWithWriteError(name);
}

}  // namespace

bool curveHeaderTooLong(std::uint32_t points)
{
    constexpr std::uint64_t maxBlockByteCount = 999999999;
    return settings.wave && !settings.raw && settings.bin == 1 && curveByteCount(points) > maxBlockByteCount;
}

void doOutputWfmpreResponse(std::FILE* out, const char* name)
{
    const ConversionSettings& s = settings;
    const WaveformHeader& h = refHead;
    const char* source = symbolName(sourceWfm, h.sourceWfm);
    const char* vUnit = symbolName(vertUnit, h.vertUnit);
    const char* hUnit = symbolName(horzUnit, h.horzUnit);
    unsigned long points = pointCount();

    std::fputs(s.eight == 1 ? ":WFMPRE:BYT_NR 1;BIT_NR 8;" : ":WFMPRE:BYT_NR 2;BIT_NR 16;", out);
    checkPiece(out, name);
    std::fputs(s.bin == 1 ? "ENCDG BIN;" : "ENCDG ASC;", out);
    checkPiece(out, name);
    std::fputs("BN_FMT RI;", out);
    checkPiece(out, name);
    std::fputs(s.swap == 1 ? "BYT_OR LSB;" : "BYT_OR MSB;", out);
    checkPiece(out, name);

    std::string upperSource(source);
    upperCase(upperSource.data());
    std::fprintf(out, "%s:WFID \"", upperSource.c_str());
    checkPiece(out, name);
    std::fputs(summaryLine().c_str(), out);
    checkPiece(out, name);
    std::fputs("\";", out);
    checkPiece(out, name);

    std::fprintf(out, "NR_PT %lu;", points);
    checkPiece(out, name);
    std::fprintf(out, "PT_FMT %s;", symbolName(minMaxFormat, h.minMaxFormat));
    checkPiece(out, name);
    std::fprintf(out, "XUNIT \"%s\";", hUnit);
    checkPiece(out, name);
    std::fprintf(out, "XINCR %s;", generalText(h.horzScalePerPoint).c_str());
    checkPiece(out, name);
    std::fprintf(out, "PT_OFF %lld;", static_cast<long long>(truncatedPoint(triggerPoint())));
    checkPiece(out, name);
    std::fprintf(out, "YUNIT \"%s\";", vUnit);
    checkPiece(out, name);
    std::fprintf(out, "YMULT %s;", generalText(h.vertGain / 25 / s.vertDiv).c_str());
    checkPiece(out, name);
    std::fprintf(out, "YOFF %s;", generalText(25 * s.vertDiv * h.vertPosDiv).c_str());
    checkPiece(out, name);
    std::fprintf(out, "YZERO %s;", generalText(h.vertOffset).c_str());
    checkPiece(out, name);
}

void doOutputCurveResponseHeader(std::FILE* out, const char* name)
{
    std::fputs(":CURVE ", out);
    checkPiece(out, name);
    if (settings.bin != 1)
        return;
    char count[32];
    int digits = std::snprintf(count, sizeof count, "%llu", static_cast<unsigned long long>(curveByteCount(pointCount())));
    std::fprintf(out, "#%c%s", static_cast<char>('0' + digits), count);
    checkPiece(out, name);
}

void doOutputMthcadHeader(std::FILE* out)
{
    std::fprintf(out, "%s\r\n", generalText(static_cast<double>(pointCount())).c_str());
    std::fprintf(out, "%s\r\n", generalText(refHead.horzScalePerPoint).c_str());
    std::fprintf(out, "%s\r\n", generalText(triggerPoint()).c_str());
    std::fprintf(out, "%s\r\n", generalText(refHead.ttOffset / 32768.0).c_str());
}
