// The ISF preamble parser: reads the keyword list up to and including the
// curve block header into refHead and the ISF reader flags.
#pragma once

#include <cstdio>

// Token limit for names and numbers in a preamble.
constexpr int isfTokenLimit = 80;

// Parses the preamble of in. Returns 0 with the stream on the first sample
// byte and refHead complete; -1 on any failure, with refHead holding what
// the keywords read so far set. Diagnostics go through debugMsg.
int parseIsfWfmpre(std::FILE* in);
