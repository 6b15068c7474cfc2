// SPDX-License-Identifier: Apache-2.0
// The pulse and level figures of a record, measured on its samples as they
// stream by, in constant memory: a first pass counts the samples of each
// code (at most 65,536 counters) and the extremes, sums, mean, RMS, AC RMS
// and the two state levels follow from the counts, each code having one
// value in volts; a second pass finds the edges between the levels. The
// volts of a code and the time of a sample are those of the .npy rows
// (VoltScale, TimeAxis).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/status.h"

class WaveformSource;

// The figures of one record; a figure that is not defined for the record
// (or that does not come out as a finite number) is empty.
struct Measurements {
    std::optional<double> min;         // the lowest sample's volts
    std::optional<double> max;         // the highest sample's volts
    std::optional<double> peakToPeak;  // max - min
    std::optional<double> mean;        // the mean of the volts
    std::optional<double> rms;         // the square root of the mean of the squares
    std::optional<double> acRms;       // the square root of the mean of (v - mean)^2
    // The state levels by the histogram method: the record's range in 256
    // bins, low the mean of the fullest bin of the lower half (the lowest
    // on a tie), high that of the upper half (the highest on a tie).
    std::optional<double> low;
    std::optional<double> high;
    std::optional<double> amplitude;   // high - low
    std::optional<double> overshoot;   // (max - high) / amplitude x 100, percent
    std::optional<double> undershoot;  // (low - min) / amplitude x 100, percent
    // Edges: the changes between the low state (a sample at 10 % of the
    // amplitude or below) and the high state (at 90 % or above).
    std::uint64_t risingEdges = 0;
    std::uint64_t fallingEdges = 0;
    std::optional<double> riseTime;       // the mean time from 10 % to 90 % of the rising edges
    std::optional<double> fallTime;       // the mean time from 90 % to 10 % of the falling edges
    std::optional<double> period;         // between the 50 % times of the first and last rising edge
    std::optional<double> frequency;      // 1 / period
    std::optional<double> positiveWidth;  // the mean time from a rising edge's 50 % to the next falling one's
    std::optional<double> negativeWidth;  // the mean time from a falling edge's 50 % to the next rising one's
    std::optional<double> dutyCycle;      // positiveWidth / period x 100, percent
};

// How a figure is shown: in the record's volts, in percent, as a count, in
// the horizontal unit, or as a rate of it.
enum class FigureUnit { volts, percent, count, time, rate };

// A member of Measurements as every face names and shows it: its name in
// JSON and in the Python module's dict, its label in the block of `info`,
// its unit, and the member (a figure, or a count).
struct FigureRow {
    const char* name;
    const char* label;
    FigureUnit unit;
    std::optional<double> Measurements::*figure;  // null for a count
    std::uint64_t Measurements::*count;           // null for a figure
};

// Every member, in the order the faces give them.
extern const FigureRow figureRows[20];

// Measures the record of source, opened with none of its samples read,
// reading every sample twice and then the end of the record (its checksum
// is then checked, as after one pass). Returns the failure of a record
// that cannot be read to its end (a cut file), or a refusal of an
// envelope record (pairs of a minimum and a maximum), and otherwise a
// success with the figures; warning, empty or not, says why there are no
// figures where the header's vertical scale makes volts that are not
// finite. interrupted, when given, is asked after each block read: true
// ends the measurement with a failure (EINTR), for a caller with a signal
// of its own to act on.
Status measureRecord(WaveformSource& source, Measurements& figures, std::string& warning,
                     const std::function<bool()>& interrupted = {});
