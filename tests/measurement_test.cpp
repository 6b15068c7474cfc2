// SPDX-License-Identifier: Apache-2.0
// The figures of a record measured in process from small binary waveform
// files built here: a square wave of a few samples whose every figure is
// worked out by hand below, the records that define only some figures
// (flat, one point, none), a scale whose volts are not finite, a negative
// scale, edges that straddle the blocks the samples are read in, and the
// records that measure nothing (a cut file, an envelope record).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/measurement.h"
#include "core/waveform_calls.h"
#include "support/harness.h"

namespace {

// A short-form record of the values given, one volt a code and one second
// a sample from 0 s: sample i is at i s, code c is c V (times the gain's
// sign and size when another is given).
Bytes recordOf(const std::vector<int>& values, double voltsPerCode = 1.0)
{
    return recordOfCodes(values, voltsPerCode, 1);
}

struct Measured {
    Status status;
    Measurements figures;
    std::string warning;
};

Measured measureFile(const std::string& path)
{
    Measured m;
    WaveformSource source;
    m.status = source.open(path);
    if (m.status.ok())
        m.status = measureRecord(source, m.figures, m.warning);
    if (m.status.ok()) {
        EXPECT_TRUE(source.finished());
    }
    return m;
}

Measured measureBytes(const Bytes& bytes)
{
    TempDir dir;
    writeFileBytes(dir.file("run.wfm"), bytes);
    return measureFile(dir.file("run.wfm"));
}

// The figures of m, by the names of the rows, as expected: a number
// within the margin of the one given, or none.
using Expected = std::vector<std::pair<const char*, std::optional<double>>>;

void expectFigures(const Measurements& m, const Expected& expected, double margin = 1e-12)
{
    for (const auto& e : expected) {
        bool found = false;
        for (const FigureRow& row : figureRows) {
            if (std::string(row.name) != e.first)
                continue;
            found = true;
            if (row.count != nullptr) {
                ASSERT_TRUE(e.second.has_value()) << e.first;
                EXPECT_EQ(*e.second, static_cast<double>(m.*row.count)) << e.first;
            } else if (!e.second) {
                EXPECT_FALSE((m.*row.figure).has_value()) << e.first;
            } else {
                ASSERT_TRUE((m.*row.figure).has_value()) << e.first;
                EXPECT_NEAR(*e.second, *(m.*row.figure), margin) << e.first;
            }
        }
        EXPECT_TRUE(found) << e.first;
    }
}

// Every figure that needs two levels, and both counts, as a record that
// has a single level leaves them.
const Expected noLevels = {
    {"low", std::nullopt},        {"high", std::nullopt},       {"amplitude", std::nullopt},
    {"overshoot", std::nullopt},  {"undershoot", std::nullopt}, {"risingEdges", 0},
    {"fallingEdges", 0},          {"riseTime", std::nullopt},   {"fallTime", std::nullopt},
    {"period", std::nullopt},     {"frequency", std::nullopt},  {"positiveWidth", std::nullopt},
    {"negativeWidth", std::nullopt}, {"dutyCycle", std::nullopt},
};

Expected withNoLevels(Expected figures)
{
    figures.insert(figures.end(), noLevels.begin(), noLevels.end());
    return figures;
}

}  // namespace

// Thirteen samples: 0 0 4 10 11 10 6 0 -1 0 5 10 10 (volts, one a second).
// Sum 65, so the mean is 5; the squares sum to 599, and the squares about
// the mean to 274. The range -1 to 11 in 256 bins: 0 V in bin 21 (four
// samples), the fullest of the lower half, and 10 V in bin 234 (four), of
// the upper: low 0, high 10, r10 1, r50 5, r90 9; overshoot and undershoot
// both 1 V of 10.
// Rising edge at sample 3: the last low sample is 1 (0 V), t10 where 0 -> 4
// meets 1 V, 1.25; t90 where 4 -> 10 meets 9 V, 2 + 5/6; t50 there at 5 V,
// 2 + 1/6. Falling edge at sample 7: the last high sample 5 (10 V), t90 on
// 10 -> 6 at 9 V, 5.25; t10 on 6 -> 0 at 1 V, 6 + 5/6; t50 6 + 1/6. Rising
// edge at sample 11: the last low sample 9, t10 on 0 -> 5 at 1 V, 9.2; t90
// on 5 -> 10 at 9 V, 10.8; t50 where 0 -> 5 reaches 5 V, 10 (the crossing
// from sample 9; 5 -> 10 starts at 5 V and is none).
TEST(Measurement, ASquareWaveOfAFewSamplesGivesTheFiguresWorkedOutByHand)
{
    Measured m = measureBytes(recordOf({0, 0, 4, 10, 11, 10, 6, 0, -1, 0, 5, 10, 10}));
    ASSERT_TRUE(m.status.ok()) << m.status.reason;
    EXPECT_EQ("", m.warning);
    const double firstRise = (2 + 5.0 / 6) - 1.25;
    const double secondRise = 10.8 - 9.2;
    const double period = 10 - (2 + 1.0 / 6);
    expectFigures(m.figures, {
                                 {"min", -1},
                                 {"max", 11},
                                 {"peakToPeak", 12},
                                 {"mean", 5},
                                 {"rms", std::sqrt(599.0 / 13)},
                                 {"acRms", std::sqrt(274.0 / 13)},
                                 {"low", 0},
                                 {"high", 10},
                                 {"amplitude", 10},
                                 {"overshoot", 10},
                                 {"undershoot", 10},
                                 {"risingEdges", 2},
                                 {"fallingEdges", 1},
                                 {"riseTime", (firstRise + secondRise) / 2},
                                 {"fallTime", (6 + 5.0 / 6) - 5.25},
                                 {"period", period},
                                 {"frequency", 1 / period},
                                 {"positiveWidth", (6 + 1.0 / 6) - (2 + 1.0 / 6)},
                                 {"negativeWidth", 10 - (6 + 1.0 / 6)},
                                 {"dutyCycle", 4 / period * 100},
                             });
}

// The same samples on a negative scale: the volts are the codes' negatives,
// so the levels change places and so do the edges.
TEST(Measurement, ANegativeScaleKeepsTheLowLevelBelowTheHigh)
{
    Measured m = measureBytes(recordOf({0, 0, 4, 10, 11, 10, 6, 0, -1, 0, 5, 10, 10}, -1.0));
    ASSERT_TRUE(m.status.ok()) << m.status.reason;
    expectFigures(m.figures, {{"min", -11},
                              {"max", 1},
                              {"mean", -5},
                              {"low", -10},
                              {"high", 0},
                              {"amplitude", 10},
                              {"overshoot", 10},
                              {"undershoot", 10},
                              {"risingEdges", 1},
                              {"fallingEdges", 2}});
}

TEST(Measurement, ARecordOfOneLevelHasOnlyItsAverages)
{
    struct Case {
        const char* what;
        std::vector<int> values;
        Expected figures;
    };
    const Case cases[] = {
        {"flat", {-3, -3, -3, -3},
         withNoLevels({{"min", -3}, {"max", -3}, {"peakToPeak", 0}, {"mean", -3}, {"rms", 3}, {"acRms", 0}})},
        {"one point", {7},
         withNoLevels({{"min", 7}, {"max", 7}, {"peakToPeak", 0}, {"mean", 7}, {"rms", 7}, {"acRms", 0}})},
        {"no points", {},
         withNoLevels({{"min", std::nullopt},
                       {"max", std::nullopt},
                       {"peakToPeak", std::nullopt},
                       {"mean", std::nullopt},
                       {"rms", std::nullopt},
                       {"acRms", std::nullopt}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Measured m = measureBytes(recordOf(c.values));
        ASSERT_TRUE(m.status.ok()) << m.status.reason;
        EXPECT_EQ("", m.warning);
        expectFigures(m.figures, c.figures);
    }
}

TEST(Measurement, AScaleWhoseVoltsAreNotFiniteMeasuresNothingAndSaysWhy)
{
    const Expected none = withNoLevels({{"min", std::nullopt},
                                        {"max", std::nullopt},
                                        {"peakToPeak", std::nullopt},
                                        {"mean", std::nullopt},
                                        {"rms", std::nullopt},
                                        {"acRms", std::nullopt}});
    for (double scale : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(scale);
        Measured m = measureBytes(recordOf({0, 10, 0, 10}, scale));
        ASSERT_TRUE(m.status.ok()) << m.status.reason;
        EXPECT_EQ("the vertical scale makes volts that are not finite: no figures are measured", m.warning);
        expectFigures(m.figures, none);
    }
}

// 48 periods of 4096 samples: 4 V, 0 V to the middle, 5 V, 10 V, and 6 V
// at the end. The blocks read start at samples 65,536 and 131,072, on the
// 4 V sample of a period, so that a falling edge's 50 % crossing (6 V to
// 4 V) straddles two blocks, and the sample after its last high one is the
// last of the block before.
TEST(Measurement, EdgesAcrossTheBlocksReadAreMeasuredAsAnyOther)
{
    std::vector<int> values(48 * 4096);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::size_t phase = i % 4096;
        values[i] = phase == 0 ? 4 : phase < 2048 ? 0 : phase == 2048 ? 5 : phase < 4095 ? 10 : 6;
    }
    Measured m = measureBytes(recordOf(values));
    ASSERT_TRUE(m.status.ok()) << m.status.reason;
    // Rising (0, 5, 10 V from phase 2047): t10 at 2047.2, t50 at 2048, t90
    // at 2048.8. Falling (10, 6, 4, 0 V from phase 4094): t90 at 4094.25,
    // t50 at 4095.5, t10 at 4096.75. The first sample, at 4 V, sets no
    // state; the last, at 6 V, ends no edge.
    expectFigures(m.figures, {{"mean", 20475.0 / 4096},
                              {"low", 0},
                              {"high", 10},
                              {"risingEdges", 48},
                              {"fallingEdges", 47},
                              {"riseTime", 1.6},
                              {"fallTime", 2.5},
                              {"period", 4096},
                              {"positiveWidth", 2047.5},
                              {"negativeWidth", 2048.5},
                              {"dutyCycle", 2047.5 / 4096 * 100}},
                  1e-9);  // times near 2e5 s interpolated: a few ulps of them
}

TEST(Measurement, ACutFileAndAnEnvelopeRecordMeasureNothing)
{
    const Bytes whole = recordOf({0, 10, 0, 10, 0, 10, 0, 10});
    // The checksum, the trailing charge and five of the eight samples cut off.
    Measured cut = measureBytes(Bytes(whole.begin(), whole.end() - 2 - 32 - 10));
    EXPECT_FALSE(cut.status.ok());
    EXPECT_EQ("the file ends after 3 of 8 samples", failureReason(cut.status));

    WfmSpec spec;
    spec.header = exampleHeader(4);
    spec.header.minMaxFormat = 97;  // ENV
    Measured envelope = measureBytes(buildWfm(spec, {0, 100, 0, 100}));
    EXPECT_FALSE(envelope.status.ok());
    EXPECT_EQ("an envelope record (pairs of a minimum and a maximum) is not measured", failureReason(envelope.status));
}

// Bins of as many samples: the lower half's level is the lowest of them,
// the upper half's the highest. 0 V and 2 V fall in bins 0 and 51, 8 V and
// 10 V in bins 204 and 255, two samples each.
TEST(Measurement, ATieBetweenBinsGoesToTheOuterOne)
{
    Measured m = measureBytes(recordOf({0, 0, 2, 2, 8, 8, 10, 10}));
    ASSERT_TRUE(m.status.ok()) << m.status.reason;
    expectFigures(m.figures, {{"low", 0}, {"high", 10}, {"amplitude", 10}, {"overshoot", 0}, {"undershoot", 0}});
}
