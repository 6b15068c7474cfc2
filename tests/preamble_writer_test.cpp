// SPDX-License-Identifier: Apache-2.0
// The ISF preamble, the curve block header, the Mathcad header and the
// engineering-prefix formatter, each written to a temporary file and
// compared whole.
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "core/settings.h"
#include "header/waveform_header.h"
#include "support/harness.h"
#include "support/streams.h"
#include "writers/preamble_writer.h"

namespace {

// Every text comparison below goes through this function: the writer fills a temporary stream, the
// stream is read back whole, and only then is it closed. Reading has to come before fclose, after
// which the stream can no longer be used.
std::string captureWrite(const std::function<void(std::FILE*)>& write)
{
    std::FILE* f = tempStream();
    write(f);
    std::string text = readBack(f);
    std::fclose(f);
    return text;
}

std::string preambleOf(const Conversion& c)
{
    // The EXPECT_TRUE sits inside the lambda, so each test that takes a preamble also checks that
    // the writer reported success, without having to say so itself.
    return captureWrite([&](std::FILE* f) { EXPECT_TRUE(writeIsfPreamble(c.settings, c.header, c.extended, f)); });
}

std::string curveHeaderOf(const Conversion& c)
{
    // For binary data the text is ":CURVE #", one digit giving the length of the byte count, then
    // the byte count. For ASCII data it stops after ":CURVE ".
    return captureWrite(
        [&](std::FILE* f) { EXPECT_TRUE(writeCurveBlockHeader(c.settings, c.header, c.extended, f)); });
}

std::string mathcadHeaderOf(const Conversion& c)
{
    // No result is checked here, unlike in the two helpers above, and no settings are passed: this
    // header depends on the waveform header and the extended flag alone.
    return captureWrite([&](std::FILE* f) { writeMathcadHeader(c.header, c.extended, f); });
}

// The text of "PT_OFF %ld;" in the preamble.
std::string ptOffOf(const Conversion& c)
{
    // The whole preamble is written and the entry cut out of it, from "PT_OFF " up to and
    // including the semicolon. The "+ 1" keeps the semicolon, so a number with extra digits after
    // the expected ones cannot pass.
    std::string p = preambleOf(c);
    std::size_t start = p.find("PT_OFF ");
    if (start == std::string::npos)
        return "(none)";
    std::size_t end = p.find(';', start);
    return p.substr(start, end - start + 1);
}

// The 10ms/div is not stored in the header but derived from the time per point at 50 points to a
// division: 0.0002 s x 50 = 0.01 s. The 100m comes from a vertical gain of 0.1.
const char* const exampleWfid = "Ch1, DC coupling, 100mVolts/div, 10ms/div, 500 points, Sample mode";

// Each test starts from the example capture: Ch1, DC coupling, 100 mV/div,
// 200 us per point, 500 points, Sample mode, point format Y, trigger at 50 %.
class PreambleWriterTest : public StateTest {
protected:
    std::string preamble() const { return preambleOf(*conversion); }
    std::string curveHeader() const { return curveHeaderOf(*conversion); }
    std::string mathcadHeader() const { return mathcadHeaderOf(*conversion); }
    std::string ptOff() const { return ptOffOf(*conversion); }

    void SetUp() override
    {
        // The base class goes first because the next line writes through conversion. The example
        // header then replaces the one left there, so a test only needs to set the fields it is
        // about.
        StateTest::SetUp();
        conversion->header = exampleHeader(500);
    }
};

TEST(Scientific, ScalesByThousandsWithPrefix)
{
    struct Case {
        double x;
        const char* text;
    };
    // The number is printed with six significant digits after the prefix is chosen, so 999.9999
    // keeps the empty prefix and rounds to "1000 ", not "1k". An empty prefix still leaves a space
    // before the unit. Values beyond the range stay on the last prefix, as 1e18 gives "1000P".
    // Negative values get the smallest prefix whatever their size: -0.5 / 1e-15 gives "-5e+14f".
    const Case cases[] = {
        {0.1, "100m"},       {0.0002, "200u"},     {2500, "2.5k"},      {5, "5 "},
        {0, "0 "},           {1e-18, "0.001f"},    {1e18, "1000P"},     {-0.5, "-5e+14f"},
        {-2, "-2e+15f"},     {999.9999, "1000 "},  {0.9999999, "1000m"}, {1, "1 "},
        {1000, "1k"},        {0.001, "1m"},        {1e-9, "1n"},        {1e-12, "1p"},
        {1e-15, "1f"},       {1e6, "1M"},          {1e9, "1G"},         {1e12, "1T"},
        {1e15, "1P"},        {0.01, "10m"},        {123456, "123.456k"}, {0.0000000000000001, "0.1f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(c.text, scientific(c.x));
    }
    // NaN is kept out of the table and checked by itself: it takes the empty prefix, with its
    // space.
    EXPECT_EQ("nan ", scientific(std::numeric_limits<double>::quiet_NaN()));
}

TEST_F(PreambleWriterTest, WorkedExampleEightBitBinaryIntel)
{
    // YMULT is the gain divided by 25 steps per division: 0.1 / 25 = 0.004. PT_OFF is half of the
    // 500 points, as the trigger is at 50 %.
    EXPECT_EQ(std::string(":WFMPRE:BYT_NR 1;BIT_NR 8;ENCDG BIN;BN_FMT RI;BYT_OR LSB;CH1:WFID \"") + exampleWfid +
                  "\";NR_PT 500;PT_FMT Y;XUNIT \"s\";XINCR 0.0002;PT_OFF 250;YUNIT \"Volts\";"
                  "YMULT 0.004;YOFF 0;YZERO 0;",
              preamble());
    // 500 one-byte samples make 500 bytes. The count has three digits, hence "#3" followed by
    // "500".
    EXPECT_EQ(":CURVE #3500", curveHeader());
}

TEST_F(PreambleWriterTest, WorkedExampleSixteenBit)
{
    // The two settings are changed together: eight selects the sample width in BYT_NR and BIT_NR,
    // while vertDiv scales the vertical step, 0.1 / 25 / 256 = 1.5625e-05.
    settings.eight = 0;
    settings.vertDiv = 256.0;
    EXPECT_EQ(std::string(":WFMPRE:BYT_NR 2;BIT_NR 16;ENCDG BIN;BN_FMT RI;BYT_OR LSB;CH1:WFID \"") + exampleWfid +
                  "\";NR_PT 500;PT_FMT Y;XUNIT \"s\";XINCR 0.0002;PT_OFF 250;YUNIT \"Volts\";"
                  "YMULT 1.5625e-05;YOFF 0;YZERO 0;",
              preamble());
    // Still 500 points, but two bytes each. The block header counts bytes, so it holds 1000 and a
    // length digit of 4.
    EXPECT_EQ(":CURVE #41000", curveHeader());
}

TEST_F(PreambleWriterTest, WorkedExampleAscii)
{
    // Only ENCDG differs from the first example. The width, number format and byte order entries
    // are written for ASCII as well, but the curve header carries no byte count.
    settings.bin = 0;
    EXPECT_EQ(std::string(":WFMPRE:BYT_NR 1;BIT_NR 8;ENCDG ASC;BN_FMT RI;BYT_OR LSB;CH1:WFID \"") + exampleWfid +
                  "\";NR_PT 500;PT_FMT Y;XUNIT \"s\";XINCR 0.0002;PT_OFF 250;YUNIT \"Volts\";"
                  "YMULT 0.004;YOFF 0;YZERO 0;",
              preamble());
    EXPECT_EQ(":CURVE ", curveHeader());
}

TEST_F(PreambleWriterTest, MotorolaOrderOffsetAndPosition)
{
    // With swap off the byte order entry reads MSB. A position of 1.5 divisions at 25 steps each
    // gives YOFF 37.5, and the vertical offset goes unchanged into YZERO.
    settings.swap = 0;
    conversion->header.vertOffset = -0.25;
    conversion->header.horzOffset = 7.0;  // no XZERO entry is written
    conversion->header.vertPosDiv = 1.5;
    conversion->header.sourceWfm = 108;  // Ch2
    EXPECT_EQ(":WFMPRE:BYT_NR 1;BIT_NR 8;ENCDG BIN;BN_FMT RI;BYT_OR MSB;CH2:WFID \"Ch2, DC coupling, "
              "100mVolts/div, 10ms/div, 500 points, Sample mode\";NR_PT 500;PT_FMT Y;XUNIT \"s\";XINCR 0.0002;"
              "PT_OFF 250;YUNIT \"Volts\";YMULT 0.004;YOFF 37.5;YZERO -0.25;",
              preamble());
}

TEST_F(PreambleWriterTest, VerticalStepScale)
{
    // A position other than zero is needed here, since YOFF would otherwise be 0 at every scale.
    // Two divisions give 2 x 25 = 50 steps, or 50 x 256 = 12800 at the finer scale.
    conversion->header.vertPosDiv = 2;
    struct Case {
        int eight;
        double vertDiv;
        const char* ymult;
        const char* yoff;
    };
    const Case cases[] = {
        {1, 1.0, "YMULT 0.004;", "YOFF 50;"},
        {0, 256.0, "YMULT 1.5625e-05;", "YOFF 12800;"},
        {0, 1.0, "YMULT 0.004;", "YOFF 50;"},  // 16-bit with vertDiv left at 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ymult);
        settings.eight = c.eight;
        settings.vertDiv = c.vertDiv;
        std::string p = preamble();
        // The three entries are searched for as one string, so they must also stand next to each
        // other and in this order.
        EXPECT_NE(std::string::npos, p.find(std::string(c.ymult) + c.yoff + "YZERO 0;"));
    }
}

TEST_F(PreambleWriterTest, ShortFormTriggerPointTruncatesTowardZero)
{
    struct Case {
        std::uint32_t recordLength;
        std::int16_t trigPos;
        const char* text;
    };
    // The two fractional rows separate truncation from its neighbours: 4.95 would round to 5, and
    // -1.5 would become -2 if rounded down. An empty record gives 0 wherever the trigger is.
    const Case cases[] = {
        {15, 33, "PT_OFF 4;"},    // 4.95
        {150, -1, "PT_OFF -1;"},  // -1.5
        {500, 50, "PT_OFF 250;"},
        {0, 50, "PT_OFF 0;"},
        {100, 100, "PT_OFF 100;"},
        // trigPos / 100 first: 0.29 x 100 falls just below 29.
        {100, 29, "PT_OFF 28;"},
        // Large counts are neither wrapped nor narrowed.
        {4000000000u, 50, "PT_OFF 2000000000;"},
        {4000000000u, -100, "PT_OFF -4000000000;"},
        {100, -32768, "PT_OFF -32768;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        conversion->header.recordLength = c.recordLength;
        conversion->header.trigPos = c.trigPos;
        EXPECT_EQ(c.text, ptOff());
    }
}

TEST_F(PreambleWriterTest, ExtendedFormTriggerPointSaturates)
{
    // In this form the trigger point is acqLength x acqTrigPos, where acqTrigPos is a fraction and
    // not a percentage: 1000 x 0.3337 = 333.7, cut to 333.
    conversion->extended = 1;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::uint32_t acqLength;
        double acqTrigPos;
        const char* text;
    };
    // Converting a double outside the range of the integer type is undefined in C++, so the limits
    // must be applied before the conversion. NaN gives 0. The value 2^63 is one above the largest
    // 64-bit integer and comes out as that largest one, while -2^63 fits exactly and 2^62 passes
    // unchanged.
    const Case cases[] = {
        {1000, 0.3337, "PT_OFF 333;"},
        {1000, -0.25, "PT_OFF -250;"},
        {1000, -0.0015, "PT_OFF -1;"},
        {0, 0.5, "PT_OFF 0;"},
        {1000, std::numeric_limits<double>::quiet_NaN(), "PT_OFF 0;"},
        {1000, inf, "PT_OFF 9223372036854775807;"},
        {1000, -inf, "PT_OFF -9223372036854775808;"},
        {1000, 1e30, "PT_OFF 9223372036854775807;"},
        {1000, -1e30, "PT_OFF -9223372036854775808;"},
        {0, inf, "PT_OFF 0;"},  // 0 x inf is not a number
        {1, 9223372036854775808.0, "PT_OFF 9223372036854775807;"},
        {1, -9223372036854775808.0, "PT_OFF -9223372036854775808;"},
        {1, 4611686018427387904.0, "PT_OFF 4611686018427387904;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        conversion->header.acqLength = c.acqLength;
        conversion->header.acqTrigPos = c.acqTrigPos;
        EXPECT_EQ(c.text, ptOff());
    }
}

TEST_F(PreambleWriterTest, ExtendedFormCountsAcquisitionPoints)
{
    conversion->extended = 1;
    // The record length is given a value that must appear nowhere. The description, NR_PT, the
    // trigger point (2000 x 0.1 = 200) and the curve byte count all have to follow acqLength.
    conversion->header.recordLength = 77;
    conversion->header.acqLength = 2000;
    conversion->header.acqTrigPos = 0.1;
    std::string p = preamble();
    EXPECT_NE(std::string::npos, p.find("10ms/div, 2000 points, Sample mode\";NR_PT 2000;")) << p;
    EXPECT_NE(std::string::npos, p.find("PT_OFF 200;")) << p;
    EXPECT_EQ(":CURVE #42000", curveHeader());
}

TEST_F(PreambleWriterTest, CountsPrintUnsigned)
{
    // This count does not fit a signed 32-bit integer and would print as -294967296 if treated as
    // one. The count appears twice, in the description and in NR_PT, and the search string covers
    // both.
    conversion->header.recordLength = 4000000000u;
    conversion->header.trigPos = 0;
    std::string p = preamble();
    EXPECT_NE(std::string::npos, p.find("10ms/div, 4000000000 points, Sample mode\";NR_PT 4000000000;")) << p;
    conversion->extended = 1;
    // The largest 32-bit count, which a signed print would show as -1. The trigger position is set
    // to zero as well, so the trigger point plays no part.
    conversion->header.acqLength = 0xFFFFFFFFu;
    conversion->header.acqTrigPos = 0;
    p = preamble();
    EXPECT_NE(std::string::npos, p.find(" 4294967295 points, Sample mode\";NR_PT 4294967295;")) << p;
}

TEST_F(PreambleWriterTest, CurveHeaderForms)
{
    struct Case {
        int eight;
        int bin;
        std::uint32_t points;
        const char* text;
    };
    // A zero count still has one digit, hence "#10". Five 16-bit samples make 10 bytes and so move
    // to two digits. The length is a single digit, so nine-digit byte counts are the longest it
    // can describe: 999999999 bytes, or 499999999 samples of two bytes, are the rows at that edge.
    const Case cases[] = {
        {1, 1, 500, ":CURVE #3500"},
        {0, 1, 500, ":CURVE #41000"},
        {1, 1, 0, ":CURVE #10"},
        {0, 1, 0, ":CURVE #10"},
        {1, 1, 9, ":CURVE #19"},
        {0, 1, 5, ":CURVE #210"},
        {1, 1, 999999999, ":CURVE #9999999999"},
        {0, 1, 499999999, ":CURVE #9999999998"},
        {1, 0, 500, ":CURVE "},
        {0, 0, 0, ":CURVE "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        settings.eight = c.eight;
        settings.bin = c.bin;
        conversion->header.recordLength = c.points;
        EXPECT_EQ(c.text, curveHeader());
    }
}

TEST_F(PreambleWriterTest, MathcadHeader)
{
    // Four lines, each ended by CR LF: point count, time per point, trigger point, and ttOffset
    // divided by 32768.
    EXPECT_EQ("500\r\n0.0002\r\n250\r\n0.434937\r\n", mathcadHeader());

    struct Case {
        const char* what;
        int extended;
        std::uint32_t points;
        std::int16_t trigPos;
        double acqTrigPos;
        std::int16_t ttOffset;
        const char* text;
    };
    // The count is printed as a floating-point number with six significant digits, so a million
    // turns into 1e+06. Unlike PT_OFF, the trigger point keeps its fraction. The ttOffset rows
    // show the divisor: 16384 gives 0.5, -32768 gives -1, and 1 gives 3.05176e-05.
    const Case cases[] = {
        {"million points in exponent form", 0, 1000000, 50, 0, 0, "1e+06\r\n0.0002\r\n500000\r\n0\r\n"},
        {"trigger point not truncated", 0, 15, 33, 0, -32768, "15\r\n0.0002\r\n4.95\r\n-1\r\n"},
        {"negative trigger", 0, 150, -1, 0, 16384, "150\r\n0.0002\r\n-1.5\r\n0.5\r\n"},
        {"extended form", 1, 2000, 50, 0.125, 1, "2000\r\n0.0002\r\n250\r\n3.05176e-05\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        conversion->extended = c.extended;
        // The length field that the chosen form does not use is set to 9, so reading the wrong one
        // would show in the first line and in the trigger point.
        conversion->header.recordLength = c.extended ? 9 : c.points;
        conversion->header.acqLength = c.extended ? c.points : 9;
        conversion->header.trigPos = c.trigPos;
        conversion->header.acqTrigPos = c.acqTrigPos;
        conversion->header.ttOffset = c.ttOffset;
        EXPECT_EQ(c.text, mathcadHeader());
    }
}

TEST_F(PreambleWriterTest, UnknownCodesPrintUnknown)
{
    // One unknown vertical unit shows in two places, the description and YUNIT. The prefix in
    // front of it is still worked out from the gain.
    conversion->header.vertUnit = 12345;
    std::string p = preamble();
    EXPECT_NE(std::string::npos, p.find("\"Ch1, DC coupling, 100mUnknown/div, 10ms/div, ")) << p;
    EXPECT_NE(std::string::npos, p.find("YUNIT \"Unknown\";")) << p;

    // Starting again from the example header restores the vertical unit, so the text below has
    // Volts back while the other codes are unknown.
    conversion->header = exampleHeader(500);
    conversion->header.sourceWfm = -1;
    conversion->header.vertCpl = 567;
    conversion->header.horzUnit = 4;
    conversion->header.acqMode = 1;
    conversion->header.minMaxFormat = 99;
    EXPECT_EQ(":WFMPRE:BYT_NR 1;BIT_NR 8;ENCDG BIN;BN_FMT RI;BYT_OR LSB;UNKNOWN:WFID \"Unknown, Unknown, "
              "100mVolts/div, 10mUnknown/div, 500 points, Unknown mode\";NR_PT 500;PT_FMT Unknown;"
              "XUNIT \"Unknown\";XINCR 0.0002;PT_OFF 250;YUNIT \"Volts\";YMULT 0.004;YOFF 0;YZERO 0;",
              p = preamble());
}

TEST_F(PreambleWriterTest, EnvelopeFormat)
{
    conversion->header.minMaxFormat = 97;
    // The search includes the separator before the entry and the start of the next one, so ENV
    // must be the whole value.
    EXPECT_NE(std::string::npos, preamble().find(";PT_FMT ENV;XUNIT"));
}

TEST_F(PreambleWriterTest, FailedStreamStopsTheWriter)
{
    struct Case {
        const char* what;
        int bin;
        std::function<bool(std::FILE*)> write;
    };
    // The lambdas capture by reference and run only in the loop below, so each sees the
    // settings.bin set for its own row.
    const Case cases[] = {
        {"preamble", 1, [&](std::FILE* f) { return writeIsfPreamble(settings, conversion->header, false, f); }},
        {"binary curve header", 1,
         [&](std::FILE* f) { return writeCurveBlockHeader(settings, conversion->header, false, f); }},
        {"ascii curve header", 0,
         [&](std::FILE* f) { return writeCurveBlockHeader(settings, conversion->header, false, f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.bin = c.bin;
        std::FILE* f = failedStream();
        // The capture begins after the stream is made and ends right after the write, so it holds
        // only what the writer itself prints.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(c.write(f));
        EXPECT_EQ("", testing::internal::GetCapturedStderr());  // the caller says what failed
        std::fclose(f);
    }
}

TEST_F(PreambleWriterTest, MathcadHeaderChecksNothing)
{
    std::FILE* f = failedStream();
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(writeMathcadHeader(conversion->header, false, f));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    // The error indicator stays set until it is cleared or the stream is closed, so a caller can
    // still find the failure with ferror after the header is written.
    EXPECT_TRUE(std::ferror(f));
    std::fclose(f);
}

}  // namespace
