// SPDX-License-Identifier: Apache-2.0
// The binary waveform file writer: the short-form container that an ISF
// input becomes. Prefix ("LLWFM #", or ":LLWFM #" with `newWfm`), the
// block header (count digit, byte count 2N + 198, a zero word, the word
// 2N + 188) and the 124-byte header image; and the 32-byte charge blocks.
#pragma once

#include "core/conversion.h"
#include "core/streams.h"

// Largest record the container can count: 2N + 198 has at most nine digits.
constexpr unsigned long maxWfmRecordLength = 499999900;

// Writes the prefix and the packed big-endian image of the conversion's
// header; the image stays in c.image. Returns 0, or on a short write a
// non-zero error number after closing out.
int outputWfmHeader(Conversion& c, FilePtr& out);

// Writes one charge block of 32 zero bytes. Returns 0, or on a short write a
// non-zero error number after closing out.
int outputChargeData(FilePtr& out);
