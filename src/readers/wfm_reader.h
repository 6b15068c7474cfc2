// SPDX-License-Identifier: Apache-2.0
// The binary waveform file reader: converts one .WFM/.WF1 file, short form
// ("LLWFM #", 16-bit samples, 32-byte charge blocks) or extended form
// ("LLWF1 #", 8-bit samples, charge blocks of acqCharge bytes), into the
// output that the settings choose, verifying the file's 16-bit checksum.
#pragma once

#include <string>

#include "driver/program_end.h"
#include "writers/export_writer.h"

// Converts the file at path. Returns 0 when converted (a checksum mismatch
// is only reported), 8 for an unknown magic or count digit, otherwise a
// non-zero error number (EIO for a file that ends early). Ends the program
// while `wfm` is set, and on a failed write.
int recallWfmFromFile(const char* path);

// Converts the data part of an extended-form file; in stands just after the
// header image and checksum is the sum of the image; exporter, when not
// null, gets the samples and the checksums. Closes both streams and returns
// the status of the whole file.
int readEalWfm(const char* inName, const std::string& outName, FilePtr& in, FilePtr& out, unsigned checksum,
               ExportWriter* exporter);
