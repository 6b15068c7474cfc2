// SPDX-License-Identifier: Apache-2.0
// The readers' sample input: the samples are read from the stream in blocks
// of a fixed size and handed on one at a time, so that the loop over a
// block keeps its cursor in registers instead of going through the stream
// for every byte. A block never reaches past the last sample, so the stream
// stands right after the samples when the loop ends, as it would after
// reading them a byte at a time. Also the sample loop of the short form and
// of ISF input, which hand on each sample's own 16-bit value.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "writers/sample_writer.h"

// Calls each(index, bytes) for every complete sample of bytesPerSample
// bytes, in order, up to count samples. Returns false when the input ends
// or fails before the last one: the samples before the first missing byte
// have been handed on then, and the stream's end-of-file or error indicator
// tells which. Always inlined, so that the caller's loop state stays in
// registers.
template <std::size_t bytesPerSample, typename Each>
[[gnu::always_inline]] inline bool forEachSample(std::FILE* in, std::uint32_t count, Each each)
{
    constexpr std::size_t blockSamples = (1 << 16) / bytesPerSample;
    unsigned char block[blockSamples * bytesPerSample];
    std::uint32_t index = 0;
    while (index < count) {
        std::size_t want = std::min<std::size_t>(blockSamples, count - index);
        std::size_t got = std::fread(block, bytesPerSample, want, in);
        const unsigned char* bytes = block;
        for (std::size_t k = 0; k < got; ++k, ++index, bytes += bytesPerSample)
            each(index, bytes);
        if (got != want)
            return false;
    }
    return true;
}

// The writer of a pass that only reads and sums the samples.
struct SkipSample {
    template <typename Out>
    void operator()(std::uint32_t, std::uint16_t, Out&, const char*) const
    {
    }
};

// Runs loop(out) with the output its writer needs: nothing for SkipSample,
// the export's block for ExportSample, else a block of the loop's own in
// front of the output stream.
template <typename Writer, typename Loop>
[[gnu::always_inline]] inline bool runSampleLoop(const Writer& write, std::FILE* output, const char* name, Loop loop)
{
    if constexpr (std::is_same_v<Writer, SkipSample>) {
        struct NoOutput {
        } none;
        return loop(none);
    } else if constexpr (std::is_same_v<Writer, ExportSample>) {
        ExportBlock block(*write.writer);
        bool complete = loop(block);
        block.flush();
        return complete;
    } else {
        return withBlockOut(output, name, loop);
    }
}

// How a sample word is stored: one byte (the high byte of v), or two in
// either order.
enum class SampleBytes { one, mostFirst, leastFirst };

// Reads `points` samples stored as `bytes` says, adds each sample's own
// value v to the checksum and hands it to the writer (of the form the
// settings select, inlined into the loop) as soon as it is read. Not
// inlined itself, so that the loop has the registers to itself. The sum is
// reduced to 16 bits once, at the end (65536 divides 2^32). Returns false
// when the input ends or fails inside the samples.
template <SampleBytes bytes, typename Writer>
[[gnu::noinline]] bool passWordSamples(Writer write, std::FILE* input, std::FILE* output, const char* name,
                                       std::uint32_t points, unsigned& checksum)
{
    constexpr std::size_t size = bytes == SampleBytes::one ? 1 : 2;
    return runSampleLoop(write, output, name, [&](auto& out) {
        unsigned sum = checksum;
        bool complete = forEachSample<size>(input, points, [&](std::uint32_t index, const unsigned char* b) {
            std::uint16_t v;
            if constexpr (bytes == SampleBytes::one)
                v = static_cast<std::uint16_t>(b[0] << 8);
            else if constexpr (bytes == SampleBytes::leastFirst)
                v = static_cast<std::uint16_t>((b[1] << 8) | b[0]);
            else
                v = static_cast<std::uint16_t>((b[0] << 8) | b[1]);
            sum += v;
            write(index, v, out, name);
        });
        checksum = sum & 0xFFFFu;
        return complete;
    });
}
