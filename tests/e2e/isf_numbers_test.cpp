// ISF preamble numbers in every spelling the reader knows, through the built
// program: the header dump shows the value as read, and a binary waveform
// file made with -w carries its exact bits (the sign and payload of a NaN
// too). Quoted values reach the number reader whole, blanks and all.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

struct Case {
    const char* xincr;  // the value as it stands in the preamble
    std::uint64_t bits;
    const char* shown;  // "%lg" as the header dump shows it
};

const Case cases[] = {
    {"2.0E-4", 0x3F2A36E2EB1C432Du, "0.0002"},
    {"\"0x1p-3\"", 0x3FC0000000000000u, "0.125"},
    {"\"  -0X1.8P+1\"", 0xC008000000000000u, "-3"},
    {"\"\t1.5e3V\"", 0x4097700000000000u, "1500"},
    {"\"1e400\"", 0x7FF0000000000000u, "inf"},
    {"\"-1e-400\"", 0x8000000000000000u, "-0"},
    {"inf", 0x7FF0000000000000u, "inf"},
    {"\"-Infinity\"", 0xFFF0000000000000u, "-inf"},
    {"\"+INF\"", 0x7FF0000000000000u, "inf"},
    {"NaN", 0x7FF8000000000000u, "nan"},
    {"\"-nan\"", 0xFFF8000000000000u, "-nan"},
    {"\"nan(123)\"", 0x7FF800000000007Bu, "nan"},
    {"\"-NAN(0x10)\"", 0xFFF8000000000010u, "-nan"},
    {"\"nan(017)\"", 0x7FF800000000000Fu, "nan"},
    {"\"nan(0xfffffffffffff)\"", 0x7FFFFFFFFFFFFFFFu, "nan"},
    {"\"nan(12 )\"", 0x7FF8000000000000u, "nan"},
    {"\"abc\"", 0x0000000000000000u, "0"},
};

// The eight bytes of horzScalePerPoint in a short-form file of n points.
std::uint64_t storedScale(const Bytes& file, std::uint32_t n)
{
    std::size_t image = 8 + std::to_string(2ULL * n + 198).size() + 8;
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 8; ++i)
        bits = (bits << 8) | file.at(image + 48 + i);
    return bits;
}

TEST(IsfNumbers, EverySpellingIsReadAndWrittenBitForBit)
{
    const std::uint32_t n = 16;
    std::vector<std::uint16_t> samples(n, 0x20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xincr);
        std::string preamble = isfPreamble(n, false, false);
        std::string plain = "XINCR 2.0E-4;";
        preamble.replace(preamble.find(plain), plain.size(), std::string("XINCR ") + c.xincr + ";");
        TempDir dir;
        writeFileBytes(dir.file("cap.isf"), buildIsf(preamble, samples, false, false));
        RunResult run = runProgram(dir.path(), {"-~", "-w", "cap.isf"});
        EXPECT_EQ(0, run.status);
        EXPECT_EQ("Creating2 cap.wfm\n", run.err);
        EXPECT_NE(std::string::npos, run.out.find(std::string("\nhorzScalePerPoint = ") + c.shown + "\n"))
            << run.out;
        char expected[20];
        std::snprintf(expected, sizeof expected, "%016llx", static_cast<unsigned long long>(c.bits));
        char stored[20];
        std::snprintf(stored, sizeof stored, "%016llx",
                      static_cast<unsigned long long>(storedScale(readFileBytes(dir.file("cap.wfm")), n)));
        EXPECT_STREQ(expected, stored);
    }
}

}  // namespace
