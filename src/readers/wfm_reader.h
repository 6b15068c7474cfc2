// SPDX-License-Identifier: Apache-2.0
// The binary waveform file as an input format: one .WFM/.WF1 file, short
// form ("LLWFM #", 16-bit samples, 32-byte charge blocks) or extended form
// ("LLWF1 #", 8-bit samples, charge blocks of acqCharge bytes), with its
// 16-bit checksum verified after the samples.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

#include "core/conversion.h"
#include "readers/input_format.h"

// Whether the bytes begin with the binary container's magic, after an
// optional ':'.
bool beginsWithMagic(const unsigned char* bytes, std::size_t count);

// The reader of the binary waveform file in `in`, named name. Its header:
// the optional ':', the magic, the block header and the header image into
// c.header, c.extended and c.image (a fault in the data for an unknown
// magic or count digit, EIO for a file that ends early). Then the charge
// block before the samples (a fault in the data for one of negative
// length), the samples, and the charge block and checksum after them: both
// sums kept in c.sums, a mismatch noted as "Bad Checksum ... in <name>".
std::unique_ptr<RecordReader> wfmReader(Conversion& c, const char* name, std::FILE* in);
