// SPDX-License-Identifier: Apache-2.0
// The progress line's text from given counts, sizes and rates, and the
// window of its rate from counts at given times: nothing here reads a
// clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cli/progress_line.h"

namespace {

TEST(ProgressText, FilesShareAndRateCutToTheWidth)
{
    struct Case {
        std::size_t done;
        std::size_t total;
        std::string name;
        std::uint64_t fileBytes;
        std::uint64_t fileSize;
        double rate;
        std::size_t width;
        std::string text;
    };
    const Case cases[] = {
        // The share rounds down; the whole only once every byte is read.
        {12, 500, "t/f12.wfm", 42, 100, 34.56e6, 79, "[12/500] t/f12.wfm  42%  34.6 MB/s"},
        {0, 1, "big.wfm", 99999999, 100000000, 0, 79, "[0/1] big.wfm  99%  0.0 MB/s"},
        {0, 1, "big.wfm", 100000000, 100000000, 0, 79, "[0/1] big.wfm  100%  0.0 MB/s"},
        {0, 1, "big.wfm", 0, 100000000, 0.04e6, 79, "[0/1] big.wfm  0%  0.0 MB/s"},
        // More read than the size (a job tried again) is still the whole.
        {3, 4, "a.isf", 250, 200, 1234.5e6, 79, "[3/4] a.isf  100%  1234.5 MB/s"},
        // No share while the size is not known (standard input being copied).
        {0, 1, "-", 65536, 0, 2.5e6, 79, "[0/1] -  2.5 MB/s"},
        // A name as messages show it; a UTF-8 character is one column.
        {1, 2, "a\nb.wfm", 1, 2, 0, 79, "[1/2] a\\nb.wfm  50%  0.0 MB/s"},
        {1, 2, "\xc3\xa9t\xc3\xa9.wfm", 1, 2, 0, 9, "[1/2] \xc3\xa9t\xc3\xa9"},
        {1, 3, "b.wfm", 1, 2, 0, 7, "[1/3] b"},
        {1, 3, "b.wfm", 1, 2, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ProgressFacts facts;
        facts.done = c.done;
        facts.total = c.total;
        facts.name = c.name;
        facts.fileBytes = c.fileBytes;
        facts.fileSize = c.fileSize;
        facts.rate = c.rate;
        EXPECT_EQ(progressText(facts, c.width), c.text);
    }
}

TEST(RateWindow, TheRateOverTheLastSecondsFromCountsAtGivenTimes)
{
    struct Case {
        std::string what;
        std::vector<std::pair<double, std::uint64_t>> counts;  // time, count; from (0, 0)
        double rate;                                            // after the last
    };
    const Case cases[] = {
        {"no time has passed", {{0, 500}}, 0},
        {"from the start while it is shorter than the window", {{0.5, 1000000}}, 2e6},
        {"a steady rate", {{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}}, 10},
        // The count that stopped growing 6 s ago is forgotten: from the count
        // at 4 s (the latest at or before the window's start, 10 - 4 s), 0.
        {"a file that ended long ago", {{1, 100}, {2, 200}, {3, 300}, {4, 400}, {7, 400}, {10, 400}}, 0},
        // From the count at 6 s (the latest at or before 10 - 4 s) to 10 s.
        {"a rate that changed", {{2, 20}, {4, 40}, {6, 60}, {8, 460}, {10, 860}}, 200},
        // Redrawn a day apart: the span is the one since the count before.
        {"counts far apart", {{86400, 864000}, {172800, 864000 + 8640}}, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RateWindow window;
        double rate = window.add(0, 0);
        EXPECT_EQ(rate, 0);
        for (const auto& count : c.counts)
            rate = window.add(count.first, count.second);
        EXPECT_DOUBLE_EQ(rate, c.rate);
    }
}

// With more counts in the window than it keeps, the oldest go first and the
// span shortens to the counts kept.
TEST(RateWindow, KeepsTheNewestCountsWhenTheyComeFast)
{
    RateWindow window;
    double rate = 0;
    // A count every 1/1024 s for a second, growing 1000 a count and, from
    // the 900th on, 2000.
    for (int k = 0; k <= 1024; ++k) {
        double t = k / 1024.0;
        std::uint64_t count = k <= 900 ? 1000u * static_cast<std::uint64_t>(k)
                                       : 900000u + 2000u * static_cast<std::uint64_t>(k - 900);
        rate = window.add(t, count);
    }
    // The last 64 counts span 63/1024 s of 2000 a count.
    EXPECT_DOUBLE_EQ(rate, 2000 * 1024.0);
}

}  // namespace
