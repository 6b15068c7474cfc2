// SPDX-License-Identifier: Apache-2.0
// The failures that both readers note the same way: a read that stopped
// early, in a header or trailer or inside the samples. Each returns the
// Status with its reason noted in the conversion; nothing here prints.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/conversion.h"
#include "core/streams.h"

// The failure of a read from in that stopped early (readFailureStatus),
// with the reason noted: the system's text for a read error, else "the file
// ends inside the <region>".
Status readFailed(Conversion& c, std::FILE* in, const char* region);

// The same for the samples: "the file ends after N of <points> samples",
// N counted from where the samples began (samplesStart, an ftell; -1 when
// unknown) to where the input ended.
Status samplesCut(Conversion& c, std::FILE* in, long samplesStart, int bytesPerSample, std::uint32_t points);

// The failure of a file whose samples end after the first `held` of
// `points`, found without a read: EIO, "the file ends after N of <points>
// samples", the words of samplesCut.
Status samplesEnded(Conversion& c, std::uint64_t held, std::uint32_t points);
