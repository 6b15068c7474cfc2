// SPDX-License-Identifier: Apache-2.0
// An exception on one of a conversion's own threads (memory that cannot be
// had while a block is formatted or written) is that conversion's failure,
// ENOMEM ("Cannot allocate memory"), given back on the converting thread:
// the text pipeline's workers and the relay's writer never end the process.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <gtest/gtest.h>

#include "support/streams.h"
#include "writers/block_relay.h"
#include "writers/parallel_text.h"

namespace {

struct ClosedFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

TEST(ThreadFailures, AFormatterThatRunsOutOfMemoryFailsTheConversion)
{
    std::unique_ptr<std::FILE, ClosedFile> out(tempStream());
    ASSERT_NE(nullptr, out.get());
    constexpr std::size_t blockSamples = 1000;
    ParallelTextJob job{4, 100 * blockSamples, 1, blockSamples, blockSamples};
    int writeFailure = 0;
    bool complete = parallelText(
        job,
        [](std::uint32_t, unsigned char* block, std::size_t want) {
            std::memset(block, 0, want);
            return want;
        },
        [](std::uint32_t first, const unsigned char*, std::size_t n, char* text) {
            if (first == 7 * blockSamples)
                throw std::bad_alloc();
            std::memset(text, 'x', n);
            return text + n;
        },
        out.get(), writeFailure);
    EXPECT_TRUE(complete);  // the input was whole
    EXPECT_EQ(ENOMEM, writeFailure);
}

TEST(ThreadFailures, AWriterThatRunsOutOfMemoryFailsTheConversion)
{
    int consumed = 0;
    BlockRelay relay(16, true, [&consumed](const RelayBlock&) -> int {
        if (++consumed == 3)
            throw std::bad_alloc();
        return 0;
    });
    for (int i = 0; i < 100; ++i) {
        RelayBlock* block = relay.next();
        if (block == nullptr)
            break;
        block->count = 16;
        relay.put();
    }
    EXPECT_EQ(ENOMEM, relay.finish());
    EXPECT_EQ(3, consumed);  // nothing is handed on after the failure
}

}  // namespace
