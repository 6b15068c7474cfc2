// SPDX-License-Identifier: Apache-2.0
// The header dump, the one-line summary and debug messages, captured from
// the standard streams and compared whole.
#include <cstdio>
#include <string>

#include "core/settings.h"
#include "header/waveform_header.h"
#include "support/harness.h"
#include "support/streams.h"
#include "writers/reports.h"

namespace {

// Every field a value of its own, so that a field printed in the place of
// another shows: the example capture, then the fields it leaves alike or
// zero.
WaveformHeader distinctHeader()
{
    // The record length is above the signed 32-bit limit, so a dump that printed it as signed
    // would show a negative number.
    WaveformHeader h = exampleHeader(4000000000u);
    h.vertPos = 1.25;
    h.vertZoom = 2.5;
    h.horzZoom = 0.125;
    h.duration = 0.1;
    h.horzOffset = -3.5e-07;
    h.vertOffset = 0.75;
    h.vertPosDiv = -1.5;
    h.trigPos = -7;
    // Also above the signed limit, and different from the record length, so the two counts cannot
    // stand in for each other.
    h.acqLength = 3000000001u;
    h.acqZoom = 4.0;
    h.acqTrigPos = 0.3337;
    h.recordStartInAcq = 12.5;
    h.acqTrigPosRelRecLen = 0.9;
    h.acqCharge = 31;
    h.acqState = -2;
    h.interpType = 3;
    h.acqModeAndDigInfo = -1;  // all ones
    // The two ends of the signed 16-bit range show that neither the sign nor a digit is lost.
    h.realPointOffset = -32768;
    h.realPointSpacing = 32767;
    return h;
}

// The three overloads pick the format from the type of the field: %lg for double, %d for int and,
// by promotion, the 16-bit fields, and %lu for the counts.
std::string line(const char* label, double v)
{
    char text[128];
    std::snprintf(text, sizeof text, "%s = %lg\n", label, v);
    return text;
}

std::string line(const char* label, int v)
{
    char text[128];
    std::snprintf(text, sizeof text, "%s = %d\n", label, v);
    return text;
}

// Callers cast the 32-bit counts to unsigned long. A plain unsigned int converts equally well to
// double, int and unsigned long, so the call would be ambiguous without the cast.
std::string line(const char* label, unsigned long v)
{
    char text[128];
    std::snprintf(text, sizeof text, "%s = %lu\n", label, v);
    return text;
}

// The dump, line by line, from the fields.
std::string expectedDump(const WaveformHeader& h, bool extended)
{
    std::string t;
    t += line("vertPos", h.vertPos);
    t += line("horzPos", h.horzPos);
    t += line("vertZoom", h.vertZoom);
    t += line("horzZoom", h.horzZoom);
    t += line("acqMode", h.acqMode);
    t += line("minMaxFormat", h.minMaxFormat);
    t += line("duration", h.duration);
    t += line("vertCpl", h.vertCpl);
    t += line("horzUnit", h.horzUnit);
    t += line("horzScalePerPoint", h.horzScalePerPoint);
    t += line("horzOffset", h.horzOffset);
    t += line("vertUnit", h.vertUnit);
    t += line("vertOffset", h.vertOffset);
    // The label vertPos occurs twice in the dump, here with the value of vertPosDiv.
    // distinctHeader gives the two fields 1.25 and -1.5, so exchanging them would fail the
    // comparison.
    t += line("vertPos", h.vertPosDiv);
    t += line("vertGain", h.vertGain);
    t += line("recordLength", static_cast<unsigned long>(h.recordLength));
    t += line("trigPos", h.trigPos);
    t += line("invertState", h.invertState);
    t += line("sampleDensity", h.sampleDensity);
    t += line("burstSegmentLength", h.burstSegmentLength);
    t += line("sourceWfm", h.sourceWfm);
    t += line("videoTrigLineNumber", h.videoTrigLineNumber);
    t += line("field", h.field);
    t += line("frameSize", h.frameSize);
    t += line("lineWidth", h.lineWidth);
    t += line("standard", h.standard);
    // The seven acquisition lines go in the middle, between standard and cHeaderIndex, and not at
    // the end. They make the difference between 32 and 39 lines.
    if (extended) {
        t += line("acqLength", static_cast<unsigned long>(h.acqLength));
        t += line("acqZoom", h.acqZoom);
        t += line("acqTrigPos", h.acqTrigPos);
        t += line("recordStartInAcq", h.recordStartInAcq);
        t += line("acqTrigPosRelRecLen", h.acqTrigPosRelRecLen);
        t += line("acqCharge", h.acqCharge);
        t += line("acqState", h.acqState);
    }
    t += line("cHeaderIndex", h.cHeaderIndex);
    t += line("interpType", h.interpType);
    t += line("ttOffset", h.ttOffset);
    t += line("acqModeAndDigInfo", h.acqModeAndDigInfo);
    t += line("realPointOffset", h.realPointOffset);
    t += line("realPointSpacing", h.realPointSpacing);
    return t;
}

// Counts newline characters, so a last line without its newline would not be counted.
std::size_t lineCount(const std::string& text)
{
    std::size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// Both standard streams are captured, although only stdout is returned: anything on stderr fails
// the calling test. Fetching the text also ends each capture, so every call has to start its own
// pair.
std::string dump(const WaveformHeader& h, bool extended)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    showHeaderInfo(stdout, h, extended);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("", err);
    return testing::internal::GetCapturedStdout();
}

// The mirror image of dump: the summary line belongs on stderr, and stdout must stay empty so that
// the line cannot mix with data written there.
std::string summary(Conversion& c)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    showFileInfo(c);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ("", out);
    return testing::internal::GetCapturedStderr();
}

using ReportsTest = StateTest;

TEST_F(ReportsTest, ShortFormDumpIsThirtyTwoLines)
{
    WaveformHeader h = distinctHeader();
    std::string text = dump(h, false);
    EXPECT_EQ(expectedDump(h, false), text);
    EXPECT_EQ(32u, lineCount(text));
    // Spot checks of the spelling, apart from the expected-text builder.
    EXPECT_EQ(0u, text.find("vertPos = 1.25\nhorzPos = 0.496\n"));
    // The second vertPos line is pinned between its neighbours, with the value from vertPosDiv.
    EXPECT_NE(std::string::npos, text.find("\nvertOffset = 0.75\nvertPos = -1.5\nvertGain = 0.1\n"));
    EXPECT_NE(std::string::npos, text.find("\nrecordLength = 4000000000\ntrigPos = -7\n"));
    // In the short form cHeaderIndex follows standard directly, with no acquisition lines between
    // them.
    EXPECT_NE(std::string::npos, text.find("\nstandard = 936\ncHeaderIndex = 1\n"));
    // All bits set must print as -1. Read as an unsigned 16-bit number it would be 65535.
    EXPECT_NE(std::string::npos, text.find("\nacqModeAndDigInfo = -1\nrealPointOffset = -32768\n"));
    EXPECT_EQ(std::string::npos, text.find("acqLength"));
}

TEST_F(ReportsTest, ExtendedFormDumpIsThirtyNineLines)
{
    WaveformHeader h = distinctHeader();
    std::string text = dump(h, true);
    EXPECT_EQ(expectedDump(h, true), text);
    EXPECT_EQ(39u, lineCount(text));
    // Spells out the whole inserted block with the line on either side, so its place and order are
    // checked without relying on expectedDump.
    EXPECT_NE(std::string::npos,
              text.find("\nstandard = 936\nacqLength = 3000000001\nacqZoom = 4\nacqTrigPos = 0.3337\n"
                        "recordStartInAcq = 12.5\nacqTrigPosRelRecLen = 0.9\nacqCharge = 31\nacqState = -2\n"
                        "cHeaderIndex = 1\n"));
}

TEST_F(ReportsTest, DumpOfTheZeroRecord)
{
    // The empty braces set every field to zero. Such a header must still give the full set of
    // lines.
    WaveformHeader h{};
    std::string text = dump(h, false);
    EXPECT_EQ(expectedDump(h, false), text);
    EXPECT_EQ(0u, text.find("vertPos = 0\nhorzPos = 0\n"));
}

TEST_F(ReportsTest, DumpGoesToTheStreamGiven)
{
    const WaveformHeader h = distinctHeader();
    for (bool extended : {false, true}) {
        SCOPED_TRACE(extended ? "extended form" : "short form");
        std::FILE* f = tempStream();
        ASSERT_NE(nullptr, f);
        // Only stdout is captured here, to prove that nothing leaks to it when another stream is
        // passed. The dump itself is read back from that stream before it is closed.
        testing::internal::CaptureStdout();
        showHeaderInfo(f, h, extended);
        std::string out = testing::internal::GetCapturedStdout();
        std::string text = readBack(f);
        std::fclose(f);
        EXPECT_EQ("", out);
        EXPECT_EQ(expectedDump(h, extended), text);
    }
}

TEST_F(ReportsTest, SummaryLine)
{
    // The acquisition length in this header is 3000000001, so the 500 in the expected line can
    // only come from the record length when extended is 0.
    conversion->header = distinctHeader();
    conversion->extended = 0;
    conversion->header.recordLength = 500;
    EXPECT_EQ("Ch1, DC coupling, 100mVolts/div, 10ms/div, 500 points, Sample mode\n", summary(*conversion));
    // The count is printed unsigned.
    conversion->header.recordLength = 4000000000u;
    EXPECT_EQ("Ch1, DC coupling, 100mVolts/div, 10ms/div, 4000000000 points, Sample mode\n", summary(*conversion));
}

TEST_F(ReportsTest, SummaryCountsAcquisitionPointsInExtendedForm)
{
    // The reverse of the test above: with extended set, the 2000 must come from acqLength and not
    // from the 500 in recordLength.
    conversion->header = distinctHeader();
    conversion->extended = 1;
    conversion->header.recordLength = 500;
    conversion->header.acqLength = 2000;
    conversion->header.sourceWfm = 110;
    conversion->header.vertCpl = 566;
    conversion->header.vertGain = 2.0;
    // At 50 points per division, 0.1 s per point is 5 s. The prefix is empty for both 5 and 2,
    // which leaves the space before "s" and "Volts".
    conversion->header.horzScalePerPoint = 0.1;
    conversion->header.acqMode = 4;
    EXPECT_EQ("Ch4, AC coupling, 2 Volts/div, 5 s/div, 2000 points, Average mode\n", summary(*conversion));
}

TEST_F(ReportsTest, SummaryOfUnknownCodes)
{
    // Five codes that have no name. Each prints as Unknown in its own place, while the numbers and
    // prefixes around them are worked out as usual.
    conversion->header = distinctHeader();
    conversion->header.recordLength = 3;
    conversion->header.sourceWfm = -1;
    conversion->header.vertCpl = 567;
    conversion->header.vertUnit = 12345;
    conversion->header.horzUnit = -1;
    conversion->header.acqMode = 1;
    EXPECT_EQ("Unknown, Unknown, 100mUnknown/div, 10mUnknown/div, 3 points, Unknown mode\n", summary(*conversion));
}

TEST_F(ReportsTest, DebugMessagesOnlyInDebugMode)
{
    // With debug off the call must be silent on both streams, not merely move its output to the
    // other one.
    settings.debug = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    conversion->debugMsg("Skipping Symbol %s\n", "FOO");
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ("", testing::internal::GetCapturedStdout());

    settings.debug = 1;
    // The captures are started anew because fetching the text above ended them. Both messages fall
    // in one capture, which shows that they follow each other with only their own newlines.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    conversion->debugMsg("Skipping Symbol %s\n", "FOO");
    // A string and a negative integer together check that arguments of different types reach the
    // printf-style format intact.
    conversion->debugMsg("Parse Error at %s %d\n", "ENCDG", -3);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ("Skipping Symbol FOO\nParse Error at ENCDG -3\n", testing::internal::GetCapturedStdout());
}

}  // namespace
