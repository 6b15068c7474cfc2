// SPDX-License-Identifier: Apache-2.0
// ISF files converted by the built program: into binary waveform files (and
// back through the binary waveform reader), spreadsheet, Mathcad, raw and
// ASCII files; the refusals, parse errors, short and long sample blocks,
// record lengths the outputs cannot count, failed writes, and runs of
// several files that each convert as they would alone. Every expected file
// is built here from the samples and the preamble values.
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

using Samples = std::vector<std::uint16_t>;

// The three sample layouts the tests feed in: one byte, or two bytes with the least or the most
// significant byte first. Byte order means nothing for one byte, so twoBytes() and the comparison
// with wordLsb are enough to describe a layout to the builders.
enum class Format { byte, wordLsb, wordMsb };

const char* formatName(Format f)
{
    return f == Format::byte ? "8-bit" : f == Format::wordLsb ? "16-bit LSB" : "16-bit MSB";
}

bool twoBytes(Format f)
{
    return f != Format::byte;
}

// An ISF file of the generator's preamble; samples are bytes (low 8 bits) or
// words.
Bytes isfFile(Format f, const Samples& samples)
{
    // The preamble's point count is taken from the samples, so NR_PT and the curve block agree
    // here. Tests that need them to disagree cut, extend or edit the result, or build the file
    // from their own preamble.
    auto n = static_cast<std::uint32_t>(samples.size());
    return buildIsf(isfPreamble(n, twoBytes(f), f == Format::wordLsb), samples, twoBytes(f), f == Format::wordLsb);
}

// The sample's own signed 16-bit value: a byte in the high half.
std::uint16_t valueOf(Format f, std::uint16_t sample)
{
    // A byte is masked before the shift because someSamples() yields 16-bit patterns of which only
    // the low 8 bits reach a one-byte file: 0x1234 is stored as 0x34 and stands for 0x3400. A word
    // passes unchanged.
    return twoBytes(f) ? sample : static_cast<std::uint16_t>((sample & 0xFF) << 8);
}

// The record that the generator's preamble describes, in host order: the
// example capture, with the values read from the preamble's own numbers.
WaveformHeader expectedRecord(std::uint32_t n, bool words)
{
    WaveformHeader h = exampleHeader(n);
    // The numbers go through atof on the preamble's own text, and the gain is multiplied out
    // instead of written as 0.1, so that the doubles carry the same rounding as values read from
    // the file.
    h.horzScalePerPoint = std::atof("2.0E-4");
    h.duration = static_cast<double>(n) * h.horzScalePerPoint;
    // Gain is per division. A division is 25 steps of a one-byte sample or 25 * 256 = 6400 steps
    // of a word, so 4.0E-3 * 25 and 1.5625E-5 * 6400 both come to 0.1.
    h.vertGain = words ? std::atof("1.5625E-5") * 6400 : std::atof("4.0E-3") * 25;
    // The trigger is a whole percentage, cut down and not rounded: 401 points put it at point 200,
    // and 20000 / 401 gives 49. Zero points would divide by zero, so they get 0. The 64-bit
    // product keeps large counts from wrapping.
    h.trigPos = n == 0 ? 0 : static_cast<std::int16_t>(static_cast<std::uint64_t>(n / 2) * 100 / n);
    return h;
}

// Most significant byte first, the order of the sizes, samples and checksum in the waveform file,
// whatever the byte order of the ISF input was.
void putWord(Bytes& bytes, std::uint16_t w)
{
    bytes.push_back(static_cast<unsigned char>(w >> 8));
    bytes.push_back(static_cast<unsigned char>(w & 0xFF));
}

// The short-form binary waveform file of a record and its values; without
// `complete` it stops after the samples.
Bytes expectedWfm(const WaveformHeader& h, const Samples& values, bool colon, bool complete = true)
{
    // The count covers the bytes after itself: 4 zeros, the 4-byte span, the packed header, 32
    // zeros, the samples, 32 zeros and the 2-byte checksum. One digit before it tells how many
    // digits it has, so 400 points give "3998" and 401 give "41000".
    std::string count = std::to_string(2ULL * h.recordLength + 198);
    Bytes file = textBytes(std::string(colon ? ":" : "") + "LLWFM #" + std::to_string(count.size()) + count);
    file.insert(file.end(), 4, 0);
    // The span is 10 less than the count above, because it leaves out the 4 zero bytes, its own 4
    // bytes and the 2 bytes of checksum. It is written as a 32-bit number in two halves, high half
    // first.
    std::uint32_t span = 2 * h.recordLength + 188;
    putWord(file, static_cast<std::uint16_t>(span >> 16));
    putWord(file, static_cast<std::uint16_t>(span & 0xFFFF));
    Bytes image = packImage(h, false);
    file.insert(file.end(), image.begin(), image.end());
    file.insert(file.end(), 32, 0);
    // The checksum is the sum of the big-endian words of the header image and the samples, kept to
    // 16 bits. The two zero blocks would add nothing, so they are not summed. The unsigned sum may
    // wrap without changing its low 16 bits.
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < image.size(); i += 2)
        sum += image[i] * 256u + image[i + 1];
    for (std::uint16_t v : values) {
        putWord(file, v);
        sum += v;
    }
    // A conversion that runs out of samples leaves no closing zeros and no checksum, yet the
    // counts at the front still state the full record length. Callers therefore pass the full
    // header with a shortened list of values.
    if (complete) {
        file.insert(file.end(), 32, 0);
        putWord(file, static_cast<std::uint16_t>(sum & 0xFFFF));
    }
    return file;
}

// For one short number per call. Text beyond 63 characters would be cut by snprintf, which the %g
// forms used here never reach.
std::string printed(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The debug dump of a short-form record.
std::string dumpOf(const WaveformHeader& h)
{
    // The name vertPos appears twice in the dump: the first is h.vertPos and the second, after
    // vertOffset, is h.vertPosDiv. The order of the arguments must follow the format string
    // exactly, and the record length is cast because %lu expects an unsigned long.
    char text[2048];
    std::snprintf(text, sizeof text,
                  "vertPos = %g\nhorzPos = %g\nvertZoom = %g\nhorzZoom = %g\nacqMode = %d\nminMaxFormat = %d\n"
                  "duration = %g\nvertCpl = %d\nhorzUnit = %d\nhorzScalePerPoint = %g\nhorzOffset = %g\n"
                  "vertUnit = %d\nvertOffset = %g\nvertPos = %g\nvertGain = %g\nrecordLength = %lu\n"
                  "trigPos = %d\ninvertState = %d\nsampleDensity = %d\nburstSegmentLength = %d\nsourceWfm = %d\n"
                  "videoTrigLineNumber = %d\nfield = %d\nframeSize = %d\nlineWidth = %g\nstandard = %d\n"
                  "cHeaderIndex = %d\ninterpType = %d\nttOffset = %d\nacqModeAndDigInfo = %d\n"
                  "realPointOffset = %d\nrealPointSpacing = %d\n",
                  h.vertPos, h.horzPos, h.vertZoom, h.horzZoom, h.acqMode, h.minMaxFormat, h.duration, h.vertCpl,
                  h.horzUnit, h.horzScalePerPoint, h.horzOffset, h.vertUnit, h.vertOffset, h.vertPosDiv, h.vertGain,
                  static_cast<unsigned long>(h.recordLength), h.trigPos, h.invertState, h.sampleDensity,
                  h.burstSegmentLength, h.sourceWfm, h.videoTrigLineNumber, h.field, h.frameSize, h.lineWidth,
                  h.standard, h.cHeaderIndex, h.interpType, h.ttOffset, h.acqModeAndDigInfo, h.realPointOffset,
                  h.realPointSpacing);
    return text;
}

// Samples that reach both ends of the range and both byte halves.
Samples someSamples(std::size_t n)
{
    // Ten values that include 0x7FFF, 0x8000 and 0x0000. Each further group of ten adds 0x0101, so
    // both halves of a word change: sample 10 is 0x1234 + 0x0101 = 0x1335. The cast lets long runs
    // wrap around 16 bits.
    const std::uint16_t pattern[] = {0x1234, 0x7F00, 0xFF7F, 0x8001, 0x0080, 0xFFFE, 0x7FFF, 0x00FF, 0x8000, 0x0000};
    Samples s;
    for (std::size_t i = 0; i < n; ++i)
        s.push_back(static_cast<std::uint16_t>(pattern[i % 10] + 0x0101 * (i / 10)));
    return s;
}

// Turns file samples into the 16-bit values the outputs are built from. Expected files take these
// values, while isfFile() takes the raw samples; passing raw one-byte samples to an expected file
// would put them in the wrong half of the word.
Samples valuesOf(Format f, const Samples& samples)
{
    Samples v;
    for (std::uint16_t s : samples)
        v.push_back(valueOf(f, s));
    return v;
}

// Spreadsheet and Mathcad values of a sample word.
double valueOfWord(const WaveformHeader& h, std::int16_t w)
{
    // 25 divisions of 256 make 6400 steps per division, so at a gain of 0.1 the word 6400 is 0.1
    // above the base. The position is given in divisions and is scaled by the gain before it is
    // subtracted.
    return h.vertGain / 25.0 / 256.0 * w + h.vertOffset - h.vertGain * h.vertPosDiv;
}

std::string spreadsheetOf(const WaveformHeader& h, const Samples& values)
{
    std::string text;
    // The trigger percentage turned back into a sample index, which may be fractional: 12 % of
    // 1000 points is sample 120, and 49 % of 401 points is 196.49.
    double trigger = static_cast<double>(h.recordLength) * h.trigPos / 100.0;
    for (std::size_t j = 0; j < values.size(); ++j) {
        double t = (static_cast<double>(j) - trigger) * h.horzScalePerPoint + h.horzOffset;
        // Rounding can leave a tiny remainder, such as when (117 - 120) * 0.001 + 0.003 does not
        // cancel exactly. Times under a tenth of a point are set to zero so that the line prints a
        // plain 0. The comparison is strict, so with a zero interval the time stays as computed.
        if (0.1 * h.horzScalePerPoint > std::abs(t))
            t = 0.0;
        char line[128];
        std::snprintf(line, sizeof line, "%1.9e,%0.9g\r\n", t, valueOfWord(h, static_cast<std::int16_t>(values[j])));
        text += line;
    }
    return text;
}

std::string mathcadOf(const WaveformHeader& h, const Samples& values)
{
    // Four header lines come before the samples: the point count, the time per point, the trigger
    // as a sample index and ttOffset as a fraction of 32768. %g keeps six significant digits, so
    // larger counts would be rounded or shown with an exponent.
    std::string text = printed("%g\r\n", h.recordLength) + printed("%g\r\n", h.horzScalePerPoint) +
                       printed("%g\r\n", h.trigPos / 100.0 * h.recordLength) +
                       printed("%g\r\n", h.ttOffset / 32768.0);
    for (std::uint16_t v : values)
        text += printed("%1.7g\r\n", valueOfWord(h, static_cast<std::int16_t>(v)));
    return text;
}

std::string asciiOf(const Samples& values, bool eight)
{
    std::string text;
    for (std::size_t j = 0; j < values.size(); ++j) {
        if (j != 0)
            text += ',';
        // The one-byte form keeps the signed high half and drops the low one: 0xFF7F becomes -1,
        // while the two-byte form gives -129. Commas stand only between numbers, so no values give
        // empty text.
        int number = eight ? static_cast<std::int8_t>(values[j] >> 8) : static_cast<std::int16_t>(values[j]);
        text += std::to_string(number);
    }
    return text;
}

// The ISF preamble the program writes for the generator's record.
std::string writtenPreamble(std::uint32_t n, bool eight)
{
    // `eight` describes the output, not the input: a 16-bit capture written with one-byte samples
    // also gets BYT_NR 1 and the larger YMULT. The step is the gain of 0.1 divided by 25 or by
    // 6400. Callers pass 8 points, where a 50 % trigger is point 4.
    return std::string(eight ? ":WFMPRE:BYT_NR 1;BIT_NR 8;" : ":WFMPRE:BYT_NR 2;BIT_NR 16;") +
           "ENCDG ASC;BN_FMT RI;BYT_OR LSB;CH1:WFID \"Ch1, DC coupling, 100mVolts/div, 10ms/div, " +
           std::to_string(n) + " points, Sample mode\";NR_PT " + std::to_string(n) +
           ";PT_FMT Y;XUNIT \"s\";XINCR 0.0002;PT_OFF " + std::to_string(n / 2) + ";YUNIT \"Volts\";" +
           (eight ? "YMULT 0.004;" : "YMULT 1.5625e-05;") + "YOFF 0;YZERO 0;";
}

// Takes a copy, so a braced list can be passed directly. It is used where the output name varies
// with the case and its place among the inputs is not fixed; the result is compared with listDir()
// element by element.
std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(IsfToWfm, WritesTheShortFormByteForByte)
{
    // 400 and 401 points lie on either side of the step from a three-digit to a four-digit count
    // (998 and 1000). One point gives a trigger of 0 %, and zero points leave only the fixed parts
    // of the file.
    for (std::uint32_t n : {0u, 1u, 400u, 401u, 500u}) {
        for (Format f : {Format::byte, Format::wordLsb, Format::wordMsb}) {
            for (bool colon : {false, true}) {
                SCOPED_TRACE(testing::Message() << n << " points, " << formatName(f) << (colon ? ", -x" : ", -w"));
                TempDir dir;
                Samples samples = someSamples(n);
                writeFileBytes(dir.file("cap.isf"), isfFile(f, samples));
                RunResult run = runProgram(dir.path(), {colon ? "-x" : "-w", "cap.isf"});
                // The expected result reads exit status, standard output, standard error. The
                // "Creating2" line belongs to standard error, which leaves standard output empty
                // unless -~ asks for the dump.
                expectRun(run, {0, "", "Creating2 cap.wfm\n"});
                EXPECT_EQ((std::vector<std::string>{"cap.isf", "cap.wfm"}), listDir(dir.path()));
                Bytes expected = expectedWfm(expectedRecord(n, twoBytes(f)), valuesOf(f, samples), colon);
                Bytes written = readFileBytes(dir.file("cap.wfm"));
                EXPECT_EQ(asText(expected), asText(written));
                std::size_t digits = std::to_string(2 * n + 198).size();
                // The size is worked out apart from expectedWfm(): 8 characters for "LLWFM #" and
                // the digit that counts digits, then the count's own digits, then 198 fixed bytes
                // and two per point.
                EXPECT_EQ((colon ? 1u : 0u) + 206 + digits + 2 * n, written.size());
            }
        }
    }
}

// Checks the container against literal numbers, so that a mistake shared by the program and
// expectedWfm() would still show. For 401 points: 7 characters of "LLWFM #", 5 of "41000" and 1000
// bytes give 1012.
TEST(IsfToWfm, FileSizesOfTheContainerExamples)
{
    struct Case {
        std::uint32_t n;
        const char* count;
        std::size_t size;
    };
    const Case cases[] = {{0, "3198", 209}, {400, "3998", 1009}, {401, "41000", 1012}, {500, "41198", 1210}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        TempDir dir;
        writeFileBytes(dir.file("a.isf"), isfFile(Format::byte, Samples(c.n, 0x41)));
        expectRun(runProgram(dir.path(), {"-w", "a.isf"}), {0, "", "Creating2 a.wfm\n"});
        std::string written = readFileText(dir.file("a.wfm"));
        EXPECT_EQ(c.size, written.size());
        EXPECT_EQ("LLWFM #" + std::string(c.count), written.substr(0, 7 + std::strlen(c.count)));
        // The second run replaces a.wfm in the same directory, so the first file has to be read
        // before it. The two forms may differ only by the leading colon, which the count does not
        // include.
        expectRun(runProgram(dir.path(), {"-x", "a.isf"}), {0, "", "Creating2 a.wfm\n"});
        EXPECT_EQ(":" + written, readFileText(dir.file("a.wfm")));
    }
}

// A round trip: ISF to waveform file, then waveform file to raw samples. Both runs must dump the
// same record, so a field that is lost or rounded differently on the way through the file shows up
// as a changed line.
TEST(IsfToWfm, ReadsBackThroughTheBinaryWaveformReader)
{
    for (Format f : {Format::byte, Format::wordLsb, Format::wordMsb}) {
        for (bool colon : {false, true}) {
            SCOPED_TRACE(testing::Message() << formatName(f) << (colon ? ", -x" : ", -w"));
            TempDir dir;
            Samples samples = someSamples(500);
            Samples values = valuesOf(f, samples);
            WaveformHeader record = expectedRecord(500, twoBytes(f));
            writeFileBytes(dir.file("cap.isf"), isfFile(f, samples));

            // -~ sends the record dump to standard output, while the progress line stays on
            // standard error.
            RunResult toWfm = runProgram(dir.path(), {"-~", colon ? "-x" : "-w", "cap.isf"});
            expectRun(toWfm, {0, dumpOf(record), "Creating2 cap.wfm\n"});

            // The reader finds every field as written and no checksum fault.
            RunResult back = runProgram(dir.path(), {"-~", "-r", "-8-", "-s-", "cap.wfm"});
            // A waveform file given as input is announced with "Creating", an ISF file with
            // "Creating2". With -8- and -s- the raw output is two bytes per sample, most
            // significant first, which is the order putWord() produces below.
            expectRun(back, {0, dumpOf(record), "Creating cap.wav\n"});
            Bytes wav;
            for (std::uint16_t v : values)
                putWord(wav, v);
            EXPECT_EQ(asText(wav), asText(readFileBytes(dir.file("cap.wav"))));
        }
    }
}

TEST(IsfToWfm, TimeOffsetIsNotInTheFile)
{
    TempDir dir;
    Samples samples = someSamples(20);
    std::string plain = isfPreamble(20, false, false);
    std::string shifted = plain;
    // The 8 characters replaced are the whole of "XZERO 0;". If the preamble no longer held that
    // text, find() would return npos and replace() would throw, so the test cannot pass by
    // comparing two equal inputs.
    shifted.replace(shifted.find("XZERO 0;"), 8, "XZERO 3.5E-3;");
    writeFileBytes(dir.file("a.isf"), buildIsf(plain, samples, false, false));
    writeFileBytes(dir.file("b.isf"), buildIsf(shifted, samples, false, false));
    expectRun(runProgram(dir.path(), {"-w", "a.isf", "b.isf"}), {0, "", "Creating2 a.wfm\nCreating2 b.wfm\n"});
    EXPECT_EQ(readFileBytes(dir.file("a.wfm")), readFileBytes(dir.file("b.wfm")));
}

// Runs a table of option sets over the three input layouts. What is expected depends on the
// options and the sample values alone, so a one-byte capture written as words has a zero low half,
// and a word capture written as bytes loses its low half.
TEST(IsfConversion, WritesEveryOtherOutputForm)
{
    struct Case {
        std::vector<std::string> options;
        std::string output;
        std::function<std::string(const WaveformHeader&, const Samples&)> expected;
    };
    // The order matters only when both halves are written, which is why adding -s- to plain -r
    // changes nothing. With both halves the low one comes first, unless -s- turns that round.
    auto bytesOf = [](const Samples& values, bool high, bool low, bool lowFirst) {
        std::string text;
        for (std::uint16_t v : values) {
            char h = static_cast<char>(v >> 8), l = static_cast<char>(v & 0xFF);
            if (high && low)
                text += lowFirst ? std::string{l, h} : std::string{h, l};
            else
                text += h;
        }
        return text;
    };
    // -p- drops the preamble and keeps the CURVE header; -r drops both. The header's first digit
    // counts the digits of the length, so 8 samples give "#18" as bytes and "#216" as words. -b-
    // writes numbers as text, where byte order has no effect.
    const Case cases[] = {
        {{"-l"}, "cap.csv", spreadsheetOf},
        {{"-m"}, "cap.csv", mathcadOf},
        {{"-r"}, "cap.wav", [&](const WaveformHeader&, const Samples& v) { return bytesOf(v, true, false, false); }},
        {{"-r", "-s-"}, "cap.wav", [&](const WaveformHeader&, const Samples& v) { return bytesOf(v, true, false, false); }},
        {{"-r", "-8-"}, "cap.wav", [&](const WaveformHeader&, const Samples& v) { return bytesOf(v, true, true, true); }},
        {{"-r", "-8-", "-s-"}, "cap.wav",
         [&](const WaveformHeader&, const Samples& v) { return bytesOf(v, true, true, false); }},
        {{"-p-"}, "cap.wav",
         [&](const WaveformHeader&, const Samples& v) { return ":CURVE #18" + bytesOf(v, true, false, false); }},
        {{"-p-", "-8-"}, "cap.wav",
         [&](const WaveformHeader&, const Samples& v) { return ":CURVE #216" + bytesOf(v, true, true, true); }},
        {{"-b-"}, "cap.asc",
         [](const WaveformHeader&, const Samples& v) { return writtenPreamble(8, true) + ":CURVE " + asciiOf(v, true); }},
        {{"-b-", "-8-"}, "cap.asc",
         [](const WaveformHeader&, const Samples& v) { return writtenPreamble(8, false) + ":CURVE " + asciiOf(v, false); }},
        {{"-b-", "-p-"}, "cap.asc", [](const WaveformHeader&, const Samples& v) { return ":CURVE " + asciiOf(v, true); }},
        {{"-b-", "-r"}, "cap.asc", [](const WaveformHeader&, const Samples& v) { return asciiOf(v, true); }},
        {{"-b-", "-r", "-8-"}, "cap.asc", [](const WaveformHeader&, const Samples& v) { return asciiOf(v, false); }},
        {{"-b-", "-r", "-8-", "-s-"}, "cap.asc",
         [](const WaveformHeader&, const Samples& v) { return asciiOf(v, false); }},
    };
    // Eight samples, because the "#18" and "#216" headers and the written preambles in the table
    // are fixed for that count.
    Samples samples = someSamples(8);
    for (const Case& c : cases) {
        for (Format f : {Format::byte, Format::wordLsb, Format::wordMsb}) {
            std::string line;
            for (const std::string& o : c.options)
                line += o + " ";
            SCOPED_TRACE(testing::Message() << line << formatName(f));
            TempDir dir;
            writeFileBytes(dir.file("cap.isf"), isfFile(f, samples));
            std::vector<std::string> args = c.options;
            args.push_back("cap.isf");
            expectRun(runProgram(dir.path(), args), {0, "", "Creating2 " + c.output + "\n"});
            EXPECT_EQ(sorted({"cap.isf", c.output}), listDir(dir.path()));
            std::string expected = c.expected(expectedRecord(8, twoBytes(f)), valuesOf(f, samples));
            EXPECT_EQ(asText(textBytes(expected)), asText(readFileBytes(dir.file(c.output))));
        }
    }
}

TEST(IsfConversion, SpreadsheetTimesFollowTheTriggerAndTimeOffset)
{
    // PT_OFF 123 of 1000 points is a trigger at 12 %: sample 120. XZERO
    // shifts every time; a time within a tenth of a point of zero is zero.
    struct Case {
        const char* xzero;
        std::size_t zeroLine;
    };
    // Without an offset the zero time falls on the trigger, sample 120. An XZERO of 3.0E-3 at
    // 1.0E-3 per point moves it three points earlier, to sample 117.
    for (const Case& c : {Case{"0", 120}, Case{"3.0E-3", 117}}) {
        SCOPED_TRACE(c.xzero);
        std::string preamble = std::string(":WFMPRE:BYT_NR 1;BIT_NR 8;BYT_OR MSB;NR_PT 1000;XINCR 1.0E-3;PT_OFF 123;") +
                               "XZERO " + c.xzero + ";YMULT 4.0E-3;:CURVE #41000";
        Samples samples = someSamples(1000);
        TempDir dir;
        writeFileBytes(dir.file("t.isf"), buildIsf(preamble, samples, false, false));
        expectRun(runProgram(dir.path(), {"-l", "t.isf"}), {0, "", "Creating2 t.csv\n"});
        // The record starts out zeroed, and only the values that this preamble sets and
        // spreadsheetOf() uses are filled in. trigPos is the whole percentage 12, although PT_OFF
        // 123 is 12.3 %.
        WaveformHeader h{};
        h.recordLength = 1000;
        h.horzScalePerPoint = std::atof("1.0E-3");
        h.trigPos = 12;
        h.horzOffset = std::atof(c.xzero);
        h.vertGain = std::atof("4.0E-3") * 25;
        std::string expected = spreadsheetOf(h, valuesOf(Format::byte, samples));
        std::string written = readFileText(dir.file("t.csv"));
        EXPECT_EQ(expected, written);
        std::size_t at = 0;
        // Steps over zeroLine line ends to reach the start of the line for that sample, counted
        // from 0. The time with its comma is 16 characters long.
        for (std::size_t line = 0; line < c.zeroLine; ++line)
            at = written.find('\n', at) + 1;
        EXPECT_EQ("0.000000000e+00,", written.substr(at, 16));

        // The same header is expected for both XZERO values, because the time offset does not
        // appear in it. The third line is the trigger sample, and 0.434937 is 14252 / 32768. The
        // four lines with their line ends make 28 characters.
        expectRun(runProgram(dir.path(), {"-m", "t.isf"}), {0, "", "Creating2 t.csv\n"});
        EXPECT_EQ("1000\r\n0.001\r\n120\r\n0.434937\r\n", readFileText(dir.file("t.csv")).substr(0, 28));
    }
}

TEST(IsfConversion, RefusesIsfOutputBeforeReadingThePreamble)
{
    // No options at all, -p after -w, -i alone, and -~ with -s- each leave ISF as the output form,
    // which cannot be made from an ISF input.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"-w", "-p"}, {"-i"}, {"-~", "-s-"}}) {
        TempDir dir;
        // The text would fail as a preamble with a different message, so getting the refusal shows
        // that it comes first. other.isf is never created, and the absence of a complaint about it
        // shows that the run stops at the first file.
        writeFileText(dir.file("cap.isf"), "not a preamble at all");
        std::vector<std::string> args = options;
        args.push_back("cap.isf");
        args.push_back("other.isf");
        SCOPED_TRACE(testing::Message() << args.size() << " arguments");
        expectRun(runProgram(dir.path(), args), {1, "", "Can't convert .ISF file to .ISF file\n"});
        EXPECT_EQ(std::vector<std::string>{"cap.isf"}, listDir(dir.path()));
    }
}

TEST(IsfConversion, RefusesAnEnvelopeWaveformWithASecondWfmpre)
{
    // "BYT_NR 1;" is 9 characters, so cutting there puts the second WFMPRE between two whole
    // settings, with PT_FMT ENV after it. The curve header "#12" announces one digit of length and
    // 2 bytes of samples.
    const std::string body = "BYT_NR 1;PT_FMT ENV;NR_PT 2;:CURVE #12\x01\x02";
    TempDir dir;
    writeFileText(dir.file("env.isf"), ":WFMPRE:" + body.substr(0, 9) + ":WFMPRE:" + body.substr(9));
    writeFileBytes(dir.file("next.isf"), isfFile(Format::byte, someSamples(3)));
    // The refusal takes an envelope format and a repeated WFMPRE together. It ends the whole run
    // with status 1 and leaves next.isf unconverted.
    expectRun(runProgram(dir.path(), {"-r", "env.isf", "next.isf"}),
              {1, "", "Peak Detect and Envelope Modes are not supported for the Tavrinel\n"});
    EXPECT_EQ((std::vector<std::string>{"env.isf", "next.isf"}), listDir(dir.path()));

    // One WFMPRE: an envelope waveform converts, with its own defaults.
    TempDir single;
    writeFileText(single.file("env.isf"), ":WFMPRE:" + body);
    expectRun(runProgram(single.path(), {"-r", "env.isf"}), {0, "", "Creating2 env.wav\n"});
    EXPECT_EQ("\x01\x02", readFileText(single.file("env.wav")));
    expectRun(runProgram(single.path(), {"-m", "env.isf"}), {0, "", "Creating2 env.csv\n"});
    // Two points, then zeros: without XINCR, PT_OFF and YMULT the time per point, trigger and gain
    // are 0, so both samples also come out as 0.
    EXPECT_EQ("2\r\n0\r\n0\r\n0\r\n0\r\n0\r\n", readFileText(single.file("env.csv")));

    // A parse error after both flags are set ends the run without the
    // usual "Error Converting" line.
    TempDir failing;
    // BYT_NR 3 is the parse error. It stands after PT_FMT ENV and the second WFMPRE, so both
    // conditions of the refusal already hold when reading fails.
    writeFileText(failing.file("bad.isf"), ":WFMPRE:PT_FMT ENV;:WFMPRE:BYT_NR 3;:CURVE #0");
    expectRun(runProgram(failing.path(), {"-r", "bad.isf"}), {1, "", "Error reading ISF waveform preamble in bad.isf\n"});
}

TEST(IsfConversion, ReportsAPreambleThatCannotBeRead)
{
    struct Case {
        std::string text;
        std::string debug;
    };
    // The debug text goes to standard output and names the place where reading stopped. BIT_NR 8
    // fails because it contradicts the BYT_NR 2 before it, and a CURVE with no space before its
    // "#" fails without a debug line.
    const Case cases[] = {
        {":WFMPRE:BYT_NR 3;:CURVE #0", "Parse Error at BYT_NR\n"},
        {":DATA:WFMPRE:BYT_NR 2;BIT_NR 8;:CURVE #0", "Skipping Symbol DATA\nParse Error at BIT_NR\n"},
        // the last name is lost at the end of the input
        {"no keywords here", "Skipping Symbol no\nSkipping Symbol keywords\nParse Error at WFMPRE\n"},
        {":WFMPRE:NR_PT 2;:CURVE", "Parse Error early EOF\n"},
        {":WFMPRE:NR_PT 2;:CURVE#12ab", ""},
        {":WFMPRE:ENCDG ASC;:CURVE #0", "Parse Error at ENCDG ASC\n"},
        {"", "Parse Error at WFMPRE\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Runs with and without -~ must give the same standard error and status; only standard
        // output differs. good.isf comes second to show that a file which cannot be read ends the
        // run before the next one.
        for (bool debug : {false, true}) {
            TempDir dir;
            writeFileText(dir.file("bad.isf"), c.text);
            writeFileBytes(dir.file("good.isf"), isfFile(Format::byte, someSamples(3)));
            std::vector<std::string> args = {"-r", "bad.isf", "good.isf"};
            if (debug)
                args.insert(args.begin(), "-~");
            expectRun(runProgram(dir.path(), args),
                      {1, debug ? c.debug : "", "Error reading ISF waveform preamble in bad.isf\nError Converting bad.isf\n"});
            EXPECT_EQ((std::vector<std::string>{"bad.isf", "good.isf"}), listDir(dir.path()));
        }
    }
}

// A file that ends right after the WFMPRE keyword, or after a whole keyword
// with its value, ends before CURVE: that is the reason given, whatever
// bytes the value's buffer held; a keyword cut in its value is named.
TEST(IsfConversion, ReportsTheEndOfTheFileInsideThePreamble)
{
    struct Case {
        std::string text;
        std::string debug;
        std::string reason;
    };
    const std::string beforeCurve = "the file ends inside the preamble, before CURVE";
    // The closing colon belongs to the keyword. With it, WFMPRE counts as found and the file ends
    // before CURVE; without it, the name is lost at the end of the input and the text is reported
    // as not being a waveform file.
    const Case cases[] = {
        {":WFMPRE:", "Parse Error early EOF\n", beforeCurve},
        {":WFMPRE:;", "Parse Error early EOF\n", beforeCurve},
        {":WFMPRE: ", "Parse Error early EOF\n", beforeCurve},
        {"WFMPRE:", "Parse Error early EOF\n", beforeCurve},
        {":WFMPRE:\"", "Parse Error early EOF\n", beforeCurve},
        {":WFMPRE:BYT_NR 1;", "Parse Error early EOF\n", beforeCurve},
        {":WFMPRE:BYT_NR", "Parse Error early EOF\n", beforeCurve},  // the name is lost at the end
        {":WFMPRE:NR_PT 4;:CURVE", "Parse Error early EOF\n", beforeCurve},
        {":WFMPRE:BYT_NR 1", "Parse Error at BYT_NR\n", "the file ends inside the preamble, after BYT_NR"},
        {":WFMPRE", "Parse Error at WFMPRE\n", "not a waveform file: no WFMPRE keyword; it begins with \":WFMPRE\""},
    };
    const std::string failed = "Error reading ISF waveform preamble in e.isf\nError Converting e.isf\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempDir dir;
        writeFileText(dir.file("e.isf"), c.text);
        expectRun(runProgram(dir.path(), {"-l", "e.isf"}), {1, "", failed});
        // --verbose adds the reason as a line of its own ahead of the two usual lines, which stay
        // the same. The run above shows that without the option the reason is not printed.
        expectRun(runProgram(dir.path(), {"--verbose", "-~", "-l", "e.isf"}),
                  {1, c.debug, "veltrane: e.isf: " + c.reason + "\n" + failed});
        EXPECT_EQ(std::vector<std::string>{"e.isf"}, listDir(dir.path()));
    }
}

// An empty record is a success and not an error. The curve header still states a length, "#10" for
// one digit with the value 0, and the spreadsheet file is created with nothing in it.
TEST(IsfConversion, ZeroPoints)
{
    TempDir dir;
    writeFileBytes(dir.file("z.isf"), isfFile(Format::byte, {}));
    expectRun(runProgram(dir.path(), {"-p-", "z.isf"}), {0, "", "Creating2 z.wav\n"});
    EXPECT_EQ(":CURVE #10", readFileText(dir.file("z.wav")));
    expectRun(runProgram(dir.path(), {"-l", "z.isf"}), {0, "", "Creating2 z.csv\n"});
    EXPECT_EQ("", readFileText(dir.file("z.csv")));
}

TEST(IsfConversion, NoOutputAskedFor)
{
    TempDir dir;
    writeFileBytes(dir.file("q.isf"), isfFile(Format::byte, someSamples(4)));
    // With this set of options the run succeeds and prints the description for -i, but says that
    // nothing was converted and creates no file. The description comes from the preamble, so the
    // file is still read that far.
    expectRun(runProgram(dir.path(), {"-p-", "-d-", "-i", "-w", "q.isf"}),
              {0, "", "q.isf:\nCh1, DC coupling, 100mVolts/div, 10ms/div, 4 points, Sample mode\nNo data was converted\n"});
    EXPECT_EQ(std::vector<std::string>{"q.isf"}, listDir(dir.path()));
}

TEST(IsfConversion, SurplusSampleBytesAreIgnored)
{
    for (Format f : {Format::byte, Format::wordLsb}) {
        SCOPED_TRACE(formatName(f));
        TempDir dir;
        Samples samples = someSamples(8);
        Bytes file = isfFile(f, samples);
        // Three bytes, an odd number, so that for words the surplus does not make up whole
        // samples. The comparison takes in the checksum, which would change if any of these bytes
        // were summed as samples.
        file.insert(file.end(), {0xDE, 0xAD, 0xBE});
        writeFileBytes(dir.file("cap.isf"), file);
        expectRun(runProgram(dir.path(), {"-w", "cap.isf"}), {0, "", "Creating2 cap.wfm\n"});
        EXPECT_EQ(asText(expectedWfm(expectedRecord(8, twoBytes(f)), valuesOf(f, samples), false)),
                  asText(readFileBytes(dir.file("cap.wfm"))));
    }
}

TEST(IsfConversion, AShortSampleBlockFailsAfterTheEarlierSamples)
{
    struct Case {
        Format format;
        std::size_t cut;     // sample bytes left of the 8 samples
        std::size_t whole;   // whole samples among them
    };
    // Word samples are cut in the middle on purpose: 7 bytes hold 3 whole samples and half of a
    // fourth, and the half must not reach the output. A cut of 0 leaves the preamble and curve
    // header with no samples at all.
    const Case cases[] = {{Format::byte, 5, 5}, {Format::byte, 0, 0}, {Format::wordMsb, 7, 3}, {Format::wordLsb, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << formatName(c.format) << ", " << c.cut << " bytes");
        Samples samples = someSamples(8);
        Bytes file = isfFile(c.format, samples);
        // The samples are the last thing in the file, so taking off their full size (16 bytes as
        // words, 8 as bytes) and adding back `cut` leaves exactly that many sample bytes.
        file.resize(file.size() - (twoBytes(c.format) ? 16 : 8) + c.cut);
        Samples values = valuesOf(c.format, samples);
        values.resize(c.whole);

        TempDir dir;
        writeFileBytes(dir.file("cap.isf"), file);
        writeFileBytes(dir.file("next.isf"), isfFile(Format::byte, someSamples(2)));
        // The output file is created first and kept when the samples run out, holding those read
        // so far. The failure ends the run, so next.isf gives no output.
        expectRun(runProgram(dir.path(), {"-r", "cap.isf", "next.isf"}),
                  {1, "", "Creating2 cap.wav\nError Converting cap.isf\n"});
        std::string wav;
        for (std::uint16_t v : values)
            wav += static_cast<char>(v >> 8);
        EXPECT_EQ(asText(textBytes(wav)), asText(readFileBytes(dir.file("cap.wav"))));
        EXPECT_EQ((std::vector<std::string>{"cap.isf", "cap.wav", "next.isf"}), listDir(dir.path()));

        expectRun(runProgram(dir.path(), {"-w", "cap.isf"}), {1, "", "Creating2 cap.wfm\nError Converting cap.isf\n"});
        // The waveform file keeps a header for 8 points although fewer samples follow, and stops
        // before the closing zeros and the checksum.
        EXPECT_EQ(asText(expectedWfm(expectedRecord(8, twoBytes(c.format)), values, false, false)),
                  asText(readFileBytes(dir.file("cap.wfm"))));
    }
}

TEST(IsfConversion, RecordsTheOutputCannotCountFailBeforeCreatingTheFile)
{
    struct Case {
        std::vector<std::string> options;
        std::uint32_t n;
        bool converts;       // the output can count it: fails later, at the missing samples
        std::string output;
        std::string start;   // how the partial output begins
    };
    // One digit states the length of a count, so a count has at most nine digits. For -w, 2 *
    // 499999900 + 198 = 999999998 fits and one point more gives 1000000000. For 4294967295 points,
    // 32-bit arithmetic would wrap to 196 and look acceptable. The curve header allows 999999999
    // bytes, or 499999999 words.
    const Case cases[] = {
        {{"-w"}, 499999901, false, "big.wfm", ""},
        {{"-x"}, 4294967295u, false, "big.wfm", ""},
        {{"-w"}, 499999900, true, "big.wfm", "LLWFM #9999999998"},
        {{"-p-"}, 1000000000, false, "big.wav", ""},
        {{"-p-", "-8-"}, 500000000, false, "big.wav", ""},
        {{"-p-"}, 999999999, true, "big.wav", ":CURVE #9999999999"},
        {{"-p-", "-8-"}, 499999999, true, "big.wav", ":CURVE #9999999998"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.options[0] << " " << c.n << " points");
        TempDir dir;
        // The cases with a second option are the -8- ones, so the same test chooses two-byte
        // samples for the input.
        bool words = c.options.size() > 1;
        std::string preamble = std::string(":WFMPRE:") + (words ? "BYT_NR 2;BIT_NR 16;" : "") + "NR_PT " +
                               std::to_string(c.n) + ";:CURVE #0";
        // Only two samples stand behind the huge NR_PT. A count that is accepted therefore fails
        // soon after the output header is written, and the test never has to produce a file of
        // that size.
        writeFileBytes(dir.file("big.isf"), buildIsf(preamble, {0x0102, 0x0304}, words, false));
        std::vector<std::string> args = c.options;
        args.push_back("big.isf");
        RunResult run = runProgram(dir.path(), args);
        if (c.converts) {
            expectRun(run, {1, "", "Creating2 " + c.output + "\nError Converting big.isf\n"});
            std::string written = readFileText(dir.file(c.output));
            EXPECT_EQ(c.start, written.substr(0, c.start.size()));
        } else {
            expectRun(run, {1, "", "Error Converting big.isf\n"});
            EXPECT_EQ(std::vector<std::string>{"big.isf"}, listDir(dir.path()));
        }
    }
}

TEST(IsfConversion, AFailedWriteEndsTheRun)
{
    struct Case {
        std::vector<std::string> options;
        std::string output;
        std::size_t points;
    };
    // Eight points make an output small enough to stay in a stream's buffer, so the error may
    // appear only when it is flushed or closed. The long records are far larger than such a
    // buffer, so writing fails while samples are still being converted.
    const Case cases[] = {
        {{"-w"}, "cap.wfm", 8},      {{"-x"}, "cap.wfm", 8},    {{"-l"}, "cap.csv", 8},
        {{"-m"}, "cap.csv", 8},      {{"-r"}, "cap.wav", 8},    {{"-b-"}, "cap.asc", 8},
        {{"-w"}, "cap.wfm", 300000}, {{"-r"}, "cap.wav", 600000}, {{"-l"}, "cap.csv", 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.options[0] << ", " << c.points << " points");
        TempDir dir;
        writeFileBytes(dir.file("cap.isf"), isfFile(Format::byte, someSamples(c.points)));
        writeFileBytes(dir.file("next.isf"), isfFile(Format::byte, someSamples(2)));
        // Writes to /dev/full fail as on a full disk. The link bears the output's name, so the
        // program opens it without trouble and the error comes from writing.
        ASSERT_EQ(0, symlink("/dev/full", dir.file(c.output).c_str()));
        std::vector<std::string> args = c.options;
        args.push_back("cap.isf");
        args.push_back("next.isf");
        // A failed write is reported by the output's name, in place of the "Error Converting" line
        // that names the input. It also ends the run before next.isf.
        expectRun(runProgram(dir.path(), args), {1, "", "Creating2 " + c.output + "\nWrite Error on " + c.output + "\n"});
        EXPECT_EQ(sorted({"cap.isf", c.output, "next.isf"}), listDir(dir.path()));
    }
}

// Looks for values carried over from one input to the next. Each file is converted alone, then the
// three in one run, and both the output files and the text printed must be the same.
TEST(IsfConversion, EachFileConvertsAsItWouldAlone)
{
    // The first file sets every keyword; the later ones lack some.
    const std::string first = ":WFMPRE:BYT_NR 2;BIT_NR 16;BYT_OR LSB;CH3:WFID \"Ch3, AC coupling, Average mode\";"
                              "NR_PT 4;PT_FMT Y;XUNIT \"s\";XINCR 1.0E-3;XZERO 4.0E-3;PT_OFF 2;YUNIT \"V\";"
                              "YMULT 1.0E-5;YOFF 64;YZERO 0.5;:CURVE #18";
    const Samples firstSamples = {0x0102, 0x0304, 0x0506, 0x0708};
    // No BYT_NR, BYT_OR, XZERO, PT_OFF, WFID or source: one-byte samples,
    // no time offset, trigger at 0, unknown source, coupling and mode.
    const std::string bare = ":WFMPRE:NR_PT 3;XINCR 1.0E-3;YMULT 4.0E-3;:CURVE #13";
    const Samples bareSamples = {0x10, 0x80, 0xFF};
    // Two-byte samples with no BYT_OR: most significant byte first.
    const std::string noOrder = ":WFMPRE:BYT_NR 2;NR_PT 2;XINCR 1.0E-3;YMULT 1.0E-5;:CURVE #14";
    const Samples noOrderSamples = {0x1234, 0xFEDC};

    struct Input {
        std::string name;
        Bytes bytes;
    };
    const Input inputs[] = {
        {"first.isf", buildIsf(first, firstSamples, true, true)},
        {"bare.isf", buildIsf(bare, bareSamples, false, false)},
        {"noorder.isf", buildIsf(noOrder, noOrderSamples, true, false)},
    };
    // The option sets expose different parts of the record: -l times and values, -i the
    // description, -w the stored header, -m the Mathcad header, -b- the sample reading, and -~ the
    // dump of the record's fields.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-l", "-i"}, {"-w"}, {"-m"}, {"-b-", "-r", "-8-"}, {"-~", "-r"}}) {
        SCOPED_TRACE(options[0]);
        // Each file alone.
        std::vector<RunResult> alone;
        std::vector<Bytes> aloneOutputs;
        // The first option decides the extension, so it has to be the one that selects the output,
        // apart from -~, which is paired with -r. Both -l and -m write .csv.
        std::string outputExt = options[0] == "-w" ? "wfm" : options[0] == "-b-" ? "asc" : options[0] == "-~" ? "wav" : "csv";
        for (const Input& in : inputs) {
            TempDir dir;
            writeFileBytes(dir.file(in.name), in.bytes);
            std::vector<std::string> args = options;
            args.push_back(in.name);
            alone.push_back(runProgram(dir.path(), args));
            // Takes off the three letters "isf" and keeps the dot, so "bare.isf" becomes
            // "bare.csv".
            std::string out = in.name.substr(0, in.name.size() - 3) + outputExt;
            aloneOutputs.push_back(readFileBytes(dir.file(out)));
            EXPECT_EQ(0, alone.back().status);
        }
        // All in one run.
        TempDir dir;
        std::vector<std::string> args = options;
        for (const Input& in : inputs) {
            writeFileBytes(dir.file(in.name), in.bytes);
            args.push_back(in.name);
        }
        RunResult together = runProgram(dir.path(), args);
        EXPECT_EQ(0, together.status);
        // One run over several files must print what the single runs print, joined in the order of
        // the arguments, with nothing added between files or at the end.
        EXPECT_EQ(alone[0].out + alone[1].out + alone[2].out, together.out);
        EXPECT_EQ(alone[0].err + alone[1].err + alone[2].err, together.err);
        for (std::size_t i = 0; i < 3; ++i) {
            std::string out = inputs[i].name.substr(0, inputs[i].name.size() - 3) + outputExt;
            EXPECT_EQ(asText(aloneOutputs[i]), asText(readFileBytes(dir.file(out)))) << out;
        }
    }

    // What "alone" means, spelled out for the bare file.
    TempDir dir;
    for (const Input& in : inputs)
        writeFileBytes(dir.file(in.name), in.bytes);
    RunResult run = runProgram(dir.path(), {"-l", "-i", "first.isf", "bare.isf", "noorder.isf"});
    EXPECT_EQ(0, run.status);
    // Comparing runs with each other would miss an error common to both, so the texts are fixed
    // here. The scale per division is YMULT times 25 for bytes (0.1) or times 6400 for words
    // (0.064), and 50 points of 1 ms make 50 ms.
    EXPECT_EQ("Creating2 first.csv\nfirst.isf:\nCh3, AC coupling, 64mVolts/div, 50ms/div, 4 points, Average mode\n"
              "Creating2 bare.csv\nbare.isf:\nUnknown, Unknown, 100mUnknown/div, 50mUnknown/div, 3 points, Unknown mode\n"
              "Creating2 noorder.csv\nnoorder.isf:\nUnknown, Unknown, 64mUnknown/div, 50mUnknown/div, 2 points, Unknown mode\n",
              run.err);
    // Zeros stand for the keywords the bare file lacks, so its times start at 0 and its offsets
    // are 0. The same record then serves for the last file with a new length and gain.
    WaveformHeader h{};
    h.recordLength = 3;
    h.horzScalePerPoint = std::atof("1.0E-3");
    h.vertGain = std::atof("4.0E-3") * 25;
    EXPECT_EQ(spreadsheetOf(h, valuesOf(Format::byte, bareSamples)), readFileText(dir.file("bare.csv")));
    h.recordLength = 2;
    h.vertGain = std::atof("1.0E-5") * 6400;
    // These samples are already 16-bit values, so they are passed without valuesOf(). 0xFEDC gives
    // the expected line only if the file's bytes were read most significant first.
    EXPECT_EQ(spreadsheetOf(h, noOrderSamples), readFileText(dir.file("noorder.csv")));
}

// The first file sets the envelope format and the second repeats WFMPRE. Neither is refused alone,
// but an envelope flag kept from the first would complete the refused pair in the second.
TEST(IsfConversion, EnvelopeFlagOfAnEarlierFileDoesNotRefuseALaterOne)
{
    TempDir dir;
    writeFileText(dir.file("a.isf"), ":WFMPRE:PT_FMT ENV;NR_PT 1;:CURVE #11\x05");
    writeFileText(dir.file("b.isf"), ":WFMPRE:PT_FMT Y;:WFMPRE:NR_PT 1;:CURVE #11\x06");
    expectRun(runProgram(dir.path(), {"-r", "a.isf", "b.isf"}), {0, "", "Creating2 a.wav\nCreating2 b.wav\n"});
    EXPECT_EQ("\x05", readFileText(dir.file("a.wav")));
    EXPECT_EQ("\x06", readFileText(dir.file("b.wav")));
}

TEST(IsfConversion, OutputThatCannotBeOpened)
{
    TempDir dir;
    writeFileBytes(dir.file("cap.isf"), isfFile(Format::byte, someSamples(3)));
    // A directory in the output's place makes opening it for writing fail whatever the user's
    // rights, so the test also holds for root. The "Creating2" line is printed before the attempt
    // to open.
    ASSERT_EQ(0, mkdir(dir.file("cap.wav").c_str(), 0700));
    expectRun(runProgram(dir.path(), {"-r", "cap.isf"}), {1, "", "Creating2 cap.wav\nError Converting cap.isf\n"});
}

// A preamble without NR_PT, or whose NR_PT samples of BYT_NR bytes are not
// the count of its curve block header, converts as before, and convert
// (also --merge) and info warn of it as of a bad checksum; -q keeps
// convert quiet, and the classic line says nothing of it.
TEST(IsfConversion, APointCountThatDoesNotFitTheCurveBlockIsWarnedOf)
{
    // Builds a 500-point file with one piece of its preamble changed. EXPECT_NE does not stop the
    // lambda, so the position is tested again before replace(), which would throw on npos. An
    // empty `from` matches at 0 and changes nothing.
    auto edited = [](bool words, const std::string& from, const std::string& to) {
        std::string preamble = isfPreamble(500, words, true);
        std::size_t at = preamble.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            preamble.replace(at, from.size(), to);
        return buildIsf(preamble, someSamples(500), words, true);
    };
    struct Case {
        const char* what;
        Bytes file;
        std::string warning;  // "" for none
    };
    // ":CURVE #3500" is three digits of length, then 500. The warning compares that length with
    // NR_PT times BYT_NR: 400 points of 2 bytes give 800, not 1000. "#0" states no length, so
    // there is nothing to compare.
    const Case cases[] = {
        {"a longer curve block", edited(false, ":CURVE #3500", ":CURVE #3999"),
         "the curve block holds 999 bytes; NR_PT 500 of 1 byte gives 500"},
        {"a shorter NR_PT of two-byte samples", edited(true, "NR_PT 500;", "NR_PT 400;"),
         "the curve block holds 1000 bytes; NR_PT 400 of 2 bytes gives 800"},
        {"no NR_PT", edited(false, "NR_PT 500;", ""), "no NR_PT in the preamble: 0 points"},
        {"a block of no stated length", edited(false, ":CURVE #3500", ":CURVE #0"), ""},
        {"counts that agree", edited(true, "", ""), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFileBytes(dir.file("c.isf"), c.file);
        writeFileBytes(dir.file("d.isf"), c.file);
        // The warning is given by file name, so the merged run below expects one line for c.isf
        // and one for d.isf, in the order of the arguments.
        const std::string line = c.warning.empty() ? "" : "veltrane: c.isf: " + c.warning + "\n";

        expectRun(runProgram(dir.path(), {"-w", "c.isf"}), {0, "", "Creating2 c.wfm\n"});
        expectRun(runProgram(dir.path(), {"convert", "-t", "wfm", "-o", "out.wfm", "c.isf"}), {0, "", line});
        // The warning changes nothing in the result: convert must write the same bytes as the
        // older -w form, which stays silent about the mismatch.
        EXPECT_TRUE(readFileBytes(dir.file("out.wfm")) == readFileBytes(dir.file("c.wfm")));
        // out.wfm is already there from the run before, so this one passes -f. With -q the status
        // stays 0 and standard error is empty even for the mismatched files.
        expectRun(runProgram(dir.path(), {"convert", "-q", "-f", "-t", "wfm", "-o", "out.wfm", "c.isf"}), {0, "", ""});
        const std::string both = c.warning.empty() ? "" : line + "veltrane: d.isf: " + c.warning + "\n";
        expectRun(runProgram(dir.path(), {"convert", "--merge", "-t", "csv", "-o", "both.csv", "c.isf", "d.isf"}),
                  {0, "", both});

        // Both forms of info put the warning on standard error and still exit with 0, so the
        // mismatch does not make the command fail.
        RunResult json = runProgram(dir.path(), {"info", "--json", "c.isf"});
        EXPECT_EQ(json.status, 0);
        EXPECT_EQ(json.err, line);
        RunResult person = runProgram(dir.path(), {"info", "c.isf"});
        EXPECT_EQ(person.status, 0);
        EXPECT_EQ(person.err, line);
    }
}
