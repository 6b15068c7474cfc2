// SPDX-License-Identifier: Apache-2.0
// The JSON export: one JSON object (RFC 8259) describing the waveform, for
// scripts. Its members: the input's name and kind ("short form", "extended
// form" or "ISF"), the summary line, the number of points, seconds per
// point, the times of the first and last point, volts per division, for a
// binary waveform file the stored and the computed checksum and whether they
// match; then every field of the header record under its own name (the
// extended form's fields only for that form). The six fields that hold a
// code are objects {"code": N, "name": "..."}. Doubles are written in the
// shortest form that reads back to the same double; NaN and infinities,
// which JSON cannot hold, are null. Text is valid UTF-8 whatever the input
// held.
//
// `veltrane info --json` writes the same members, in the same order and
// number forms, on one line (JSON Lines), and four more after
// voltsPerDivision, before the checksum: sampleRate (1 / secondsPerPoint;
// null unless secondsPerPoint is a finite number above 0), recordSeconds
// (points x secondsPerPoint; the header's own duration keeps its stored
// value), triggerTime (the samples' time axis at the trigger's position)
// and secondsPerDivision (50 x secondsPerPoint, as the summary line counts
// it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "writers/export_writer.h"

class MergedWriter;
struct FormOptions;

std::unique_ptr<OutputWriter> makeJsonWriter(Conversion& c);

// The writer of a merged record's channels.
std::unique_ptr<MergedWriter> makeMergedJsonWriter(const FormOptions& form);

// What the object describes: a waveform file's header and what reading it
// found.
struct WaveformDescription {
    const std::string& input;     // the input's name as the user gave it
    InputKind kind;
    const WaveformHeader& header;  // in host order
    bool extended;                 // of the extended form
    std::uint32_t points;          // samples in the record
    const ChecksumCheck* check;    // the checksums; null for ISF input
};

// Pretty: one member a line, two spaces a level, as the .json file holds
// them. Line: the whole object on one line, without blanks.
enum class JsonLayout { pretty, line };

// The object, without a line end after it; with infoMembers, the four
// members of `veltrane info --json` too.
std::string waveformJson(const WaveformDescription& d, JsonLayout layout, bool infoMembers);

// A JSON number as the object's members have it: the shortest text that
// reads back to the same double, ".0" after a whole number; null for NaN
// and infinities.
void appendJsonNumber(std::string& out, double value);

// The info members' values, each a double (NaN, written null, where there
// is none).
double sampleRateOf(double secondsPerPoint);
double recordSecondsOf(const WaveformHeader& h, std::uint32_t points);
double triggerTimeOf(const WaveformHeader& h, bool extended);
double secondsPerDivisionOf(const WaveformHeader& h);
