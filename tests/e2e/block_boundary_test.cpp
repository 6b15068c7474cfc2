// SPDX-License-Identifier: Apache-2.0
// Binary outputs of records that span several of the readers' 512 KiB
// sample blocks: the whole record converts, and a file cut at, before or
// after a block boundary (or inside a two-byte sample there) writes exactly
// the samples before the first missing byte, then fails.
#include "support/harness.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::size_t blockBytes = 1 << 19;

struct Kind {
    const char* name;
    std::size_t sampleBytes;
    bool lsb;
};

// Raw 8-bit output (-r) of ISF samples: the high byte of every complete
// sample before the cut.
Bytes rawBefore(const Bytes& file, std::size_t samplesAt, std::size_t cut, std::size_t sampleBytes, bool lsb)
{
    Bytes raw;
    for (std::size_t i = samplesAt; i + sampleBytes <= cut; i += sampleBytes)
        raw.push_back(file[i + (lsb ? sampleBytes - 1 : 0)]);
    return raw;
}

TEST(BlockBoundaries, CutsAroundEveryBlockBoundaryKeepTheSamplesBeforeThem)
{
    const Kind kinds[] = {{"isf8", 1, false}, {"isf16", 2, false}, {"isf16lsb", 2, true}};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Three blocks and a part of a fourth.
        const auto points = static_cast<std::uint32_t>((3 * blockBytes + 1000) / kind.sampleBytes);
        std::vector<std::uint16_t> samples(points);
        for (std::uint32_t i = 0; i < points; ++i) {
            std::uint16_t w = sineWord(i, 5000) ^ static_cast<std::uint16_t>(i * 40503u);
            samples[i] = kind.sampleBytes == 1 ? static_cast<std::uint16_t>(w >> 8) : w;
        }
        const std::string preamble = isfPreamble(points, kind.sampleBytes == 2, kind.lsb);
        const Bytes file = buildIsf(preamble, samples, kind.sampleBytes == 2, kind.lsb);
        const std::size_t samplesAt = preamble.size();

        TempDir dir;
        writeFileBytes(dir.file("run.isf"), file);
        RunResult whole = runProgram(dir.path(), {"-r", "run.isf"});
        ASSERT_EQ(0, whole.status) << whole.err;
        EXPECT_TRUE(rawBefore(file, samplesAt, file.size(), kind.sampleBytes, kind.lsb) ==
                    readFileBytes(dir.file("run.wav")));

        for (std::size_t boundary = 1; boundary <= 3; ++boundary) {
            for (std::size_t delta : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
                // delta 0 and 1 are the boundary and the byte after it;
                // 2 and 3 the two bytes before it.
                std::size_t at = samplesAt + boundary * blockBytes;
                std::size_t cut = delta < 2 ? at + delta : at - (delta - 1);
                SCOPED_TRACE("first " + std::to_string(cut) + " bytes");
                writeFileBytes(dir.file("run.isf"),
                               Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut)));
                RunResult run = runProgram(dir.path(), {"-r", "run.isf"});
                EXPECT_EQ(1, run.status);
                EXPECT_EQ("Creating2 run.wav\nError Converting run.isf\n", run.err);
                EXPECT_TRUE(rawBefore(file, samplesAt, cut, kind.sampleBytes, kind.lsb) ==
                            readFileBytes(dir.file("run.wav")));
            }
        }
    }
}

}  // namespace
