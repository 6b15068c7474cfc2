// SPDX-License-Identifier: Apache-2.0
// Binary waveform files of both forms converted by the built program, in a
// fresh directory per case: whole output files, both streams and the exit
// status compared with what the test works out from the samples it put in.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/settings.h"
#include "support/harness.h"
#include "support/streams.h"

namespace {

using Words = std::vector<std::uint16_t>;

// ---------------------------------------------------------------- test files

struct Form {
    // Labels the form in SCOPED_TRACE messages; it takes no part in building a file or an expected
    // output.
    const char* what;
    bool extended;
    std::string input;  // file name in the run's directory
    std::string stem;   // the input name through its '.'
    // The tests change this after the form is built, setting for example colon or corruptChecksum.
    // imageStart() looks at colon, so such changes must come before both the file and the offsets
    // are worked out.
    WfmSpec spec;
    Words stored;       // short form: the words; extended form: the bytes
    std::string ptOff;  // PT_OFF of the written preamble
    std::string trigger;  // the Mathcad header's trigger point

    // The two forms keep their sample count in different header fields. extendedForm() puts 7 in
    // recordLength, so expected text built from the wrong field would say 7 points instead of 301.
    std::uint32_t points() const { return extended ? spec.header.acqLength : spec.header.recordLength; }
    // The sample's own value v: 8-bit data in the high byte.
    std::int16_t value(std::size_t i) const
    {
        // An extended-form byte such as 0x9C becomes 0x9C00, which is -25600 as a signed word.
        // With both forms on this one scale, samplesText() needs no separate code for the sample
        // values of each.
        return static_cast<std::int16_t>(extended ? (stored[i] & 0xFF) << 8 : stored[i]);
    }
    // Position of the packed header image and its length.
    std::size_t imageStart() const { return (spec.colon ? 1 : 0) + 8 + countDigits() + 8; }
    std::size_t imageLength() const { return extended ? 196 : 124; }
    // The extended length comes from a signed field, so a negative acqCharge turns into a huge
    // size here. The layout methods must not be used on such a form; NegativeChargeLengthFails
    // keeps to file() and isfText().
    std::size_t chargeLength() const { return extended ? static_cast<std::size_t>(spec.header.acqCharge) : 32; }
    std::size_t sampleBytes() const { return extended ? 1 : 2; }
    // Finds how many count characters stand before the two words, which moves everything after
    // them. The count covers the 8 bytes of words, the image, both charges, the samples and the 2
    // checksum bytes. For a short form of 10 points that is 8 + 124 + 64 + 20 + 2 = 218, three
    // characters, so the image starts at 8 + 3 + 8 = 19, or at 20 behind a colon.
    std::size_t countDigits() const
    {
        std::size_t after = 8 + imageLength() + 2 * chargeLength() + sampleBytes() * points() + 2;
        return std::to_string(after).size();
    }
    // Builds the bytes anew from the present spec at each call. A test that compares checksums
    // keeps the result in a variable and hands that same copy to fileChecksum() and
    // storedChecksum().
    Bytes file() const { return buildWfm(spec, stored); }
};

// Fills a charge area with bytes that differ from their neighbours, so that charge data taken for
// samples would show in the output. Seed 0x81 gives 0x81, 0xBC, 0xF7, 0x32, wrapping at 256; the
// odd step repeats no value within 256 bytes.
Bytes pattern(std::size_t n, unsigned seed)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(seed + 0x3B * i);
    return b;
}

// Makes a short-form file description together with the two trigger texts expected from it. The
// trigger stands at 50 % of the record, so 500 points give "250" for both ptOff and trigger. With
// an odd count they would differ, since ptOff is cut to a whole number.
Form shortForm(std::uint32_t points = 500)
{
    Form f;
    f.what = "short form";
    f.extended = false;
    f.input = "run.wfm";
    f.stem = "run.";
    f.spec.header = exampleHeader(points);
    f.spec.leadingCharge = pattern(32, 0x81);
    f.spec.trailingCharge = pattern(32, 0xF0);
    // The edge values of the sample word first, then a spread of all bytes.
    const Words first = {0x1234, 0xFF00, 0x8000, 0x7F00, 0x0000, 0xFFFE, 0x9C00, 0x00FF, 0x1900, 0xE700, 0x7FFF, 0x0001};
    // Forms of up to 12 points hold edge values alone; beyond them the word is the low 16 bits of
    // the formula. The first such word, at i = 12, is 0x1234 + 12 * 0x9E37 = 490696, which wraps
    // to 31944 (0x7CC8).
    for (std::uint32_t i = 0; i < points; ++i)
        f.stored.push_back(i < first.size() ? first[i] : static_cast<std::uint16_t>(0x1234u + 0x9E37u * i));
    char text[32];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(std::trunc(50 / 100.0 * points)));
    f.ptOff = text;
    std::snprintf(text, sizeof text, "%lg", 50 / 100.0 * points);
    f.trigger = text;
    return f;
}

// Makes the extended counterpart, with one byte per sample and a charge length that the caller
// picks. The trigger is at a quarter of the record, unlike the short form's half, so the two rules
// cannot be mixed up unseen. 301 points give 75.25: ptOff is "75" while trigger keeps "75.25". The
// charge must not be negative, because it is used as the length of both charge areas.
Form extendedForm(std::uint32_t points = 301, std::int16_t charge = 5)
{
    Form f;
    f.what = "extended form";
    f.extended = true;
    f.input = "run.wf1";
    f.stem = "run.";
    f.spec.extended = true;
    f.spec.header = exampleHeader(points);
    f.spec.header.recordLength = 7;  // not the count of this form
    f.spec.header.acqLength = points;
    f.spec.header.acqTrigPos = 0.25;
    f.spec.header.acqCharge = charge;
    f.spec.leadingCharge = pattern(static_cast<std::size_t>(charge), 0x80);
    f.spec.trailingCharge = pattern(static_cast<std::size_t>(charge), 0xC5);
    // Each entry holds one byte, although the type is a 16-bit word; the mask in the loop below
    // keeps the generated ones under 256 too. At i = 7 the formula gives 156 + 259 = 415, which
    // becomes 0x9F.
    const Words first = {0x9C, 0x00, 0xFF, 0x80, 0x7F, 0x12, 0x01};
    for (std::uint32_t i = 0; i < points; ++i)
        f.stored.push_back(i < first.size() ? first[i] : static_cast<std::uint16_t>((0x9C + 37 * i) & 0xFF));
    char text[32];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(std::trunc(points * 0.25)));
    f.ptOff = text;
    std::snprintf(text, sizeof text, "%lg", points * 0.25);
    f.trigger = text;
    return f;
}

// ---------------------------------------------------------------- expected outputs

std::string summaryText(std::uint32_t points)
{
    // Apart from the count the text is fixed, so it fits just the headers that exampleHeader()
    // makes. A test that changed the gain or the time step would need another text.
    return "Ch1, DC coupling, 100mVolts/div, 10ms/div, " + std::to_string(points) + " points, Sample mode";
}

// Builds the preamble from the sample width, encoding and byte order that the conversion should
// announce. YMULT is volts per step: 0.1 / 25 = 0.004 for 8 bits, and that divided by 256,
// 1.5625e-05, for 16. The byte order is stated even for 8-bit data, where it changes nothing in
// the samples, which is why lsb is a parameter of its own.
std::string isfText(const Form& f, bool eight, bool bin, bool lsb)
{
    std::string n = std::to_string(f.points());
    return std::string(eight ? ":WFMPRE:BYT_NR 1;BIT_NR 8;" : ":WFMPRE:BYT_NR 2;BIT_NR 16;") +
           (bin ? "ENCDG BIN;" : "ENCDG ASC;") + "BN_FMT RI;" + (lsb ? "BYT_OR LSB;" : "BYT_OR MSB;") +
           "CH1:WFID \"" + summaryText(f.points()) + "\";NR_PT " + n + ";PT_FMT Y;XUNIT \"s\";XINCR 0.0002;PT_OFF " +
           f.ptOff + ";YUNIT \"Volts\";YMULT " + (eight ? "0.004" : "1.5625e-05") + ";YOFF 0;YZERO 0;";
}

// Four lines, each ended by CR LF. The trigger point keeps its fraction here, so the 301-point
// extended form shows 75.25 where the ISF preamble says PT_OFF 75.
std::string mathcadText(const Form& f)
{
    return std::to_string(f.points()) + "\r\n0.0002\r\n" + f.trigger + "\r\n0.434937\r\n";
}

// The binary form writes '#', the number of digits in the byte count, then the count: 500 bytes
// give "#3500" and none give "#10". The ASCII form has no count, so bytes is ignored there.
std::string curveText(bool binary, std::uint64_t bytes)
{
    if (!binary)
        return ":CURVE ";
    std::string count = std::to_string(bytes);
    return ":CURVE #" + std::to_string(count.size()) + count;
}

// How samplesText() writes each sample: as raw bytes, as comma-separated numbers, or as lines of
// text. The 8-bit kinds use the high byte of the value alone, and sheetSwapped is the spreadsheet
// whose words reach the writer with their bytes exchanged.
enum class Data { none, bin8, bin16lsb, bin16msb, asc8, asc16, sheet, sheetSwapped, mathcad };

// Swaps the two bytes, 0x1234 to 0x3412. The shift is done in int, so the cast is needed to drop
// the bits above 16.
std::uint16_t exchanged(std::uint16_t w)
{
    return static_cast<std::uint16_t>((w << 8) | (w >> 8));
}

// Works out the sample part of an output file from the stored samples, apart from any preamble or
// curve header. The 8-bit kinds cut the value instead of rounding it: 0x00FF becomes 0 and 0xFFFE
// becomes -1.
std::string samplesText(const Form& f, Data data)
{
    std::string out;
    const WaveformHeader& h = f.spec.header;
    for (std::size_t i = 0; i < f.points(); ++i) {
        // Held unsigned so that the shift below yields the plain high byte, with no sign bits
        // carried in.
        auto v = static_cast<std::uint16_t>(f.value(i));
        auto high = static_cast<char>(v >> 8);
        auto low = static_cast<char>(v & 0xFF);
        char text[128];
        switch (data) {
        case Data::none:
            break;
        case Data::bin8:
            out += high;
            break;
        case Data::bin16lsb:
            out += low;
            out += high;
            break;
        case Data::bin16msb:
            out += high;
            out += low;
            break;
        case Data::asc8:
        case Data::asc16:
            if (i != 0)
                out += ',';
            // The sign is put back before printing: 0xFF00 prints as -1 in 8 bits and as -256 in
            // 16.
            out += std::to_string(data == Data::asc8 ? static_cast<int>(static_cast<std::int8_t>(v >> 8))
                                                     : static_cast<int>(static_cast<std::int16_t>(v)));
            break;
        case Data::sheet:
        case Data::sheetSwapped:
        case Data::mathcad: {
            // The value comes from the word as the writer receives it.
            auto w = static_cast<std::int16_t>(data == Data::sheetSwapped ? exchanged(v) : v);
            // With no offset or position, the word 0x1900 (6400) gives 0.1 / 25 / 256 * 6400 = 0.1
            // volt, and 0xE700 gives -0.1. The sheet and Mathcad kinds share this value and differ
            // in the digits printed and in the time column.
            double y = h.vertGain / 25.0 / 256.0 * w + h.vertOffset - h.vertGain * h.vertPosDiv;
            if (data == Data::mathcad) {
                std::snprintf(text, sizeof text, "%1.7lg\r\n", y);
            } else {
                double t;
                double index = static_cast<double>(i);
                if (f.extended) {
                    // The extended form counts from acqLength and acqTrigPos, a fraction of 1. For
                    // 301 points the first time is (0 - 75.25) * 0.0002 = -0.01505.
                    t = (index - h.acqLength * h.acqTrigPos) * h.horzScalePerPoint;
                } else {
                    // The short form's trigPos is a percentage, hence the division by 100: 500
                    // points at 50 put the trigger at index 250 and the first time at -0.05.
                    t = (index - static_cast<double>(h.recordLength) * h.trigPos / 100.0) * h.horzScalePerPoint;
                    // Short-form times nearer to zero than a tenth of a point become exactly zero.
                    // With a step of 0.0002 the bound is 0.00002, so a trigger midway between two
                    // points, at 0.0001 from each, is left alone.
                    if (0.1 * h.horzScalePerPoint > std::fabs(t))
                        t = 0.0;
                }
                std::snprintf(text, sizeof text, "%1.9le,%0.9lg\r\n", t, y);
            }
            out += text;
            break;
        }
        }
    }
    return out;
}

// The text that -~ prints for a binary file, in the program's order, vertPos twice included. Most
// values are fixed ones of exampleHeader(); those that vary with the form are filled in. An
// extended file still shows its recordLength of 7, and its seven acquisition lines stand between
// "standard" and "cHeaderIndex".
std::string dumpText(const Form& f)
{
    const WaveformHeader& h = f.spec.header;
    char duration[32];
    std::snprintf(duration, sizeof duration, "%lg", h.duration);
    std::string t = "vertPos = 0\nhorzPos = 0.496\nvertZoom = 1\nhorzZoom = 1\nacqMode = 285\nminMaxFormat = 98\n"
                    "duration = " + std::string(duration) +
                    "\nvertCpl = 565\nhorzUnit = 610\nhorzScalePerPoint = 0.0002\nhorzOffset = 0\nvertUnit = 609\n"
                    "vertOffset = 0\nvertPos = 0\nvertGain = 0.1\nrecordLength = " +
                    std::to_string(h.recordLength) +
                    "\ntrigPos = 50\ninvertState = 98\nsampleDensity = 50\nburstSegmentLength = 500\n"
                    "sourceWfm = 107\nvideoTrigLineNumber = 2\nfield = 1\nframeSize = 525\nlineWidth = 6.3556e-05\n"
                    "standard = 936\n";
    if (f.extended)
        t += "acqLength = " + std::to_string(h.acqLength) +
             "\nacqZoom = 0\nacqTrigPos = 0.25\nrecordStartInAcq = 0\nacqTrigPosRelRecLen = 0\nacqCharge = " +
             std::to_string(h.acqCharge) + "\nacqState = 0\n";
    t += "cHeaderIndex = 1\ninterpType = 0\nttOffset = 14252\nacqModeAndDigInfo = 0\nrealPointOffset = 0\n"
         "realPointSpacing = 1\n";
    return t;
}

// The checksum of a file of the form as this program defines it, summed
// from the file's own bytes.
unsigned fileChecksum(const Form& f, const Bytes& file)
{
    // Plain unsigned addition is enough, since the sum is cut to 16 bits once at the end and that
    // gives the same result as cutting at every step.
    unsigned sum = 0;
    // Adds one block as high-byte-first words, pairing anew from the start of each block. An odd
    // last byte has no partner and is left out: a charge of 3 bytes adds one word. Testing i + 1 <
    // length also lets an empty block through without the wrap that length - 1 would cause.
    auto addBlock = [&](std::size_t start, std::size_t length) {
        for (std::size_t i = 0; i + 1 < length; i += 2)
            sum += (static_cast<unsigned>(file[start + i]) << 8) | file[start + i + 1];
    };
    std::size_t at = f.imageStart();
    addBlock(at, f.imageLength());
    at += f.imageLength();
    addBlock(at, f.chargeLength());
    at += f.chargeLength();
    addBlock(at, f.sampleBytes() * f.points());
    at += f.sampleBytes() * f.points();
    // The trailing charge is the last block summed. The two bytes after it are the stored checksum
    // and must stay out of the sum.
    addBlock(at, f.chargeLength());
    return sum & 0xFFFFu;
}

// The last two bytes of the file, high byte first. The file must be whole, and at least two bytes
// long.
unsigned storedChecksum(const Bytes& file)
{
    return (static_cast<unsigned>(file[file.size() - 2]) << 8) | file[file.size() - 1];
}

// The reader's note on a checksum that does not match the file's (run.wfm or
// run.wf1); the extended form names the sum it computed.
std::string badChecksumText(const Form& f, unsigned sum)
{
    // The file names are fixed in the text, so this fits a file stored under its form's own input
    // name. A test that uses another name, such as a.wfm, writes the message out itself.
    char message[96];
    if (f.extended)
        std::snprintf(message, sizeof message, "Bad Checksum 0x%04x in run.wf1, Data may be Invalid\n", sum);
    else
        std::snprintf(message, sizeof message, "Bad Checksum in run.wfm, Data may be Invalid\n");
    return message;
}

// Sorts the names so that a test may list them in any order; vectors compare element by element,
// so the order matters when they meet the result of listDir().
std::vector<std::string> names(std::initializer_list<std::string> list)
{
    std::vector<std::string> v(list);
    std::sort(v.begin(), v.end());
    return v;
}

// Takes args by value, so the table's row stays unchanged. Calls can be nested to add several
// words: {"-8-"} with "-i" and then "run.wfm" gives -8- -i run.wfm.
std::vector<std::string> withArgs(std::vector<std::string> args, const std::string& file)
{
    args.push_back(file);
    return args;
}

// ---------------------------------------------------------------- conversions

TEST(WfmConversion, DefaultConversionIsTheWorkedExample)
{
    Form f = shortForm(500);
    TempDir dir;
    writeFileBytes(dir.file("run.wfm"), f.file());
    RunResult run = runProgram(dir.path(), {"run.wfm"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ("Creating run.isf\n", run.err);
    EXPECT_EQ(names({"run.isf", "run.wfm"}), listDir(dir.path()));
    std::string high;
    for (std::uint16_t w : f.stored)
        high += static_cast<char>(w >> 8);
    // The expected preamble is written out in full here and not taken from isfText(), so a mistake
    // in that helper cannot hide a matching one in the program.
    EXPECT_EQ(":WFMPRE:BYT_NR 1;BIT_NR 8;ENCDG BIN;BN_FMT RI;BYT_OR LSB;CH1:WFID \"Ch1, DC coupling, "
              "100mVolts/div, 10ms/div, 500 points, Sample mode\";NR_PT 500;PT_FMT Y;XUNIT \"s\";XINCR 0.0002;"
              "PT_OFF 250;YUNIT \"Volts\";YMULT 0.004;YOFF 0;YZERO 0;:CURVE #3500" +
                  high,
              readFileText(dir.file("run.isf")));
}

// One command line and the makeup of the file it should produce: extension, header, curve header
// and samples. These parts are stated separately because the switches turn them on and off
// separately.
struct Row {
    std::vector<std::string> args;
    const char* ext;
    enum { noHeader, isf, mathcad } header;
    // expectedOutput() reads these three just for an ISF header. In rows with another header they
    // have no effect on the result.
    bool eight, bin, lsb;  // of the ISF preamble
    enum { noCurve, asciiCurve, binaryCurve } curve;
    // Sets the bytes per sample in the binary curve count, 1 or 2; it is ignored for an ASCII
    // curve, which has no count.
    bool curveEight;
    Data data;
};

// The rows show how the switches combine: -r drops both the preamble and the curve header, -p-
// just the preamble, and -d- the curve header with its samples. -l and -m turn the byte order to
// MSB unless -s asks for the exchange again, and a later -p or -r- brings back what they had
// turned off.
const Row rows[] = {
    {{}, "isf", Row::isf, true, true, true, Row::binaryCurve, true, Data::bin8},
    {{"-8-"}, "isf", Row::isf, false, true, true, Row::binaryCurve, false, Data::bin16lsb},
    {{"-8-", "-s-"}, "isf", Row::isf, false, true, false, Row::binaryCurve, false, Data::bin16msb},
    {{"-s-"}, "isf", Row::isf, true, true, false, Row::binaryCurve, true, Data::bin8},
    {{"-s"}, "isf", Row::isf, true, true, true, Row::binaryCurve, true, Data::bin8},
    {{"-b-"}, "asc", Row::isf, true, false, true, Row::asciiCurve, true, Data::asc8},
    {{"-b-", "-8-"}, "asc", Row::isf, false, false, true, Row::asciiCurve, false, Data::asc16},
    {{"-b-", "-l", "-m-"}, "asc", Row::noHeader, true, false, false, Row::noCurve, true, Data::asc8},
    {{"-b-", "-8-", "-l", "-m-"}, "asc", Row::noHeader, false, false, false, Row::noCurve, false, Data::asc16},
    {{"-r"}, "wav", Row::noHeader, true, true, true, Row::noCurve, true, Data::bin8},
    {{"-r", "-8-"}, "wav", Row::noHeader, false, true, true, Row::noCurve, false, Data::bin16lsb},
    {{"-r", "-8-", "-s-"}, "wav", Row::noHeader, false, true, false, Row::noCurve, false, Data::bin16msb},
    {{"-r", "-s-"}, "wav", Row::noHeader, true, true, false, Row::noCurve, true, Data::bin8},
    {{"-p-"}, "wav", Row::noHeader, true, true, true, Row::binaryCurve, true, Data::bin8},
    {{"-p-", "-8-"}, "wav", Row::noHeader, false, true, true, Row::binaryCurve, false, Data::bin16lsb},
    {{"-d-"}, "wav", Row::isf, true, true, true, Row::noCurve, true, Data::none},
    {{"-d-", "-8-", "-s-"}, "wav", Row::isf, false, true, false, Row::noCurve, false, Data::none},
    {{"-l"}, "csv", Row::noHeader, true, true, false, Row::noCurve, true, Data::sheet},
    {{"-l", "-s"}, "csv", Row::noHeader, true, true, true, Row::noCurve, true, Data::sheetSwapped},
    {{"-l", "-p"}, "isf", Row::isf, true, true, false, Row::noCurve, true, Data::sheet},
    {{"-m"}, "dat", Row::mathcad, true, true, false, Row::noCurve, true, Data::mathcad},
    {{"-m", "-p-"}, "csv", Row::noHeader, true, true, false, Row::noCurve, true, Data::mathcad},
    {{"-m", "-r-"}, "dat", Row::mathcad, true, true, false, Row::binaryCurve, true, Data::mathcad},
};

std::string expectedOutput(const Form& f, const Row& row)
{
    std::string out;
    if (row.header == Row::isf)
        out += isfText(f, row.eight, row.bin, row.lsb);
    else if (row.header == Row::mathcad)
        out += mathcadText(f);
    // Points are widened to 64 bits before the count is formed. For "-m -r-" the count is that of
    // 8-bit samples, 500 for 500 points, although the text that follows is longer.
    if (row.curve != Row::noCurve)
        out += curveText(row.curve == Row::binaryCurve, (row.curveEight ? 1u : 2u) * std::uint64_t{f.points()});
    return out + samplesText(f, row.data);
}

TEST(WfmConversion, EveryOutputFormFromBothForms)
{
    // The second form has odd sample and charge lengths, so nothing after the image is aligned to
    // two bytes. The third has no charge at all, so its samples follow the image directly.
    const Form forms[] = {shortForm(500), extendedForm(301, 5), extendedForm(40, 0)};
    for (const Form& f : forms) {
        for (const Row& row : rows) {
            std::string argText;
            for (const std::string& a : row.args)
                argText += a + " ";
            SCOPED_TRACE(std::string(f.what) + " " + argText);
            // Each row gets its own directory, so the listing below proves that the run made one
            // output and nothing else.
            TempDir dir;
            writeFileBytes(dir.file(f.input), f.file());
            RunResult run = runProgram(dir.path(), withArgs(row.args, f.input));
            std::string output = f.stem + row.ext;
            EXPECT_EQ(0, run.status);
            EXPECT_EQ("", run.out);
            EXPECT_EQ("Creating " + output + "\n", run.err);
            EXPECT_EQ(names({f.input, output}), listDir(dir.path()));
            std::string expected = expectedOutput(f, row);
            EXPECT_EQ(asText(Bytes(expected.begin(), expected.end())), asText(readFileBytes(dir.file(output))));
        }
    }
}

TEST(WfmConversion, SpreadsheetSnapsOnlyTheShortFormTrigger)
{
    // 500 points at 50 %: line 250 is the trigger, printed as exactly zero.
    Form f = shortForm(500);
    TempDir dir;
    writeFileBytes(dir.file("run.wfm"), f.file());
    RunResult run = runProgram(dir.path(), {"-l", "run.wfm"});
    ASSERT_EQ(0, run.status);
    std::string csv = readFileText(dir.file("run.csv"));
    char line[128];
    // Word 250 of the form is -27670, so the value on the trigger's line is 1.5625e-05 * -27670 =
    // -0.43234375.
    std::snprintf(line, sizeof line, "%0.9lg", 0.1 / 25 / 256 * static_cast<std::int16_t>(f.stored[250]));
    EXPECT_NE(std::string::npos, csv.find("\r\n0.000000000e+00," + std::string(line) + "\r\n"));
    // The first line lies 250 points before the trigger: -250 * 0.0002 = -0.05. Position 0 also
    // shows that no header comes before the data.
    EXPECT_EQ(0u, csv.find("-5.000000000e-02,"));
}

TEST(WfmConversion, EmptyRecordStillGetsItsCurveHeader)
{
    // No points with the short form's 32-byte charge, with an odd charge, and with no charge,
    // where the checksum follows the image directly.
    const Form forms[] = {shortForm(0), extendedForm(0, 3), extendedForm(0, 0)};
    for (const Form& f : forms) {
        SCOPED_TRACE(f.what);
        TempDir dir;
        writeFileBytes(dir.file(f.input), f.file());
        RunResult run = runProgram(dir.path(), {f.input});
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("Creating run.isf\n", run.err);
        EXPECT_EQ(isfText(f, true, true, true) + ":CURVE #10", readFileText(dir.file("run.isf")));
    }
}

TEST(WfmConversion, LeadingColonConvertsTheSame)
{
    Form plain[] = {shortForm(50), extendedForm(31, 3)};
    for (Form& f : plain) {
        SCOPED_TRACE(f.what);
        // Must be set before file() is called, since the builder reads it from the spec. The colon
        // is not part of the byte count, so the count characters stay the same and the image moves
        // by one byte.
        f.spec.colon = true;
        Bytes file = f.file();
        ASSERT_EQ(':', file[0]);
        TempDir dir;
        writeFileBytes(dir.file(f.input), file);
        RunResult run = runProgram(dir.path(), {"-8-", f.input});
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("Creating run.isf\n", run.err);
        // At two bytes per sample, 50 points make "#3100" and 31 points "#262".
        EXPECT_EQ(isfText(f, false, true, true) + curveText(true, 2 * f.points()) + samplesText(f, Data::bin16lsb),
                  readFileText(dir.file("run.isf")));
    }
}

TEST(WfmConversion, CountCharactersAndWordsAreNotChecked)
{
    Form forms[] = {shortForm(20), extendedForm(21, 3)};
    for (Form& f : forms) {
        SCOPED_TRACE(f.what);
        // The loop below starts at offset 8 and so leaves the count digit at offset 7 alone; the
        // image therefore stays where it was. For 20 points, offsets 8 to 10 become '9' and 11 to
        // 18 the odd words. As neither lies in a summed block, no checksum message may appear.
        Bytes file = f.file();
        // Wrong count characters (same number of them) and nonsense words.
        for (std::size_t i = 8; i < f.imageStart(); ++i)
            file[i] = i < 8 + f.countDigits() ? '9' : static_cast<unsigned char>(0xA5 + i);
        TempDir dir;
        writeFileBytes(dir.file(f.input), file);
        RunResult run = runProgram(dir.path(), {"-r", f.input});
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("Creating run.wav\n", run.err);
        EXPECT_EQ(samplesText(f, Data::bin8), readFileText(dir.file("run.wav")));
    }
}

TEST(WfmConversion, CountDigitZero)
{
    // No count characters: the two words follow the digit.
    Form f = shortForm(4);
    // The file is put together by hand because countDigits() and the offsets built on it expect at
    // least one count character. Eight zero bytes stand for the two words.
    Bytes file;
    std::string prefix = "LLWFM #0";
    file.insert(file.end(), prefix.begin(), prefix.end());
    file.insert(file.end(), 8, 0);
    Bytes image = packImage(f.spec.header, false);
    file.insert(file.end(), image.begin(), image.end());
    // Both charge areas are zeros and so add nothing to the sum; the image and the sample words
    // are the parts that have to be added.
    file.insert(file.end(), 32, 0);
    unsigned sum = 0;
    for (std::size_t i = 0; i < image.size(); i += 2)
        sum += (image[i] << 8) | image[i + 1];
    for (std::uint16_t w : f.stored) {
        file.push_back(static_cast<unsigned char>(w >> 8));
        file.push_back(static_cast<unsigned char>(w & 0xFF));
        sum += w;
    }
    file.insert(file.end(), 32, 0);
    // The sum is stored high byte first. If it were wrong the run would still end with status 0,
    // but a "Bad Checksum" line would follow "Creating run.wav" and fail the comparison of
    // run.err.
    file.push_back(static_cast<unsigned char>((sum >> 8) & 0xFF));
    file.push_back(static_cast<unsigned char>(sum & 0xFF));
    TempDir dir;
    writeFileBytes(dir.file("run.wfm"), file);
    RunResult run = runProgram(dir.path(), {"-r", "-8-", "-s-", "run.wfm"});
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("Creating run.wav\n", run.err);
    EXPECT_EQ(samplesText(f, Data::bin16msb), readFileText(dir.file("run.wav")));
}

// ---------------------------------------------------------------- refusals

// Converts path in this process with the default settings (eight as given)
// and returns the reader's Status, with the standard error text in err.
Status readerResult(const std::string& path, std::string& err, bool eight = true)
{
    ConversionSettings settings;
    // A 16-bit conversion needs both fields changed together: eight goes off and vertDiv becomes
    // 256, the factor between the 8-bit step of 0.004 and the 16-bit step of 1.5625e-05.
    if (!eight) {
        settings.eight = 0;
        settings.vertDiv = 256.0;
    }
    return convertedInProcess(settings, path, err, InputKind::wfm);
}

// The same as a number: the error number, 1001 for a failure that ends the file.
int readerStatus(const std::string& path, std::string& err, bool eight = true)
{
    Status status = readerResult(path, err, eight);
    // A failure in the file's data can carry the error number 0, as NegativeChargeLengthFails
    // shows, and so would look like success here. Tests of such files ask readerResult() for
    // inData() instead.
    return !status.ok() && status.saidAll ? 1001 : status.error;
}

TEST(WfmConversion, UnknownMagicIsRefused)
{
    Bytes good = shortForm(10).file();
    struct Case {
        const char* what;
        // Each text is exactly seven characters long, so copying it over the file keeps every
        // later byte in its place. "LLWFM#0" thus puts the hash where the space belongs.
        std::string start;  // replaces the first seven bytes
        bool colon;
    };
    const Case cases[] = {
        {"lower case", "llwfm #", false},   {"missing space", "LLWFM#0", false}, {"other letter", "LLWFX #", false},
        {"first letter", "XLWFM #", false}, {"no hash", "LLWFM 1", false},       {"two spaces", "LLWFM  ", false},
        {"colon then lower case", "Llwfm #", true}, {"colon then junk", "LLWF2 #", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = good;
        // The start is overwritten before any colon is put in front, so "Llwfm #" ends up as
        // ":Llwfm #" and the text after the colon is what gets judged.
        std::copy(c.start.begin(), c.start.end(), file.begin());
        if (c.colon)
            file.insert(file.begin(), ':');
        TempDir dir;
        writeFileBytes(dir.file("run.wfm"), file);
        // next.wfm does not exist, yet no message may name it: the run stops at the first refused
        // file. Even with -i no summary appears, because the refusal comes before the header is
        // read.
        RunResult run = runProgram(dir.path(), {"-i", "run.wfm", "next.wfm"});
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ("Error Converting run.wfm\n", run.err);
        EXPECT_EQ(names({"run.wfm"}), listDir(dir.path()));
        // The same file read in this process gives a data error and prints nothing, so the "Error
        // Converting" line above comes from the reader's caller.
        std::string err;
        EXPECT_TRUE(readerResult(dir.file("run.wfm"), err).inData());
        EXPECT_EQ("", err);
        EXPECT_EQ(names({"run.wfm"}), listDir(dir.path()));
    }
}

TEST(WfmConversion, CountDigitOutsideDigitsIsRefused)
{
    const Form forms[] = {shortForm(10), extendedForm(10, 2)};
    // '/' and ':' are the characters just below '0' and just above '9', which catches a range
    // check that is off by one. 0xB3 is '3' with the top bit set, and catches a check that masks
    // that bit away.
    const unsigned char digits[] = {'A', '/', ':', ' ', 0x00, 0xB3};
    for (const Form& f : forms) {
        for (unsigned char d : digits) {
            SCOPED_TRACE(testing::Message() << f.what << " digit " << static_cast<int>(d));
            Bytes file = f.file();
            // Offset 7 is the count digit, right after the seven characters of the magic; this
            // holds because neither form has a leading colon here.
            file[7] = d;
            TempDir dir;
            writeFileBytes(dir.file(f.input), file);
            RunResult run = runProgram(dir.path(), {"-i", f.input});
            EXPECT_EQ(1, run.status);
            EXPECT_EQ("", run.out);
            EXPECT_EQ("Error Converting " + f.input + "\n", run.err);
            EXPECT_EQ(names({f.input}), listDir(dir.path()));
            std::string err;
            EXPECT_TRUE(readerResult(dir.file(f.input), err).inData());
            EXPECT_EQ("", err);
        }
    }
}

// ---------------------------------------------------------------- checksum

TEST(WfmConversion, ChecksumMessagesOfBothForms)
{
    Form shortFile = shortForm(100);
    shortFile.spec.corruptChecksum = true;
    Form extendedFile = extendedForm(101, 7);
    extendedFile.spec.corruptChecksum = true;

    {
        TempDir dir;
        Bytes file = shortFile.file();
        // Makes sure that the file really holds a wrong sum; if the two agreed by chance, the
        // message expected below would be wrong.
        ASSERT_NE(fileChecksum(shortFile, file), storedChecksum(file));
        writeFileBytes(dir.file("run.wfm"), file);
        RunResult run = runProgram(dir.path(), {"run.wfm"});
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("", run.out);
        // The samples are written before the sum can be compared, so the message follows the
        // creation line. It is a warning: the status stays 0 and the output is complete.
        EXPECT_EQ("Creating run.isf\nBad Checksum in run.wfm, Data may be Invalid\n", run.err);
        EXPECT_EQ(isfText(shortFile, true, true, true) + curveText(true, 100) + samplesText(shortFile, Data::bin8),
                  readFileText(dir.file("run.isf")));
    }
    {
        TempDir dir;
        Bytes file = extendedFile.file();
        // Taken from the file's bytes, because the extended form's message names the sum the
        // reader computed.
        unsigned sum = fileChecksum(extendedFile, file);
        ASSERT_NE(sum, storedChecksum(file));
        writeFileBytes(dir.file("run.wf1"), file);
        RunResult run = runProgram(dir.path(), {"run.wf1"});
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ("Creating run.isf\n" + badChecksumText(extendedFile, sum), run.err);
        EXPECT_EQ(isfText(extendedFile, true, true, true) + curveText(true, 101) +
                      samplesText(extendedFile, Data::bin8),
                  readFileText(dir.file("run.isf")));
    }
}

TEST(WfmConversion, ChecksumCoversExactlyItsWords)
{
    struct Case {
        const char* what;
        bool extended;
        // Offset of the damaged byte from the start of the header image, or
        // from the end of the file when negative.
        long offset;
        // Whether the damaged byte belongs to a summed word, and so whether the message is
        // expected.
        bool summed;
    };
    // Short form of 10 points: image 124, charge 32, samples 20, charge 32.
    // Extended form of 9 points, charge 3: image 196, charge 3, samples 9.
    const Case cases[] = {
        {"short: image", false, 5, true},
        {"short: leading charge", false, 124 + 31, true},
        {"short: sample", false, 124 + 32 + 3, true},
        {"short: trailing charge", false, 124 + 32 + 20, true},
        {"short: count characters", false, -(124 + 32 + 20 + 32 + 2 + 8 + 1), false},
        {"short: words", false, -(124 + 32 + 20 + 32 + 2 + 3), false},
        {"extended: reserved image bytes", true, 160, true},
        {"extended: image tail", true, 195, true},
        {"extended: leading charge", true, 196 + 1, true},
        {"extended: odd last charge byte", true, 196 + 2, false},
        {"extended: sample", true, 196 + 3 + 4, true},
        {"extended: odd last sample byte", true, 196 + 3 + 8, false},
        {"extended: trailing charge", true, 196 + 3 + 9, true},
        {"extended: odd last trailing charge byte", true, 196 + 3 + 9 + 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Form f = c.extended ? extendedForm(9, 3) : shortForm(10);
        Bytes file = f.file();
        std::size_t at = c.offset >= 0 ? f.imageStart() + static_cast<std::size_t>(c.offset)
                                       : file.size() - static_cast<std::size_t>(-c.offset);
        // Keeps the damage out of the stored checksum itself. A change there would cause a
        // mismatch without saying anything about which bytes are summed.
        ASSERT_LT(at, file.size() - 2);
        // Flipping the lowest bit changes a word by 256 in its high byte or by 1 in its low byte,
        // so a summed byte always alters the 16-bit total.
        file[at] = static_cast<unsigned char>(file[at] ^ 0x01);
        unsigned sum = fileChecksum(f, file);
        // Checks the table against fileChecksum() before the program runs. With a charge of 3,
        // bytes 0 and 1 form a word and byte 2 is left over, so damage to byte 2 must leave the
        // sum alone.
        ASSERT_EQ(c.summed, sum != storedChecksum(file));
        TempDir dir;
        writeFileBytes(dir.file(f.input), file);
        RunResult run = runProgram(dir.path(), {"-r", f.input});
        std::string expectedErr = "Creating run.wav\n";
        if (c.summed)
            expectedErr += badChecksumText(f, sum);
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(expectedErr, run.err);
    }
}

TEST(WfmConversion, RunGoesOnAfterABadChecksum)
{
    Form bad = shortForm(10);
    bad.spec.corruptChecksum = true;
    // A charge of one byte forms no whole word, so both charge areas add nothing to this file's
    // sum.
    Form good = extendedForm(11, 1);
    TempDir dir;
    writeFileBytes(dir.file("a.wfm"), bad.file());
    writeFileBytes(dir.file("b.wf1"), good.file());
    RunResult run = runProgram(dir.path(), {"-r", "a.wfm", "b.wf1"});
    // A bad checksum neither ends the run nor changes the exit status, unlike the refusals above,
    // where the files after the failing one are not reached.
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("Creating a.wav\nBad Checksum in a.wfm, Data may be Invalid\nCreating b.wav\n", run.err);
    EXPECT_EQ(samplesText(bad, Data::bin8), readFileText(dir.file("a.wav")));
    EXPECT_EQ(samplesText(good, Data::bin8), readFileText(dir.file("b.wav")));
}

// ---------------------------------------------------------------- no output

TEST(WfmConversion, WaveAndHeaderOffConvertsNothing)
{
    Form forms[] = {shortForm(30), extendedForm(31, 3)};
    for (Form& f : forms) {
        SCOPED_TRACE(f.what);
        {
            TempDir dir;
            writeFileBytes(dir.file(f.input), f.file());
            RunResult run = runProgram(dir.path(), {"-p-", "-d-", f.input});
            EXPECT_EQ(0, run.status);
            EXPECT_EQ("", run.out);
            EXPECT_EQ("No data was converted\n", run.err);
            EXPECT_EQ(names({f.input}), listDir(dir.path()));
        }
        {
            TempDir dir;
            writeFileBytes(dir.file(f.input), f.file());
            // The header is still read and reported with -i although nothing will be written; the
            // summary comes before the note.
            RunResult run = runProgram(dir.path(), {"-i", "-p-", "-d-", f.input});
            EXPECT_EQ(0, run.status);
            EXPECT_EQ(f.input + ":\n" + summaryText(f.points()) + "\nNo data was converted\n", run.err);
            EXPECT_EQ(names({f.input}), listDir(dir.path()));
        }
        {
            // The checksum is still verified, before the note.
            f.spec.corruptChecksum = true;
            Bytes file = f.file();
            TempDir dir;
            writeFileBytes(dir.file(f.input), file);
            // -r turns off the preamble and curve header, so with -d- nothing is left to write,
            // the same outcome as "-p- -d-".
            RunResult run = runProgram(dir.path(), {"-d-", "-r", f.input});
            EXPECT_EQ(0, run.status);
            EXPECT_EQ(badChecksumText(f, fileChecksum(f, file)) + "No data was converted\n", run.err);
            EXPECT_EQ(names({f.input}), listDir(dir.path()));
            f.spec.corruptChecksum = false;
        }
    }
}

// ---------------------------------------------------------------- reports

TEST(WfmConversion, InfoAndDebugOutput)
{
    const Form forms[] = {shortForm(500), extendedForm(301, 5)};
    for (const Form& f : forms) {
        SCOPED_TRACE(f.what);
        std::string dump = dumpText(f);
        // Checks the helper itself: 32 lines for the short form, and the seven acquisition lines
        // more for the extended one.
        EXPECT_EQ(f.extended ? 39 : 32, std::count(dump.begin(), dump.end(), '\n'));
        std::string expectedIsf = isfText(f, true, true, true) + curveText(true, f.points()) +
                                  samplesText(f, Data::bin8);
        {
            TempDir dir;
            writeFileBytes(dir.file(f.input), f.file());
            RunResult run = runProgram(dir.path(), {"-i", f.input});
            EXPECT_EQ(0, run.status);
            EXPECT_EQ("", run.out);
            EXPECT_EQ(f.input + ":\n" + summaryText(f.points()) + "\nCreating run.isf\n", run.err);
            EXPECT_EQ(expectedIsf, readFileText(dir.file("run.isf")));
        }
        {
            TempDir dir;
            writeFileBytes(dir.file(f.input), f.file());
            RunResult run = runProgram(dir.path(), {"-~", f.input});
            EXPECT_EQ(0, run.status);
            // The dump goes to standard output and the creation line to standard error, which
            // keeps the dump usable on its own.
            EXPECT_EQ(dump, run.out);
            EXPECT_EQ("Creating run.isf\n", run.err);
            EXPECT_EQ(expectedIsf, readFileText(dir.file("run.isf")));
        }
        {
            // Both streams into one file: the dump, the summary, the creation
            // line, the checksum message.
            Form bad = f;
            bad.spec.corruptChecksum = true;
            Bytes file = bad.file();
            std::string message = badChecksumText(f, fileChecksum(bad, file));
            TempDir dir;
            writeFileBytes(dir.file(f.input), file);
            // With both streams in one file the order of writing becomes visible. Standard output
            // is buffered when it goes to a file, so the dump can come first just when it has been
            // flushed before the summary is written.
            RunResult run = runCommand(dir.path(), "/bin/sh",
                                       {"-c", targetCommandText(VELTRANE_BINARY) + " -~ -i " + f.input + " >all 2>&1"});
            EXPECT_EQ(0, run.status);
            EXPECT_EQ(dump + f.input + ":\n" + summaryText(f.points()) + "\nCreating run.isf\n" + message,
                      readFileText(dir.file("all")));
            EXPECT_EQ(expectedIsf, readFileText(dir.file("run.isf")));
        }
    }
}

// ---------------------------------------------------------------- truncation

TEST(WfmConversion, TruncatedFileFailsAndKeepsItsPartialOutput)
{
    // Kept small because every possible length is tried with a run of its own: the files are 229
    // and 232 bytes long, which makes 461 runs.
    const Form forms[] = {shortForm(10), extendedForm(9, 3)};
    for (const Form& f : forms) {
        Bytes file = f.file();
        std::string full = isfText(f, true, true, true) + curveText(true, f.points()) + samplesText(f, Data::bin8);
        std::size_t preamble = isfText(f, true, true, true).size();
        std::size_t curve = curveText(true, f.points()).size();
        std::size_t dataStart = f.imageStart() + f.imageLength();
        for (std::size_t cut = 0; cut < file.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << f.what << " cut at " << cut << " of " << file.size());
            TempDir dir;
            writeFileBytes(dir.file(f.input), Bytes(file.begin(), file.begin() + static_cast<long>(cut)));
            RunResult run = runProgram(dir.path(), {f.input, "never.wfm"});
            EXPECT_EQ(1, run.status);
            EXPECT_EQ("", run.out);
            // As long as the header image is incomplete no output is created. From its last byte
            // on, run.isf exists and holds at least the preamble.
            if (cut < dataStart) {
                EXPECT_EQ("Error Converting " + f.input + "\n", run.err);
                EXPECT_EQ(names({f.input}), listDir(dir.path()));
                continue;
            }
            EXPECT_EQ("Creating run.isf\nError Converting " + f.input + "\n", run.err);
            ASSERT_EQ(names({f.input, "run.isf"}), listDir(dir.path()));
            std::size_t into = cut - dataStart;
            std::size_t written = preamble;
            // The curve header follows once the leading charge has been read whole, and then each
            // complete sample. A short file cut at 182 has 39 bytes after the image: 32 of charge
            // and 7 of samples, so three samples are written and the odd byte is not. The minimum
            // keeps trailing charge and checksum bytes from counting as samples.
            if (into >= f.chargeLength())
                written += curve + std::min<std::size_t>((into - f.chargeLength()) / f.sampleBytes(), f.points());
            EXPECT_EQ(full.substr(0, written), readFileText(dir.file("run.isf")));
        }
    }
}

TEST(WfmConversion, TruncatedFileStatusIsAnErrorNumber)
{
    // One cut in each region: magic, count digit, count characters, words,
    // image, leading charge, samples, trailing charge, checksum.
    const Form forms[] = {shortForm(10), extendedForm(9, 3)};
    for (const Form& f : forms) {
        Bytes file = f.file();
        std::size_t image = f.imageStart();
        std::size_t data = image + f.imageLength();
        std::size_t samples = data + f.chargeLength();
        std::size_t trailing = samples + f.sampleBytes() * f.points();
        // With 10 short-form points the image starts at 19, so the first five cuts fall at 0, 3,
        // 7, 9 and 17, one in each part before it.
        const std::size_t cuts[] = {0, 3, 7, 9, image - 2, image + 60, data + 1, samples + 3, trailing + 1,
                                    file.size() - 1};
        for (std::size_t cut : cuts) {
            SCOPED_TRACE(testing::Message() << f.what << " cut at " << cut);
            TempDir dir;
            writeFileBytes(dir.file(f.input), Bytes(file.begin(), file.begin() + static_cast<long>(cut)));
            std::string err;
            // Running out of data gives EIO wherever it happens, even inside the magic, whereas a
            // complete but wrong magic is a data error.
            EXPECT_EQ(EIO, readerStatus(dir.file(f.input), err));
            // The reader was given the full path here, so the creation line names the output by
            // its full path as well.
            EXPECT_EQ(cut < data ? "" : "Creating " + dir.file("run.isf") + "\n", err);
        }
    }
}

// ---------------------------------------------------------------- state between files

TEST(WfmConversion, EarlierIsfFileDoesNotShiftSpreadsheetTimes)
{
    std::string preamble = isfPreamble(8, false, false);
    std::size_t at = preamble.find("XZERO 0;");
    // Stops the test if the preamble has no such field; replace() with npos as its position would
    // throw.
    ASSERT_NE(std::string::npos, at);
    preamble.replace(at, 8, "XZERO 0.5;");
    Bytes isf = buildIsf(preamble, {1, 2, 3, 4, 5, 6, 7, 8}, false, false);
    Form f = shortForm(500);

    std::string alone;
    {
        TempDir dir;
        writeFileBytes(dir.file("b.wfm"), f.file());
        RunResult run = runProgram(dir.path(), {"-l", "b.wfm"});
        ASSERT_EQ(0, run.status);
        // The spreadsheet made without an earlier file is the reference for the run below, and is
        // itself checked against the worked-out text.
        alone = readFileText(dir.file("b.csv"));
        EXPECT_EQ(samplesText(f, Data::sheet), alone);
    }
    TempDir dir;
    writeFileBytes(dir.file("a.isf"), isf);
    writeFileBytes(dir.file("b.wfm"), f.file());
    RunResult run = runProgram(dir.path(), {"-l", "a.isf", "b.wfm"});
    EXPECT_EQ(0, run.status);
    // An ISF input is announced with "Creating2", a binary one with "Creating". The first time
    // expected in a.csv is 0.4992, which is 0.5 less 0.0008, so the offset was in use just before
    // b.wfm was read.
    EXPECT_EQ("Creating2 a.csv\nCreating b.csv\n", run.err);
    // The ISF file's own times do carry its offset.
    EXPECT_EQ(0u, readFileText(dir.file("a.csv")).find("4.99200000"));
    EXPECT_EQ(alone, readFileText(dir.file("b.csv")));

    // The dump of the binary file shows no offset either.
    TempDir debugDir;
    writeFileBytes(debugDir.file("a.isf"), isf);
    writeFileBytes(debugDir.file("b.wfm"), f.file());
    RunResult debug = runProgram(debugDir.path(), {"-l", "-~", "a.isf", "b.wfm"});
    EXPECT_EQ(0, debug.status);
    std::string dump = dumpText(f);
    // Guards the subtraction below: with a shorter output the unsigned difference would wrap and
    // substr() would throw.
    ASSERT_GE(debug.out.size(), dump.size());
    // b.wfm is the last input, so its dump ends the output. dumpText() has "horzOffset = 0", which
    // would differ if the 0.5 had stayed behind.
    EXPECT_EQ(dump, debug.out.substr(debug.out.size() - dump.size()));
    // Shows that the offset of a.isf really was read; without this the comparison above could pass
    // for an offset that never arrived.
    EXPECT_NE(std::string::npos, debug.out.find("horzOffset = 0.5\n"));
}

// ---------------------------------------------------------------- mends

TEST(WfmConversion, NegativeChargeLengthFails)
{
    // Built with a charge of 0 and changed afterwards, because extendedForm() uses the charge as a
    // length and cannot take a negative one.
    Form f = extendedForm(10, 0);
    f.spec.header.acqCharge = -2;
    TempDir dir;
    writeFileBytes(dir.file(f.input), f.file());
    RunResult run = runProgram(dir.path(), {f.input});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("", run.out);
    // The failure comes after the output is opened and the preamble written, but before the curve
    // header, since the leading charge is read between the two.
    EXPECT_EQ("Creating run.isf\nError Converting run.wf1\n", run.err);
    // The preamble had been written; the file is closed with it.
    EXPECT_EQ(isfText(f, true, true, true), readFileText(dir.file("run.isf")));
    std::string err;
    Status s = readerResult(dir.file(f.input), err);
    EXPECT_TRUE(s.inData());
    EXPECT_EQ(0, s.error);
}

// A file that holds only the container prefix, the header image and a few
// bytes of data.
Bytes headOnly(const WaveformHeader& h, bool extended)
{
    // A count digit of 0 needs no count characters, so the prefix has the same length whatever
    // number of points the header claims.
    std::string prefix = extended ? "LLWF1 #0" : "LLWFM #0";
    Bytes file(prefix.begin(), prefix.end());
    file.insert(file.end(), 8, 0);
    Bytes image = packImage(h, extended);
    file.insert(file.end(), image.begin(), image.end());
    // Enough for the short form's 32 bytes of charge and four 16-bit samples; an extended file
    // with no charge has all 40 as samples. Any larger count runs out of data quickly.
    file.insert(file.end(), 40, 0);
    return file;
}

// The block header gives the number of count digits as a single digit, so 999999999 is the largest
// byte count it can state. 500000000 points at two bytes each need 1000000000, ten digits, and
// must be refused before the output is created; outputs without a binary block header have no such
// limit.
TEST(WfmConversion, CurveByteCountOfTenDigitsIsRefused)
{
    struct Case {
        const char* what;
        bool extended;
        std::uint32_t points;
        std::vector<std::string> args;
        bool refused;
        const char* output;
        // The reader called in this process gets settings, not switches, so the sample width has
        // to be worked out from the arguments: 8 bits unless -8- is among them.
        bool eight() const { return std::find(args.begin(), args.end(), "-8-") == args.end(); }
    };
    const Case cases[] = {
        {"16-bit 2N = 1e9", false, 500000000, {"-8-"}, true, nullptr},
        {"16-bit 2N just below", false, 499999999, {"-8-"}, false, "run.isf"},
        {"8-bit N = 1e9", false, 1000000000, {}, true, nullptr},
        {"8-bit N just below", false, 999999999, {}, false, "run.isf"},
        {"no preamble, still a block header", false, 500000000, {"-8-", "-p-"}, true, nullptr},
        {"raw: no block header", false, 500000000, {"-8-", "-r"}, false, "run.wav"},
        {"ascii: no block header", false, 500000000, {"-8-", "-b-"}, false, "run.asc"},
        {"no samples", false, 500000000, {"-8-", "-d-"}, false, "run.wav"},
        {"extended 8-bit", true, 1000000000, {}, true, nullptr},
        {"extended 16-bit", true, 500000000, {"-8-"}, true, nullptr},
        {"extended 16-bit below", true, 499999999, {"-8-"}, false, "run.isf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WaveformHeader h = exampleHeader(c.points);
        h.acqLength = c.points;
        h.acqTrigPos = 0.5;
        h.acqCharge = 0;
        std::string input = c.extended ? "run.wf1" : "run.wfm";
        TempDir dir;
        writeFileBytes(dir.file(input), headOnly(h, c.extended));
        RunResult run = runProgram(dir.path(), withArgs(withArgs(c.args, "-i"), input));
        // Both kinds of case end with status 1: the refused ones because of the count, the others
        // because the file holds just 40 bytes of data. The messages and the directory listing
        // tell them apart.
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        std::string expected = input + ":\n" + summaryText(c.points) + "\n";
        if (c.refused) {
            EXPECT_EQ(expected + "Error Converting " + input + "\n", run.err);
            EXPECT_EQ(names({input}), listDir(dir.path()));
            std::string err;
            // Repeats the refusal with the case's sample width alone; its other switches are not
            // passed on. No creation line may be printed here either.
            EXPECT_NE(0, readerStatus(dir.file(input), err, c.eight()));
            EXPECT_EQ("", err);
            EXPECT_EQ(names({input}), listDir(dir.path()));
        } else {
            // Converted until the data ran out.
            EXPECT_EQ(expected + "Creating " + c.output + "\nError Converting " + input + "\n", run.err);
            EXPECT_EQ(names({input, c.output}), listDir(dir.path()));
        }
    }
}

TEST(WfmConversion, CurveHeaderJustBelowTheLimit)
{
    WaveformHeader h = exampleHeader(499999999);
    TempDir dir;
    writeFileBytes(dir.file("run.wfm"), headOnly(h, false));
    RunResult run = runProgram(dir.path(), {"-8-", "run.wfm"});
    EXPECT_EQ(1, run.status);
    std::string isf = readFileText(dir.file("run.isf"));
    // The 40 data bytes: 32 of charge, then 4 samples of zero.
    std::string tail = ":CURVE #9999999998" + std::string(8, '\0');
    // The expected tail is the digit 9, the nine-digit count 999999998, then eight zero bytes. The
    // size check keeps the substr() position below from wrapping when the output is too short.
    ASSERT_GE(isf.size(), tail.size());
    EXPECT_EQ(tail, isf.substr(isf.size() - tail.size()));
}

TEST(WfmConversion, WriteErrorOnAFullDevice)
{
    struct Case {
        const char* what;
        Form form;
        std::vector<std::string> args;
        const char* output;
    };
    const Case cases[] = {
        // Small enough to sit in the stream's buffer until the close.
        {"short form isf", shortForm(100), {}, "run.isf"},
        {"extended form isf", extendedForm(101, 3), {}, "run.isf"},
        {"preamble only", shortForm(100), {"-d-"}, "run.wav"},
        {"mathcad", shortForm(100), {"-m"}, "run.dat"},
        {"spreadsheet", extendedForm(50, 1), {"-l"}, "run.csv"},
        // Larger than the buffer: the failure shows while samples are written.
        {"large", shortForm(400000), {"-8-"}, "run.isf"},
        {"large spreadsheet", shortForm(40000), {"-l"}, "run.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFileBytes(dir.file(c.form.input), c.form.file());
        // On Linux /dev/full can be opened but refuses every write for lack of space. With the
        // link in place under the output's name the creation succeeds, and the failure comes when
        // data is written out.
        ASSERT_EQ(0, symlink("/dev/full", dir.file(c.output).c_str()));
        RunResult run = runProgram(dir.path(), withArgs(withArgs(c.args, c.form.input), "never.wfm"));
        EXPECT_EQ(1, run.status);
        EXPECT_EQ("", run.out);
        // A failed write has its own message in place of "Error Converting" and also ends the run:
        // never.wfm does not exist, and no message names it.
        EXPECT_EQ("Creating " + std::string(c.output) + "\nWrite Error on " + c.output + "\n", run.err);
    }
}

}  // namespace
