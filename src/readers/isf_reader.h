// SPDX-License-Identifier: Apache-2.0
// The ISF file conversion: an ASCII preamble and binary samples become a
// binary waveform file, a spreadsheet or Mathcad file, raw samples or an
// ASCII list.
#pragma once

// Converts the ISF file at path. Returns 0 when converted (or when no output
// was asked for), -1 for a preamble that cannot be parsed and for a refused
// peak-detect or envelope waveform, otherwise a non-zero error number (EIO
// for a sample block that ends early). Ends the program when the settings
// ask for ISF output and on a failed write.
int recallIsfFromFile(const char* path);
