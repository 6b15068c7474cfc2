// SPDX-License-Identifier: Apache-2.0
// The writers of the forms the letters choose: an ISF file (preamble unless
// -p-, curve block header unless raw, the samples binary or as an ASCII
// list), spreadsheet and Mathcad lines, raw samples; and the binary
// waveform file that an ISF input becomes with -w/-x (prefix and header
// image, charge block, samples, charge block, checksum). The settings shape
// every part, as sampleForm and the preamble writers read them.
#pragma once

#include <memory>

#include "writers/output_writer.h"

// The ISF, spreadsheet, Mathcad, raw and ASCII writer.
std::unique_ptr<OutputWriter> makeFormWriter(Conversion& c);

// The binary waveform file writer, for ISF input.
std::unique_ptr<OutputWriter> makeWfmFileWriter(Conversion& c);
