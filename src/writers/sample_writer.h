// The per-sample writer: one sample of the waveform being converted, in the
// form the settings select (spreadsheet or Mathcad line, raw binary, or one
// entry of an ASCII list).
//
// The sample word w: the sample's own signed 16-bit value v (8-bit data in
// the high byte, low byte 0), or v with its bytes exchanged when `swap` is 1.
#pragma once

#include <cstdint>
#include <cstdio>

// Writes sample number index (0 for the first) with word w to out. Ends the
// program with "Write Error on <name>" when the stream's error indicator is
// set afterwards.
void doOutputDataWord(std::uint32_t index, std::int16_t word, std::FILE* out, const char* name);
