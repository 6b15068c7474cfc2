// SPDX-License-Identifier: Apache-2.0
// What stands in an output file before the samples: the ISF preamble
// (":WFMPRE:..." keyword list), the curve block header (":CURVE #<n><count>")
// and the four-line Mathcad header; and the engineering-prefix formatting
// that the preamble's WFID text and the summary line share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The value scaled by powers of 1000 with "%lg" and its prefix: 0.1 gives
// "100m", 5 gives "5 " (the unscaled prefix is a blank).
std::string scientific(double x);

// Points of the waveform: acqLength in the extended form, else recordLength.
std::uint32_t pointCount();

// The trigger point in points: acqLength x acqTrigPos in the extended form,
// trigPos / 100 x recordLength in the short form.
double triggerPoint();

// The trigger point truncated toward zero, saturating at the 64-bit range;
// NaN gives 0.
std::int64_t truncatedPoint(double point);

// Whether the settings ask for a binary curve block header (samples on, raw
// off, binary) whose byte count for `points` samples the one-digit length
// cannot announce (more than nine digits).
bool curveHeaderTooLong(std::uint32_t points);

// Writes the ISF preamble; ends the program with "Write Error on <name>"
// when a piece cannot be written.
void doOutputWfmpreResponse(std::FILE* out, const char* name);

// Writes ":CURVE " and, for binary data, the block header; ends the program
// on a failed write.
void doOutputCurveResponseHeader(std::FILE* out, const char* name);

// Writes the Mathcad header; checks nothing (the next sample does).
void doOutputMthcadHeader(std::FILE* out);
