// SPDX-License-Identifier: Apache-2.0
// Parsing the ISF preamble. Keywords may come more than once, a later one
// overwriting an earlier one; each sets the header fields it names, from
// what is known when it is read. Order matters for three of them: YMULT and
// YOFF are scaled by the sample width in force when they are read, and
// BIT_NR is checked against it. That width is the last BYT_NR's read so far
// (one byte while this preamble has none yet), so BYT_NR must come
// before the three, as it does in the preambles this program writes, where it
// is the first keyword. Otherwise the order is free. At "CURVE" the block
// header (" #", a count digit, that many count characters) is skipped, its
// byte count kept to be held against NR_PT, and the fields an ISF preamble
// does not carry get fixed values.
#include "readers/isf_parser.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/conversion.h"
#include "core/failure_reason.h"
#include "header/code_tables.h"
#include "header/waveform_header.h"
#include "readers/isf_number.h"
#include "readers/isf_tokenizer.h"

namespace {

// The debug message of a token the parser passes over.
void skipSymbol(Conversion& c, const char* token)
{
    c.debugMsg("Skipping Symbol %s\n", token);
}

constexpr int codeWfmpre = isfWfmpre;
constexpr int codeCurve = isfCurve;
constexpr std::int32_t envFormat = 97;

// An integer value, read like strtol in base 10 and saturating.
long long integerValue(const char* text)
{
    return std::strtoll(text, nullptr, 10);
}

// Whether text equals reference over the text's length, at most limit
// characters, the reference's NUL included.
bool matchesOverLength(const char* text, const char* reference, std::size_t limit)
{
    return std::strncmp(text, reference, std::min(std::strlen(text), limit)) == 0;
}

// trigPos from PT_OFF: value x 100 / recordLength, exact and truncating
// toward zero, clamped to the 16-bit range.
std::int16_t triggerPercent(long long value, std::uint32_t points)
{
    long long quotient = value / points;   // value = quotient x points + rest
    long long rest = value % points;       // |rest| < 2^32, same sign as value
    long long percent;
    if (quotient > 1000000)
        percent = LLONG_MAX;
    else if (quotient < -1000000)
        percent = LLONG_MIN;
    else
        percent = quotient * 100 + rest * 100 / points;
    return static_cast<std::int16_t>(std::clamp<long long>(percent, -32768, 32767));
}

// The fields that an ISF preamble does not carry.
void fillCurveDefaults(WaveformHeader& h)
{
    bool envelope = h.minMaxFormat == envFormat;
    h.vertPos = 0.0;
    h.horzPos = 0.496;
    h.vertZoom = 1.0;
    h.horzZoom = 1.0;
    h.duration = static_cast<double>(h.recordLength) * h.horzScalePerPoint;
    h.invertState = 98;
    h.sampleDensity = 50;
    h.burstSegmentLength = 500;
    h.videoTrigLineNumber = 2;
    h.field = 1;
    h.frameSize = 525;
    h.lineWidth = 6.3556e-05;
    h.standard = 936;
    h.cHeaderIndex = envelope ? 2 : 1;
    h.interpType = envelope ? 0x4000 : 0;
    h.ttOffset = envelope ? 0 : 14252;
    h.acqModeAndDigInfo = static_cast<std::int16_t>(envelope ? 0xAA00 : 0);
    h.realPointOffset = 0;
    h.realPointSpacing = 1;
}

// Skips the curve block header after "CURVE"; false when it is malformed.
// bytes is the count it gives, -1 where its count is not a number of
// digits (" #0", the block of no stated length, among them).
bool skipCurveBlockHeader(std::FILE* in, long long& bytes)
{
    bytes = -1;
    if (std::getc(in) != ' ')
        return false;
    if (std::getc(in) != '#')
        return false;
    int c = std::getc(in);
    if (c == EOF)
        return false;
    long long count = 0;
    bool digits = c > '0' && c <= '9';
    for (int n = c - '0'; n > 0; --n) {
        int d = std::getc(in);
        if (d == EOF)
            return false;
        digits = digits && d >= '0' && d <= '9';
        if (digits)
            count = count * 10 + (d - '0');
    }
    if (digits)
        bytes = count;
    return true;
}

// The reason of a value that the keyword does not take.
void noteBadValue(Conversion& c, const char* keyword, const char* value)
{
    c.reason.noteInput("the preamble cannot be parsed at %s: the value %s is not one it takes", keyword,
                    quotedBytes(reinterpret_cast<const unsigned char*>(value), std::strlen(value)).c_str());
}

// The reason of a file in which no WFMPRE keyword was found, with what it
// begins with (where the stream can go back to its start).
void noteNoPreamble(Conversion& c, std::FILE* in)
{
    if (std::ferror(in)) {
        c.reason.noteInputEnd(in, "%s", "the file cannot be read");
        return;
    }
    unsigned char start[8];
    if (std::fseek(in, 0, SEEK_SET) != 0) {
        c.reason.noteInput("not a waveform file: no WFMPRE keyword");
        return;
    }
    std::size_t got = std::fread(start, 1, sizeof start, in);
    if (got == 0)
        c.reason.noteEmptyInput();
    else
        c.reason.noteInput("not a waveform file: no WFMPRE keyword; it begins with %s", quotedBytes(start, got).c_str());
}

// One keyword with its value. Returns false, after the diagnostic, when the
// value is missing or rejected.
bool applyKeyword(Conversion& c, std::FILE* in, int code, const char* token)
{
    WaveformHeader& h = c.header;
    IsfLayout& layout = c.isf;
    char value[tokenBufferSize];
    auto readValue = [&](const char* failure) {
        if (gettoken(in, value, isfTokenLimit) != TOKEN_EOF)
            return true;
        c.reason.noteReadEndsEarly(in, "the file ends inside the preamble, after %s", token);
        c.debugMsg("%s", failure);
        return false;
    };
    auto reject = [&](const char* failure) {
        noteBadValue(c, token, value);
        c.debugMsg("%s", failure);
        return false;
    };

    switch (code) {
    case codeWfmpre:
        layout.secondWfmpre = true;
        return true;
    case isfBytNr: {
        const char* failure = "Parse Error at BYT_NR\n";
        if (!readValue(failure))
            return false;
        long long bytes = integerValue(value);
        if (bytes != 1 && bytes != 2)
            return reject(failure);
        layout.twoByteSamples = bytes == 2;
        return true;
    }
    case isfBitNr: {
        const char* failure = "Parse Error at BIT_NR\n";
        if (!readValue(failure))
            return false;
        if (integerValue(value) != (layout.twoByteSamples ? 16 : 8))
            return reject(failure);
        return true;
    }
    case isfEncdg:
        if (!readValue("Parse Error at ENCDG\n"))
            return false;
        if (std::strncmp(value, "BIN", 3) != 0) {
            noteBadValue(c, token, value);
            c.debugMsg("Parse Error at ENCDG %s\n", value);
            return false;
        }
        return true;
    case isfBnFmt: {
        const char* const failure = "Parse Error at BN_FMT\n";
        if (!readValue(failure))
            return false;
        if (!matchesOverLength(value, "RI", 3))
            return reject(failure);
        return true;
    }
    case isfBytOr: {
        const char* const failure = "Parse Error at BYT_OR\n";
        if (!readValue(failure))
            return false;
        if (matchesOverLength(value, "LSB", 4))
            layout.leastFirst = true;
        else if (matchesOverLength(value, "MSB", 4))
            layout.leastFirst = false;
        else
            return reject(failure);
        return true;
    }
    case TOKEN_SOURCE:
        h.sourceWfm = static_cast<std::int16_t>(upperSymbolId(sourceWfm, token));
        return true;
    case isfWfid:
        if (!readValue("Parse Error at WFID\n"))
            return false;
        h.acqMode = static_cast<std::int16_t>(symbolIdContained(acqMode, value));
        h.vertCpl = static_cast<std::int16_t>(symbolIdContained(vertCpl, value));
        return true;
    case isfNrPt: {
        const char* failure = "Parse Error at NR_PT\n";
        if (!readValue(failure))
            return false;
        long long points = integerValue(value);
        if (points < 0 || points > 4294967295LL)
            return reject(failure);
        h.recordLength = static_cast<std::uint32_t>(points);
        layout.pointCount = true;
        return true;
    }
    case isfPtFmt:
        if (!readValue("Parse Error at PT_FMT\n"))
            return false;
        h.minMaxFormat = static_cast<std::int16_t>(symbolId(minMaxFormat, value));
        if (h.minMaxFormat == symbolId(minMaxFormat, "ENV"))
            layout.envelope = true;
        return true;
    case isfXunit:
        if (!readValue("Parse Error at XUNIT\n"))
            return false;
        h.horzUnit = static_cast<std::int16_t>(symbolId(horzUnit, value));
        return true;
    case isfXincr:
        if (!readValue("Parse Error at XINCR\n"))
            return false;
        h.horzScalePerPoint = isfNumber(value);
        return true;
    case isfPtOff:
        if (!readValue("Parse Error at PT_OFF\n"))
            return false;
        // Without a record length there is nothing to take a percentage of.
        if (h.recordLength != 0)
            h.trigPos = triggerPercent(integerValue(value), h.recordLength);
        return true;
    case isfYunit:
        if (!readValue("Parse Error at YUNIT\n"))
            return false;
        h.vertUnit = static_cast<std::int16_t>(symbolId(vertUnit, value));
        return true;
    case isfYmult:  // one division spans 25 steps of a byte, 6400 of a word
        if (!readValue("Parse Error at YMULT\n"))
            return false;
        h.vertGain = isfNumber(value) * (layout.twoByteSamples ? 6400 : 25);
        return true;
    case isfYoff:
        if (!readValue("Parse Error at YOFF\n"))
            return false;
        h.vertPosDiv = isfNumber(value) / 25;
        if (layout.twoByteSamples)
            h.vertPosDiv *= 0.00390625;
        return true;
    case isfYzero:
        if (!readValue("Parse Error at YZERO\n"))
            return false;
        h.vertOffset = isfNumber(value);
        return true;
    case isfXzero:
        if (!readValue("Parse Error at XZERO\n"))
            return false;
        h.horzOffset = isfNumber(value);
        return true;
    case TOKEN_EOF:
        // No value was read: only the end of the file is reported.
        c.reason.noteReadEndsEarly(in, "the file ends inside the preamble, before CURVE");
        c.debugMsg("%s", "Parse Error early EOF\n");
        return false;
    default:
        skipSymbol(c, token);
        return true;
    }
}

}  // namespace

int parseIsfWfmpre(Conversion& c, std::FILE* in)
{
    c.isf.secondWfmpre = false;
    c.isf.envelope = false;
    c.isf.pointCount = false;
    c.isf.curveBytes = -1;
    char token[tokenBufferSize];

    for (;;) {
        int code = gettoken(in, token, isfTokenLimit);
        if (code == codeWfmpre)
            break;
        if (code == TOKEN_EOF) {
            noteNoPreamble(c, in);
            c.debugMsg("Parse Error at WFMPRE\n");
            return -1;
        }
        skipSymbol(c, token);
    }

    for (;;) {
        int code = gettoken(in, token, isfTokenLimit);
        if (code == codeCurve)
            break;
        if (!applyKeyword(c, in, code, token))
            return -1;
    }

    if (!skipCurveBlockHeader(in, c.isf.curveBytes)) {
        if (std::feof(in))
            c.reason.noteReadEndsEarly(in, "the file ends inside the preamble, in the curve block header");
        else
            c.reason.noteInputEnd(in, "the preamble cannot be parsed at CURVE: no block header \" #\" after it");
        return -1;
    }
    fillCurveDefaults(c.header);
    return 0;
}

std::string isfCountWarning(const Conversion& c)
{
    const std::uint32_t points = c.header.recordLength;
    if (!c.isf.pointCount)
        return "no NR_PT in the preamble: " + std::to_string(points) + " points";
    const long long width = c.isf.twoByteSamples ? 2 : 1;
    const long long bytes = static_cast<long long>(points) * width;
    if (c.isf.curveBytes < 0 || c.isf.curveBytes == bytes)
        return std::string();
    auto countOf = [](long long n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); };
    return "the curve block holds " + countOf(c.isf.curveBytes) + "; NR_PT " + std::to_string(points) + " of " +
           countOf(width) + " gives " + std::to_string(bytes);
}
