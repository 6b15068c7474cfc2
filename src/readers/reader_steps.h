// SPDX-License-Identifier: Apache-2.0
// The steps that both readers take the same way: opening the input and
// naming the output, creating the output, and ending a conversion. Each
// returns a Status; nothing here prints but through the conversion's
// messages (and the output-file code's refusals on standard error).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/conversion.h"
#include "core/naming.h"
#include "core/streams.h"

// Opens the input for binary reading and records it as the input being
// converted, which the output may not be. Then, unless outName is given already or the
// settings describe only, names the output and checks its form
// (refuseOutputForm). Returns a success, or the failure of the open (its
// text noted as the reason) or the refusal.
Status openConversion(Conversion& c, const char* path, InputKind kind, FilePtr& in, std::string& outName);

// The same for an input already open in in, whose name is name: recorded
// as the input being converted, then the output named and checked.
Status beginConversion(Conversion& c, const char* name, InputKind kind, std::FILE* in, std::string& outName);

// The failure of a read from in that stopped early (readFailureStatus),
// with the reason noted: the system's text for a read error, else "the file
// ends inside the <region>".
Status readFailed(Conversion& c, std::FILE* in, const char* region);

// The same for the samples: "the file ends after N of <points> samples",
// N counted from where the samples began (samplesStart, an ftell; -1 when
// unknown) to where the input ended.
Status samplesCut(Conversion& c, std::FILE* in, long samplesStart, int bytesPerSample, std::uint32_t points);

// The failure of a file whose samples end after the first `held` of
// `points`, found without a read: EIO, "the file ends after N of <points>
// samples", the words of samplesCut.
Status samplesEnded(Conversion& c, std::uint64_t held, std::uint32_t points);

// Notes that a curve block header cannot count the bytes of a record of
// that many points.
void noteCurveHeaderTooLong(Conversion& c, std::uint32_t points);

// --info: prints "<path>: <summary line>" on standard output. A success.
Status describeOnly(Conversion& c, const char* path);

// For an export kind, checks that the waveform can be written in it; when
// not, the failure says why ("veltrane: <path>: <reason>" as its message).
Status refuseExport(Conversion& c, const char* path);

// Announces the output with the format ("Creating %s\n" or "Creating2 %s\n")
// and opens it for binary writing through the conversion's OutputFile: an
// export kind's (and, for a library call that asks, every form's) through a
// temporary, the classic forms' directly. An output that is one of the
// inputs is refused. Then writes the csv header line, when the conversion asks for it. Returns a success, or
// the failure of the open (error EEXIST and the fixed message for a
// refusal).
Status createOutput(Conversion& c, const char* announce, const std::string& outName, FilePtr& out);

// Closes the input, then the output with its result checked (an export
// kind's temporary then takes the output's place), or says that nothing
// was converted when there is no output.
Status finishConversion(Conversion& c, FilePtr& in, FilePtr& out, const std::string& outName);

