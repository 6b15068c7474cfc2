// SPDX-License-Identifier: Apache-2.0
// The binary waveform file reader: converts one .WFM/.WF1 file, short form
// ("LLWFM #", 16-bit samples, 32-byte charge blocks) or extended form
// ("LLWF1 #", 8-bit samples, charge blocks of acqCharge bytes), into the
// output that the settings choose, verifying the file's 16-bit checksum.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "core/conversion.h"
#include "core/record_conversion.h"

// Converts the file at path with the conversion's settings into outName,
// or, when outName is empty, into the output named after the input
// (outputName). Returns a success when converted (a checksum mismatch is
// only reported, and kept in c.sums); a fault in the data for an unknown
// magic or count digit or a charge block of negative length, otherwise the
// error number (EIO for a file that ends early). Ends
// the file (Outcome::ended) while `wfm` is set, and on a failed write.
Status recallWfmFromFile(Conversion& c, const char* path, std::string outName = {});

// The same for the file open in in (at its start), named name in every
// message and output.
Status recallWfm(Conversion& c, FilePtr in, const char* name, std::string outName = {});

// Reads the start of a binary waveform file from in (the optional ':', the
// magic, the block header and the header image) into c.header, c.extended
// and c.image; checksum is then the sum of the image. Returns a success
// with in at the first charge block, or the failure (a fault in the data
// for an unknown magic or count digit) with its reason noted.
Status recallWfmHeader(Conversion& c, std::FILE* in, unsigned& checksum);

// The record after the header image that recallWfmHeader read from in,
// whose checksum so far is imageSum: the charge block before the samples,
// the samples, and the charge block and checksum after them (a mismatch
// reported as "Bad Checksum ... in <path>"). path must outlive the record.
std::unique_ptr<RecordReader> wfmRecord(Conversion& c, const char* path, std::FILE* in, unsigned imageSum);
