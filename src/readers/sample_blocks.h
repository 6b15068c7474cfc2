// The readers' sample input: the samples are read from the stream in blocks
// of a fixed size and handed on one at a time, so that the loop over a
// block keeps its cursor in registers instead of going through the stream
// for every byte. A block never reaches past the last sample, so the stream
// stands right after the samples when the loop ends, as it would after
// reading them a byte at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>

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
