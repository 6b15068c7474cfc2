// The numbers the WAV and sigrok writers carry: the sample rate from the
// seconds per point, and the largest record a WAV file can hold.
#include <cmath>
#include <limits>

#include "support/harness.h"
#include "writers/export_writer.h"
#include "writers/wav_writer.h"

namespace {

TEST(SampleRateHz, NearestWholeHertzHalvesUpAtLeastOne)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double secondsPerPoint;
        std::uint32_t rate;
    };
    const Case cases[] = {
        {0.0002, 5000},
        {0.4, 3},               // 1 / 0.4 is 2.5 as a double: the half rounds up
        {1.0 / 3.5, 4},         // 3.5 Hz
        {0.3, 3},               // 3.33 Hz
        {2.0, 1},               // 0.5 Hz rounds up to 1
        {3.0, 1},               // 0.33 Hz: at least 1
        {1e300, 1},
        {std::numeric_limits<double>::denorm_min(), 0},
        {1e-9, 1000000000},
        {4e-10, 2500000000u},
        {1.0 / 4294967295.0, 4294967295u},  // the largest rate
        {1.0 / 4294967295.5, 0},            // rounds to 2^32
        {2.3e-10, 0},
        {0.0, 0},
        {-0.0, 0},
        {-0.001, 0},
        {inf, 0},
        {-inf, 0},
        {std::nan(""), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.secondsPerPoint);
        EXPECT_EQ(c.rate, sampleRateHz(c.secondsPerPoint));
    }
}

TEST(WavSizeFits, RiffSizeOfThirtySixPlusTwoBytesASample)
{
    EXPECT_TRUE(wavSizeFits(0));
    EXPECT_TRUE(wavSizeFits(2147483629u));   // 36 + 2N = 4,294,967,294
    EXPECT_FALSE(wavSizeFits(2147483630u));  // 4,294,967,296
    EXPECT_FALSE(wavSizeFits(4294967295u));
}

}  // namespace
