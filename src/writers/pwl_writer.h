// SPDX-License-Identifier: Apache-2.0
// The piecewise-linear source (.pwl): the record as a list of points for a
// circuit simulator's voltage source, one "TIME VALUE" pair a line, seconds
// and volts, each number in the shortest text that reads back as the same
// double, every line ended by '\n'. A simulator's time begins at 0, so the
// time of sample i is i x the sample interval (that product, in double); the
// volts are the doubles the .npy export gives. A first comment line, which
// simulators skip, says where the record began:
//
//   * sine.wfm: Ch1, first sample at -0.05 s
//
// (the input's name made one line, as a message shows it; "no samples" for
// an empty record, which is this line alone). A record whose times would
// not increase, or whose volts are not finite numbers, is refused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct Conversion;
struct WaveformHeader;
class OutputWriter;

std::unique_ptr<OutputWriter> makePwlWriter(Conversion& c);

// Why the waveform (host order) cannot be a .pwl file: "no increasing times
// for a sample interval of 0 s", ...; empty when it can.
std::string pwlRefusal(Conversion& c);

// The comment line that starts the file, its '\n' included.
std::string pwlCommentLine(const std::string& inName, const WaveformHeader& h, bool extended,
                           std::uint32_t points);
