// SPDX-License-Identifier: Apache-2.0
// The steps that both readers take the same way: opening the input and
// naming the output, creating the output, and ending a conversion.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "driver/naming.h"
#include "driver/program_end.h"

// Opens the input for binary reading and records it as the input being
// converted, then names the output (which may end the program with a
// refusal; not with --info, which has none). Returns 0, or the error number
// of the open (its text noted as the reason).
int openConversion(const char* path, InputKind kind, FilePtr& in, std::string& outName);

// The status of a read from in that stopped early (readFailureStatus), with
// the reason noted: the system's text for a read error, else "the file
// ends inside the <region>".
int readFailed(std::FILE* in, const char* region);

// The same for the samples: "the file ends after N of <points> samples",
// N counted from where the samples began (samplesStart, an ftell; -1 when
// unknown) to where the input ended.
int samplesCut(std::FILE* in, long samplesStart, int bytesPerSample, std::uint32_t points);

// Notes that a curve block header cannot count the bytes of a record of
// that many points.
void noteCurveHeaderTooLong(std::uint32_t points);

// --info: prints "<path>: <summary line>" on standard output. Returns 0.
int describeOnly(const char* path);

// For an export kind, checks that the waveform in refHead (host order) can
// be written in it; when not, says why ("veltrane: <path>: <reason>") and
// returns a non-zero status. Returns 0 otherwise.
int refuseExport(const char* path);

// Announces the output with the format ("Creating %s\n" or "Creating2 %s\n")
// on standard error and opens it for binary writing (an export kind's
// through a temporary file), refusing an output that is one of the inputs
// (openOutputFile, refuseInputAsOutput). Returns 0, or the error number of
// the open (EEXIST for the refusal).
int createOutput(const char* announce, const std::string& outName, FilePtr& out);

// Closes the input, then the output with its result checked (an export
// kind's temporary then takes the output's place), or says that nothing
// was converted when there is no output. Returns 0.
int finishConversion(FilePtr& in, FilePtr& out, const std::string& outName);
