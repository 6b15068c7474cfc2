// SPDX-License-Identifier: Apache-2.0
// What stands in an output file before the samples: the ISF preamble
// (":WFMPRE:..." keyword list), the curve block header (":CURVE #<n><count>")
// and the four-line Mathcad header; and the engineering-prefix formatting
// that the preamble's WFID text and the summary line share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/settings.h"
#include "header/waveform_header.h"

// The value scaled by powers of 1000 with "%lg" and its prefix: 0.1 gives
// "100m", 5 gives "5 " (the unscaled prefix is a blank).
std::string scientific(double x);

// Points of the waveform: acqLength in the extended form, else recordLength.
std::uint32_t pointCount(const WaveformHeader& h, bool extended);

// The trigger point in points: acqLength x acqTrigPos in the extended form,
// trigPos / 100 x recordLength in the short form.
double triggerPoint(const WaveformHeader& h, bool extended);

// The trigger point truncated toward zero, saturating at the 64-bit range;
// NaN gives 0.
std::int64_t truncatedPoint(double point);

// Whether the settings ask for a binary curve block header (samples on, raw
// off, binary) whose byte count for `points` samples the one-digit length
// cannot announce (more than nine digits).
bool curveHeaderTooLong(const ConversionSettings& settings, std::uint32_t points);

// Writes the ISF preamble of the header (of the extended form when
// extended) as the settings shape it; stops and returns false when a piece
// cannot be written (the stream's error indicator is set, errno tells why).
bool writeIsfPreamble(const ConversionSettings& settings, const WaveformHeader& h, bool extended,
                            std::FILE* out);

// Writes ":CURVE " and, for binary data, the block header; false on a
// failed write.
bool writeCurveBlockHeader(const ConversionSettings& settings, const WaveformHeader& h, bool extended,
                                 std::FILE* out);

// Writes the Mathcad header; checks nothing (the next sample does).
void writeMathcadHeader(const WaveformHeader& h, bool extended, std::FILE* out);
