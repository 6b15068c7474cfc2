// SPDX-License-Identifier: Apache-2.0
// The ISF preamble parser: reads the keyword list up to and including the
// curve block header into the conversion's header and ISF layout.
#pragma once

#include <cstdio>
#include <string>

#include "core/conversion.h"

// Token limit for names and numbers in a preamble.
constexpr int isfTokenLimit = 80;

// Parses the preamble of in into c.header and c.isf. Returns 0 with the
// stream on the first sample byte and the header complete; -1 on any
// failure (its reason noted), with the header holding what the keywords
// read so far set. Diagnostics go through c.debugMsg.
int parseIsfWfmpre(Conversion& c, std::FILE* in);

// What a preamble that parseIsfWfmpre read is to be warned of, without the
// file's name, or "" for nothing: a preamble without NR_PT ("no NR_PT in
// the preamble: 0 points"), or one whose NR_PT samples of BYT_NR bytes are
// not the byte count of its curve block header ("the curve block holds 999
// bytes; NR_PT 500 of 1 byte gives 500"). The samples are read as NR_PT
// says all the same.
std::string isfCountWarning(const Conversion& c);
