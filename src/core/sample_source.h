// SPDX-License-Identifier: Apache-2.0
// The samples of a record as its input stores them, as an input module hands
// them out and a writer consumes them: the stream they are read from, their
// count, how each sample is stored, and how a block adds to the input's
// checksum. Nothing here reads; the loops over the blocks are the writers'
// and the library's. What of an input has been read so far is counted a
// block at a time (ReadCount), for another thread to follow.
#pragma once

#include <atomic>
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

// What of one input has been read so far, counted as it is read, a block at
// a time (never a sample at a time), by relaxed atomic adds that another
// thread reads without a lock: the progress line of a batch, which shows a
// long file's share done and a rate while it is read.
struct ReadCount {
    std::atomic<std::uint64_t> bytes{0};   // taken by the reader: before the samples, the samples, after them
    std::atomic<std::uint64_t> copied{0};  // of standard input or a pipe, copied before it is read
    std::atomic<std::uint64_t> size{0};    // the input's size (a copy's once made); 0 until known

    void add(std::uint64_t n) { bytes.fetch_add(n, std::memory_order_relaxed); }
    void addCopied(std::uint64_t n) { copied.fetch_add(n, std::memory_order_relaxed); }
    // Every byte taken from the input and its copy.
    std::uint64_t taken() const
    {
        return bytes.load(std::memory_order_relaxed) + copied.load(std::memory_order_relaxed);
    }
};

// How a pass over the samples ended.
struct SampleRun {
    bool complete = true;  // every sample was read
    int writeFailure = 0;  // the error number of a failed write to the output; 0 when none
    Status exported;       // the writer's own failure, when it failed
};
