// SPDX-License-Identifier: Apache-2.0
// The per-sample writer: each of its four forms written to a temporary file
// and read back, and the error-indicator check after every sample.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/settings.h"
#include "header/waveform_header.h"
#include "support/harness.h"
#include "support/streams.h"
#include "writers/sample_writer.h"

namespace {

// One call of the writer: the position in the record, which sets the time and the ASCII separator,
// and the word exactly as the caller hands it over, possibly with its bytes already exchanged.
struct Sample {
    std::uint32_t index;
    std::int16_t word;
};

// Lets the tables give words as bit patterns. The value is first cut to 16 bits and then read as
// signed, so 0xFFFE becomes -2 and 0x8000 becomes -32768.
std::int16_t word16(unsigned bits)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
}

// A spreadsheet line with the writer's formats, from values the test forms.
std::string sheetLine(double time, double value)
{
    char line[128];
    // The time has nine decimals in exponent form, the value up to nine significant digits without
    // trailing zeros. The line ends in CR LF.
    std::snprintf(line, sizeof line, "%1.9le,%0.9lg\r\n", time, value);
    return line;
}

class SampleWriterTest : public StateTest {
protected:
    // Writes the samples to a fresh temporary file and returns its bytes.
    std::string writeSamples(const std::vector<Sample>& samples) const
    {
        std::FILE* f = tempStream();
        // Each sample's result is checked, and all of them go to one stream, so the text returned
        // shows what the writer puts between samples.
        for (const Sample& s : samples)
            EXPECT_TRUE(writeSampleWord(settings, conversion->header, conversion->extended, s.index, s.word, f));
        // Output may still be waiting in the stream's buffer. Flushing first lets a late write
        // failure reach the indicator before it is tested.
        std::fflush(f);
        EXPECT_FALSE(std::ferror(f));
        std::string text = readBack(f);
        std::fclose(f);
        return text;
    }

    // Writes a single sample to a file of its own. The index need not be 0, so a test can look at
    // a sample from the middle of a record.
    std::string writeOne(std::uint32_t index, std::int16_t word) const { return writeSamples({{index, word}}); }

    // mathCad is cleared as well as spreadSheet set, because the Mathcad form is the one with both
    // flags on. The Mathcad test calls this and then turns mathCad back on.
    void useSpreadsheet()
    {
        settings.spreadSheet = 1;
        settings.mathCad = 0;
        settings.swap = 0;
    }
};

// ---------------------------------------------------------------- spreadsheet

TEST_F(SampleWriterTest, SpreadsheetShortFormTimesAndValues)
{
    useSpreadsheet();
    conversion->header.recordLength = 500;
    conversion->header.trigPos = 50;
    conversion->header.horzScalePerPoint = 0.0002;
    conversion->header.vertGain = 0.1;
    // The trigger point is 500 x 50 / 100 = 250, so index 0 lies at -250 x 0.0002 = -0.05 s. The
    // word 6400 is 25 x 256, exactly one division, and so gives the gain itself, 0.1.
    EXPECT_EQ("-5.000000000e-02,0.1\r\n", writeOne(0, 6400));
    // The trigger point itself: exactly zero.
    EXPECT_EQ("0.000000000e+00,0.1\r\n", writeOne(250, 6400));
    // One point before the end of the record: (499 - 250) x 0.0002 = 0.0498 s.
    EXPECT_EQ("4.980000000e-02,-0.1\r\n", writeOne(499, -6400));
    // Lines follow one another with nothing between them.
    EXPECT_EQ("-5.000000000e-02,0\r\n-4.980000000e-02,1.5625e-05\r\n", writeSamples({{0, 0}, {1, 1}}));
}

TEST_F(SampleWriterTest, SpreadsheetValueUsesGainOffsetAndPosition)
{
    useSpreadsheet();
    // A record length of zero puts the trigger at point 0, so index 0 has time zero and only the
    // value changes from word to word.
    conversion->header.recordLength = 0;
    conversion->header.horzScalePerPoint = 1.0;
    conversion->header.vertGain = 0.2;
    conversion->header.vertOffset = 0.5;
    conversion->header.vertPosDiv = 1.5;
    const std::int16_t words[] = {0, 6400, -32768, 32767, -12345};
    for (std::int16_t word : words) {
        SCOPED_TRACE(word);
        // The position is given in divisions and is turned into volts by the gain before being
        // subtracted. For 6400 this is 0.2 + 0.5 - 0.3 = 0.4.
        double value = 0.2 / 25.0 / 256.0 * word + 0.5 - 0.2 * 1.5;
        EXPECT_EQ(sheetLine(0.0, value), writeOne(0, word));
    }
}

TEST_F(SampleWriterTest, SpreadsheetValueTakesTheWordAsReceived)
{
    useSpreadsheet();
    conversion->header.horzScalePerPoint = 1.0;
    conversion->header.vertGain = 0.1;
    settings.swap = 0;
    // 0x1900 is 6400, which gives 0.1. If this form exchanged the bytes when swap is on, the word
    // would become 0x0019, or 25, and the two texts would differ.
    std::string unswapped = writeOne(0, 0x1900);
    settings.swap = 1;
    EXPECT_EQ(unswapped, writeOne(0, 0x1900));
    EXPECT_EQ(sheetLine(0.0, 0.1 / 25.0 / 256.0 * 0x1900), unswapped);
}

TEST_F(SampleWriterTest, SpreadsheetShortFormTrigger)
{
    useSpreadsheet();
    conversion->header.vertGain = 0.1;
    struct Case {
        const char* what;
        std::uint32_t recordLength;
        std::int16_t trigPos;
        double scale;
        double offset;
        std::uint32_t index;
        const char* time;
    };
    // The time is (index - trigger point) x scale + offset. It is then set to zero if it lies
    // strictly within a tenth of a point of zero. With a scale of 0.0002 that limit is 0.00002, so
    // an offset of 0.00001 vanishes at the trigger but stays in the 0.00021 one point later.
    const Case cases[] = {
        // recordLength x trigPos is formed first, then divided: no whole point.
        {"fractional trigger point", 15, 33, 1.0, 0.0, 0, "-4.950000000e+00"},
        // A negative trigger position puts the trigger before the record.
        {"negative trigPos", 500, -10, 1.0, 0.0, 0, "5.000000000e+01"},
        {"negative trigPos later index", 150, -1, 2.0, 0.0, 3, "9.000000000e+00"},
        // 100 x 7 / 100 is exactly 7; 7 / 100 x 100 would be just above it and
        // the time just below the tenth of a point, then snapped.
        {"product before division", 100, 7, 1.0, 0.1, 7, "1.000000000e-01"},
        // The offset is added to every time.
        {"offset added", 10, 0, 0.5, 2.0, 4, "4.000000000e+00"},
        {"snap: just under a tenth of a point", 0, 0, 1.0, 0.0999, 0, "0.000000000e+00"},
        {"snap: minus just under a tenth", 0, 0, 1.0, -0.0999, 0, "0.000000000e+00"},
        {"strict: exactly a tenth stays", 0, 0, 1.0, 0.1, 0, "1.000000000e-01"},
        {"strict: minus exactly a tenth stays", 0, 0, 1.0, -0.1, 0, "-1.000000000e-01"},
        {"snap: tiny offset at the trigger", 500, 50, 0.0002, 0.00001, 250, "0.000000000e+00"},
        {"no snap one point away", 500, 50, 0.0002, 0.00001, 251, "2.100000000e-04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        conversion->header.recordLength = c.recordLength;
        conversion->header.trigPos = c.trigPos;
        conversion->header.horzScalePerPoint = c.scale;
        conversion->header.horzOffset = c.offset;
        // The word and the gain stay the same in every row, so the value is always 0.1 and only
        // the time can make a row fail.
        EXPECT_EQ(std::string(c.time) + ",0.1\r\n", writeOne(c.index, 6400));
    }
}

TEST_F(SampleWriterTest, SpreadsheetExtendedFormNoOffsetNoSnapping)
{
    useSpreadsheet();
    conversion->extended = 1;
    conversion->header.vertGain = 0.1;
    conversion->header.horzScalePerPoint = 1.0;
    conversion->header.horzOffset = 5.0;      // ignored in this form
    conversion->header.recordLength = 1000;   // so is the short form's trigger
    conversion->header.trigPos = 50;
    // The trigger point is now 100 x 0.25 = 25, so index 0 is at -25 s. Adding the offset would
    // give -20, and the short form's trigger would give -500 before any offset.
    conversion->header.acqLength = 100;
    conversion->header.acqTrigPos = 0.25;
    EXPECT_EQ("-2.500000000e+01,0.1\r\n", writeOne(0, 6400));
    EXPECT_EQ("0.000000000e+00,0.1\r\n", writeOne(25, 6400));
    // A time of a thousandth of a point is printed, not snapped to zero.
    conversion->header.acqLength = 10;
    conversion->header.acqTrigPos = 0.0001;
    EXPECT_EQ(sheetLine((0 - 10 * 0.0001) * 1.0, 0.1), writeOne(0, 6400));
    // The same result as a literal, so the check does not rest on sheetLine alone.
    EXPECT_EQ("-1.000000000e-03,0.1\r\n", writeOne(0, 6400));
}

TEST_F(SampleWriterTest, MathcadWritesTheValueAloneWithSevenDigits)
{
    useSpreadsheet();
    settings.mathCad = 1;
    conversion->header.vertGain = 0.1;
    conversion->header.horzScalePerPoint = 1.0;
    // These time settings and the index of 3 must leave no trace, because the line holds the value
    // alone.
    conversion->header.recordLength = 10;
    conversion->header.trigPos = 50;
    conversion->header.horzOffset = 3.0;
    char expected[64];
    std::snprintf(expected, sizeof expected, "%1.7lg\r\n", 0.1 / 25.0 / 256.0 * -12345);
    EXPECT_EQ(expected, writeOne(3, -12345));
    // -12345 x 1.5625e-05 is -0.192890625, which seven significant digits cut to -0.1928906. The
    // literal stands beside the formatted text as a separate check.
    EXPECT_EQ("-0.1928906\r\n", writeOne(3, -12345));
    EXPECT_EQ("0.1\r\n1.5625e-05\r\n0\r\n", writeSamples({{0, 6400}, {1, 1}, {2, 0}}));
    // The extended form changes how time is worked out, and no time is written here, so the value
    // is the same.
    conversion->extended = 1;
    EXPECT_EQ("0.1\r\n", writeOne(0, 6400));
}

// ---------------------------------------------------------------- binary

TEST_F(SampleWriterTest, BinaryWordAndByte)
{
    settings.bin = 1;
    struct Case {
        int eight;
        int swap;
        unsigned word;  // as the caller hands it over
        // A std::string built with an explicit length, because some expected outputs hold a zero
        // byte, where a plain C string would end.
        std::string bytes;
    };
    // v = 0x1234 reaches the writer as 0x3412 with swap on.
    const Case cases[] = {
        {0, 1, 0x3412, std::string("\x34\x12", 2)},
        {0, 0, 0x1234, std::string("\x12\x34", 2)},
        {1, 1, 0x3412, std::string("\x12", 1)},
        {1, 0, 0x1234, std::string("\x12", 1)},
        {0, 0, 0x00FF, std::string("\x00\xFF", 2)},
        {0, 1, 0xFF00, std::string("\xFF\x00", 2)},
        {1, 0, 0x9C00, std::string("\x9C", 1)},
        {1, 1, 0x009C, std::string("\x9C", 1)},
        {1, 0, 0x0000, std::string("\x00", 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "eight " << c.eight << " swap " << c.swap << " word " << c.word);
        settings.eight = c.eight;
        settings.swap = c.swap;
        // A 16-bit sample goes out high byte first from the word as received: with swap on, 0x3412
        // gives 34 12, which is 0x1234 in the reversed order. An 8-bit sample is one byte, the
        // high byte with swap off and the low byte with swap on, so 0x1234 and 0x3412 both give
        // 12.
        EXPECT_EQ(c.bytes, writeOne(0, word16(c.word)));
        // No separator between samples, whatever the index.
        EXPECT_EQ(c.bytes + c.bytes, writeSamples({{0, word16(c.word)}, {1, word16(c.word)}}));
    }
}

TEST_F(SampleWriterTest, BinaryEightBitIgnoresByteOrder)
{
    settings.bin = 1;
    settings.eight = 1;
    const unsigned values[] = {0x0000, 0x7F00, 0x8000, 0xFF00, 0x1200};
    std::vector<Sample> plain;
    std::vector<Sample> swapped;
    std::string expected;
    for (std::uint32_t i = 0; i < 5; ++i) {
        plain.push_back({i, word16(values[i])});
        // Exchanges the two bytes, as the caller does when swap is on: 0x1200 becomes 0x0012.
        swapped.push_back({i, word16(((values[i] & 0xFF) << 8) | (values[i] >> 8))});
        // Whatever the order of arrival, the byte that must come out is the high byte of the
        // original value.
        expected += static_cast<char>(values[i] >> 8);
    }
    settings.swap = 0;
    EXPECT_EQ(expected, writeSamples(plain));
    settings.swap = 1;
    EXPECT_EQ(expected, writeSamples(swapped));
}

// ---------------------------------------------------------------- ASCII

TEST_F(SampleWriterTest, AsciiListSeparators)
{
    settings.bin = 0;
    settings.eight = 0;
    settings.swap = 0;
    // The comma goes before each sample but the first, so no separator is left at the end of the
    // list.
    EXPECT_EQ("12,-3,40", writeSamples({{0, 12}, {1, -3}, {2, 40}}));
    // The separator comes from the index alone.
    EXPECT_EQ("7", writeOne(0, 7));
    // The writer keeps no memory of earlier calls. Index 5 gets a comma even as the first thing in
    // the file, while two samples with index 0 run together as "77".
    EXPECT_EQ(",7", writeOne(5, 7));
    EXPECT_EQ("77", writeSamples({{0, 7}, {0, 7}}));
}

TEST_F(SampleWriterTest, AsciiValueOfEitherWidthInEitherByteOrder)
{
    settings.bin = 0;
    struct Case {
        int eight;
        unsigned v;
        const char* text;
    };
    // For 8-bit output the low byte is dropped and not rounded in, so 0x00FF gives 0. The high
    // byte is signed: 0x9C is 156, which reads as 156 - 256 = -100.
    const Case cases[] = {
        // 16-bit: the whole word, signed.
        {0, 0xFFFE, "-2"}, {0, 0x7FFF, "32767"}, {0, 0x8000, "-32768"}, {0, 0x1234, "4660"}, {0, 0, "0"},
        // 8-bit: the high byte, signed.
        {1, 0xFF00, "-1"}, {1, 0x7F00, "127"}, {1, 0x8000, "-128"}, {1, 0x0C00, "12"},
        {1, 0x0000, "0"}, {1, 0x00FF, "0"}, {1, 0x9C00, "-100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.eight ? "8-bit " : "16-bit ") << c.text);
        settings.eight = c.eight;
        settings.swap = 0;
        EXPECT_EQ(c.text, writeOne(0, word16(c.v)));
        settings.swap = 1;
        // The same value with its bytes exchanged must give the same text, so the writer has to
        // restore the order before it prints the number.
        EXPECT_EQ(c.text, writeOne(0, word16(((c.v & 0xFF) << 8) | (c.v >> 8))));
    }
}

// ---------------------------------------------------------------- write errors

TEST_F(SampleWriterTest, SetErrorIndicatorFailsInEveryForm)
{
    struct Case {
        const char* what;
        int spreadSheet;
        int mathCad;
        int bin;
        int eight;
        std::uint32_t index;
    };
    // Each form is tried on its own. The last row uses a later index so that the form with a comma
    // before the number is covered too.
    const Case cases[] = {
        {"spreadsheet", 1, 0, 1, 1, 0}, {"mathcad", 1, 1, 1, 1, 0}, {"binary 8-bit", 0, 0, 1, 1, 0},
        {"binary 16-bit", 0, 0, 1, 0, 0}, {"ascii first", 0, 0, 0, 1, 0}, {"ascii later", 0, 0, 0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.spreadSheet = c.spreadSheet;
        settings.mathCad = c.mathCad;
        settings.bin = c.bin;
        settings.eight = c.eight;
        std::FILE* f = failedStream();
        // A precondition and not a result: the case means something only if the indicator is
        // already set before the writer is called.
        ASSERT_TRUE(std::ferror(f));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(writeSampleWord(settings, conversion->header, false, c.index, 100, f));
        EXPECT_EQ("", testing::internal::GetCapturedStderr());  // the caller says what failed
        std::fclose(f);
    }
}

TEST_F(SampleWriterTest, WriteToReadOnlyStreamFails)
{
    // The file has to exist before it can be opened for reading. Unlike the test above, this
    // stream starts without an error, so the failure arises in the writer's own output.
    TempDir dir;
    writeFileText(dir.file("in"), "abc");
    std::FILE* f = std::fopen(dir.file("in").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    settings.bin = 0;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writeSampleWord(settings, conversion->header, false, 0, -5, f));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    std::fclose(f);
}

TEST_F(SampleWriterTest, SoundStreamPrintsNothing)
{
    testing::internal::CaptureStderr();
    // With the settings the fixture starts from, the sample is a single zero byte. The length is
    // given because the byte would otherwise end the string.
    EXPECT_EQ(std::string("\x00", 1), writeOne(0, 0x0000));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

}  // namespace
