// Conversions whose bytes depend on how the host does its arithmetic, lays
// out its numbers and counts file offsets: double rounding of the sample
// values, the big-endian container header written from an ISF file, and
// inputs larger than 2 GiB. Every host gives the same bytes as here.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

// Values that sit next to a rounding boundary of their last printed digit,
// so that arithmetic done in a wider format than double (the x87 unit)
// prints another digit.
TEST(Platform, SampleValuesAreRoundedInDoublePrecision)
{
    struct Case {
        std::string isf;
        std::vector<std::string> args;
        std::string output;
        std::string expected;
    };
    const Case cases[] = {
        {":WFMPRE:BYT_NR 1;BIT_NR 8;ENCDG BIN;BN_FMT RI;BYT_OR MSB;NR_PT 1;XINCR 3.0E-5;YMULT 0.242099;"
         "YOFF 32.65;YZERO -0.049865;:CURVE #11K",
         {"-l"}, "cap.csv", "0.000000000e+00,10.2030276\r\n"},
        {std::string(":WFMPRE:BYT_NR 2;BIT_NR 16;ENCDG BIN;BN_FMT RI;BYT_OR MSB;NR_PT 2;YMULT 1.5625E-5;YOFF 0;"
                     "YZERO 0;:CURVE #14") + "\x4A\xDA\x4B\x0E",
         {"-m"}, "cap.csv", "2\r\n0\r\n0\r\n0.434937\r\n0.2994062\r\n0.3002187\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        TempDir dir;
        writeFileText(dir.file("cap.isf"), c.isf);
        std::vector<std::string> args = c.args;
        args.push_back("cap.isf");
        RunResult run = runProgram(dir.path(), args);
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("Creating2 " + c.output + "\n", run.err);
        EXPECT_EQ("", run.out);
        EXPECT_EQ(c.expected, readFileText(dir.file(c.output)));
    }
}

// A binary waveform file written from an ISF file counts its points in the
// header the reader decodes: the summary names them and every sample comes
// back. More points than one 64 KiB block holds, and a count of six digits.
TEST(Platform, BinaryFileFromIsfReadsBackWithItsPointCount)
{
    const std::uint32_t points = 70001;
    std::vector<std::uint16_t> samples(points);
    std::string list;
    for (std::uint32_t i = 0; i < points; ++i) {
        samples[i] = static_cast<std::uint16_t>((i * 37 + i / 256) & 0xFF);
        list += (i == 0 ? "" : ",") + std::to_string(static_cast<std::int8_t>(samples[i]));
    }
    TempDir dir;
    writeFileBytes(dir.file("cap.isf"), buildIsf(isfPreamble(points, false, false), samples, false, false));
    RunResult write = runProgram(dir.path(), {"-w", "cap.isf"});
    ASSERT_EQ(0, write.status) << write.err;
    EXPECT_EQ("Creating2 cap.wfm\n", write.err);
    Bytes written = readFileBytes(dir.file("cap.wfm"));
    ASSERT_EQ(14u + 8 + 124 + 32 + 2 * points + 32 + 2, written.size());
    EXPECT_EQ("LLWFM #6140200", asText(Bytes(written.begin(), written.begin() + 14)));

    RunResult read = runProgram(dir.path(), {"-i", "-p-", "-r", "-b-", "cap.wfm"});
    EXPECT_EQ(0, read.status);
    EXPECT_EQ("cap.wfm:\nCh1, DC coupling, 100mVolts/div, 10ms/div, 70001 points, Sample mode\nCreating cap.asc\n",
              read.err);
    EXPECT_EQ(list, readFileText(dir.file("cap.asc")));
}

// An input larger than 2 GiB (its tail a hole of zeros, which no
// conversion reads) converts as the same file without the tail does.
TEST(Platform, InputsLargerThan2GiBConvert)
{
    const std::vector<std::uint16_t> words = {0x0102, 0xFF80, 0x7F00, 0x1234, 0x8001};
    std::vector<std::uint16_t> bytes;
    for (std::uint16_t w : words)
        bytes.push_back(w & 0xFF);
    WfmSpec shortSpec;
    shortSpec.header = exampleHeader(5);
    WfmSpec extendedSpec;
    extendedSpec.extended = true;
    extendedSpec.header = exampleHeader(0);
    extendedSpec.header.acqLength = 5;
    extendedSpec.header.acqCharge = 32;
    struct Case {
        std::string name;
        Bytes file;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"cap.wfm", buildWfm(shortSpec, words), {"-i"}},
        {"cap.wf1", buildWfm(extendedSpec, bytes), {"-l"}},
        {"cap.isf", buildIsf(isfPreamble(5, true, true), words, true, true), {"-w"}},
        {"cap.isf", buildIsf(isfPreamble(5, false, false), bytes, false, false), {"-i", "-b-"}},
    };
    const long long size = 3LL << 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.args[0]);
        TempDir plain;
        TempDir large;
        writeFileBytes(plain.file(c.name), c.file);
        writeFileBytes(large.file(c.name), c.file);
        ASSERT_EQ(0, truncate(large.file(c.name).c_str(), static_cast<off_t>(size)));
        std::vector<std::string> args = c.args;
        args.push_back(c.name);
        RunResult expected = runProgram(plain.path(), args);
        RunResult run = runProgram(large.path(), args);
        EXPECT_EQ(0, expected.status) << expected.err;
        EXPECT_EQ(expected.status, run.status);
        EXPECT_EQ(expected.err, run.err);
        EXPECT_EQ(expected.out, run.out);
        std::vector<std::string> names = listDir(plain.path());
        ASSERT_EQ(names, listDir(large.path()));
        for (const std::string& name : names) {
            if (name == c.name)
                continue;
            EXPECT_EQ(asText(readFileBytes(plain.file(name))), asText(readFileBytes(large.file(name)))) << name;
        }
    }
}

}  // namespace
