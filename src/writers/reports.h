// SPDX-License-Identifier: Apache-2.0
// Reports on a waveform apart from the converted output: the header dump
// (debug mode, standard output), the one-line summary (standard error) and
// the parser's debug messages (standard output).
#pragma once

#include <cstdio>
#include <string>

#include "core/conversion.h"

#include "header/waveform_header.h"

// Dumps every field of the record to out, one line each: 32 lines, or 39
// for a record of the extended form. The caller flushes the stream.
void showHeaderInfo(std::FILE* out, const WaveformHeader& h, bool extended);

// The one-line summary of the header (of the extended form when extended),
// e.g. "Ch1, DC coupling, 100mVolts/div, 10ms/div, 500 points, Sample mode";
// also the WFID text of a written ISF preamble.
std::string summaryLine(const WaveformHeader& h, bool extended);

// Writes the summary line of the conversion's header and a newline through
// its messages (standard error).
void showFileInfo(Conversion& c);
