// SPDX-License-Identifier: Apache-2.0
// Blocks of output handed, in their order, from the thread that converts
// them to the code that writes them, which runs on a thread of its own for
// large records: reading and converting the next blocks then goes on while
// the last ones are written.
//
// The consumer gets every block exactly as the calling thread would have
// handed it on, in the same order, so the output is written in exactly the
// same pieces. When it fails (a failed write) it is handed nothing more,
// and the calling thread is told at its next step, or when it finishes:
// the output then ends exactly where it ends on one thread, only with a few
// more blocks of the input read. Nothing is thrown across the threads: a
// failure is the error number the consumer returned.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A block in the relay.
struct RelayBlock {
    std::size_t count = 0;  // the bytes it holds
    std::unique_ptr<unsigned char[]> bytes;
};

class BlockRelay {
public:
    // Each returns 0, or the error number of its failure.
    using Consume = std::function<int(const RelayBlock&)>;
    using Finish = std::function<int()>;

    // Blocks of `blockBytes` bytes. With `threaded`, consume runs on a
    // thread of its own (when one can be started); otherwise in put. done,
    // when given, runs on the calling thread in finish once every block is
    // consumed, and may fail as consume does.
    BlockRelay(std::size_t blockBytes, bool threaded, Consume consume, Finish done = {});
    BlockRelay(const BlockRelay&) = delete;
    BlockRelay& operator=(const BlockRelay&) = delete;

    // Waits until every block put has been consumed.
    ~BlockRelay();

    // The block to fill next; waits until one is free. Null once the
    // consumer failed (failure() tells how).
    RelayBlock* next();

    // Hands the block that next gave, filled, to the consumer.
    void put();

    // Waits until every block put has been consumed; then, unless the
    // consumer failed, runs done (at every finish). Returns 0 or the error
    // number of the failure.
    int finish();

    // The error number of the consumer's failure; 0 while there is none.
    int failure();

private:
    void run();
    // consume_(block), with an exception (no memory) its failure.
    int consumed(const RelayBlock& block);
    // Waits until the consumer has taken every block put (all), or until
    // half the blocks are free or it failed.
    void waitForCaller(std::unique_lock<std::mutex>& lock, bool all);
    // Waits until the blocks put after the failure are passed over.
    void drainFailure(std::unique_lock<std::mutex>& lock);

    Consume consume_;
    Finish done_;
    std::vector<RelayBlock> blocks_;
    std::size_t batch_ = 1;  // blocks a sleeping side waits for
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable work_;  // the consumer waits on it
    std::condition_variable free_;  // the caller waits on it
    std::uint64_t put_ = 0;
    std::uint64_t consumed_ = 0;
    bool consumerWaits_ = false;
    bool callerWaits_ = false;
    bool draining_ = false;  // the caller waits for every block to be consumed
    bool stop_ = false;
    int failure_ = 0;
};

// Whether the conversion of a record of this many points writes on a
// thread of its own: for a million points and more, when the conversion
// may (ConversionSettings::writeThread).
bool relayThreaded(std::uint32_t points, bool writeThread);

// A relay that writes each block's bytes to out as one piece, as fwrite
// followed by the check of the stream's error indicator does (the error
// number of a failed write is its failure). On a thread of its own, the
// pieces are gathered into fewer system writes (see coalesced_writes.h).
std::unique_ptr<BlockRelay> makeWriteRelay(std::size_t blockBytes, bool threaded, std::FILE* out);
