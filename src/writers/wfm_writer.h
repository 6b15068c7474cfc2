// The binary waveform file writer: the short-form container that an ISF
// input becomes. Prefix ("LLWFM #", or ":LLWFM #" with `newWfm`), the
// block header (count digit, byte count 2N + 198, a zero word, the word
// 2N + 188) and the 124-byte header image; and the 32-byte charge blocks.
#pragma once

#include "driver/program_end.h"

// Largest record the container can count: 2N + 198 has at most nine digits.
constexpr unsigned long maxWfmRecordLength = 499999900;

// Writes the prefix and the packed big-endian image of refHead; the image
// stays in refStructStr. Returns 0, or on a short write a
// non-zero error number after closing out.
int outputWfmHeader(FilePtr& out);

// Writes one charge block of 32 zero bytes. Returns 0, or on a short write a
// non-zero error number after closing out.
int outputChargeData(FilePtr& out);
