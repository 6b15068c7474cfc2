// SPDX-License-Identifier: Apache-2.0
// The ISF file as an input format: an ASCII preamble, parsed into the
// conversion's header and ISF layout, then binary samples of one byte, or
// two in the order BYT_OR names. ISF has no checksum.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

#include "core/conversion.h"
#include "readers/input_format.h"

// Whether the bytes begin an ISF preamble: after blanks and an optional
// ':', a name that is a header or preamble keyword, or a waveform source
// ("CH1:WFMPRE:...").
bool beginsWithPreamble(const unsigned char* bytes, std::size_t count);

// The reader of the ISF file in `in`, named name. Its header: the preamble
// (a fault in the data for one that cannot be parsed, with the fixed
// message "Error reading ISF waveform preamble in <name>"). It refuses a
// peak-detect or envelope record with a second WFMPRE keyword. The samples
// follow the preamble; nothing after them is read, and none is read when
// none is written.
std::unique_ptr<RecordReader> isfReader(Conversion& c, const char* name, std::FILE* in);
