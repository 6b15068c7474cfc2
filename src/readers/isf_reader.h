// SPDX-License-Identifier: Apache-2.0
// The ISF file conversion: an ASCII preamble and binary samples become a
// binary waveform file, a spreadsheet or Mathcad file, raw samples or an
// ASCII list.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "core/conversion.h"
#include "core/record_conversion.h"

// Converts the ISF file at path with the conversion's settings into
// outName, or, when outName is empty, into the output named after the
// input (outputName). Returns a success when converted (or when no output
// was asked for); a fault in the data for a preamble that cannot be parsed
// and for a refused peak-detect or envelope waveform, otherwise the error
// number (EIO for a sample block that ends early). Ends the file (Outcome::ended) when
// the settings ask for ISF output and on a failed write.
Status recallIsfFromFile(Conversion& c, const char* path, std::string outName = {});

// The same for the file open in in (at its start), named name in every
// message and output.
Status recallIsf(Conversion& c, FilePtr in, const char* name, std::string outName = {});

// Whether the record that parseIsfWfmpre read is one that is not
// converted: a peak-detect or envelope record with a second WFMPRE keyword.
// When it is, its reason is noted.
bool refusedEnvelope(Conversion& c);

// The samples after the preamble that parseIsfWfmpre read from in into
// the conversion, in the layout the preamble gives.
std::unique_ptr<RecordReader> isfRecord(Conversion& c, std::FILE* in);
