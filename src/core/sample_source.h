// SPDX-License-Identifier: Apache-2.0
// The samples of a record as its input stores them, as an input module hands
// them out and a writer consumes them: the stream they are read from, their
// count, how each sample is stored, and how a block adds to the input's
// checksum. Nothing here reads; the loops over the blocks are the writers'
// and the library's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/status.h"

// How a sample is stored in the input: one byte (the high byte of v), or
// two in either order.
enum class SampleBytes { one, mostFirst, leastFirst };

// The bytes of one stored sample.
constexpr std::size_t sampleSize(SampleBytes bytes)
{
    return bytes == SampleBytes::one ? 1 : 2;
}

// The samples of a record as its file stores them, read from where `in`
// stands. The checksum policy says how a block adds to `checksum`: the
// samples' own 16-bit values, or (the extended binary waveform form) its
// bytes taken in pairs. The loop leaves checksum at the 16-bit sum of what
// it started with and the samples it read.
struct SampleSource {
    std::FILE* in;
    std::uint32_t points;
    SampleBytes bytes;
    bool pairSum;       // the extended form's pairs of bytes
    unsigned checksum;  // in and out
};

// How a pass over the samples ended.
struct SampleRun {
    bool complete = true;  // every sample was read
    int writeFailure = 0;  // the error number of a failed write to the output; 0 when none
    Status exported;       // the writer's own failure, when it failed
};
