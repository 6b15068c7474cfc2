// SPDX-License-Identifier: Apache-2.0
// The relay on standard C++ threads.
//
// Waking a thread that sleeps costs more than writing a small block, so
// neither side is woken for every block: the writer sleeps until half the
// blocks are waiting (or the caller finishes), the caller until half are
// free again.
#include "writers/block_relay.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

#include "core/streams.h"
#include "writers/coalesced_writes.h"
#include "writers/parallel_text.h"
#include "writers/sample_writer.h"

namespace {

// Blocks in flight when threaded: about 4 MiB of them, at least 4.
std::size_t relayBlocks(std::size_t blockBytes)
{
    return std::clamp<std::size_t>((std::size_t{4} << 20) / std::max<std::size_t>(blockBytes, 1), 4, 256);
}

}  // namespace

BlockRelay::BlockRelay(std::size_t blockBytes, bool threaded, Consume consume, Finish done)
    : consume_(std::move(consume)), done_(std::move(done)), blocks_(threaded ? relayBlocks(blockBytes) : 1)
{
    for (RelayBlock& b : blocks_)
        b.bytes.reset(new unsigned char[blockBytes]);
    batch_ = blocks_.size() / 2;
    if (threaded) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::exception&) {
            blocks_.resize(1);  // no thread to be had, or no memory for one: consumed on the calling thread
        }
    }
}

BlockRelay::~BlockRelay()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    work_.notify_one();
    thread_.join();
}

int BlockRelay::consumed(const RelayBlock& block)
{
    // Nothing is thrown across the threads: an exception is the consumer's
    // failure.
    try {
        return consume_(block);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (...) {
        return EIO;
    }
}

void BlockRelay::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Asleep until half the blocks wait, or any when the caller waits
        // for them all or the relay ends.
        auto enough = [&] { return put_ - consumed_ >= (stop_ || draining_ ? 1 : batch_); };
        if (!enough()) {
            if (stop_)
                return;  // every block put is consumed
            consumerWaits_ = true;
            work_.wait(lock, [&] { return stop_ || enough(); });
            consumerWaits_ = false;
            continue;
        }
        const RelayBlock& block = blocks_[consumed_ % blocks_.size()];
        if (failure_ == 0) {
            lock.unlock();
            int failed = consumed(block);
            lock.lock();
            failure_ = failed;
        }
        ++consumed_;
        if (callerWaits_ && (failure_ != 0 || consumed_ == put_ || blocks_.size() - (put_ - consumed_) >= batch_))
            free_.notify_one();
    }
}

void BlockRelay::waitForCaller(std::unique_lock<std::mutex>& lock, bool all)
{
    callerWaits_ = true;
    free_.wait(lock, [&] {
        return consumed_ == put_ || (!all && (failure_ != 0 || blocks_.size() - (put_ - consumed_) >= batch_));
    });
    callerWaits_ = false;
}

void BlockRelay::drainFailure(std::unique_lock<std::mutex>& lock)
{
    // The blocks put after the failure are passed over; wait for that, so
    // that the consumer is idle when the caller is told.
    draining_ = true;
    work_.notify_one();
    waitForCaller(lock, true);
    draining_ = false;
}

int BlockRelay::failure()
{
    if (!thread_.joinable())
        return failure_;
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

RelayBlock* BlockRelay::next()
{
    if (!thread_.joinable())
        return failure_ != 0 ? nullptr : &blocks_.front();
    std::unique_lock<std::mutex> lock(mutex_);
    if (failure_ == 0 && put_ - consumed_ == blocks_.size())
        waitForCaller(lock, false);
    if (failure_ != 0) {
        drainFailure(lock);
        return nullptr;
    }
    return &blocks_[put_ % blocks_.size()];
}

void BlockRelay::put()
{
    if (!thread_.joinable()) {
        if (failure_ == 0)
            failure_ = consumed(blocks_.front());
        return;
    }
    bool wake;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++put_;
        wake = consumerWaits_ && put_ - consumed_ >= batch_;
    }
    if (wake)
        work_.notify_one();
}

int BlockRelay::finish()
{
    int failed = 0;
    if (thread_.joinable()) {
        std::unique_lock<std::mutex> lock(mutex_);
        draining_ = true;
        work_.notify_one();
        waitForCaller(lock, true);
        draining_ = false;
        failed = failure_;
    } else {
        failed = failure_;
    }
    if (failed != 0)
        return failed;
    // done runs at every finish: blocks put after one finish are done with
    // at the next.
    if (done_) {
        failed = done_();
        if (thread_.joinable()) {
            std::lock_guard<std::mutex> lock(mutex_);
            failure_ = failed;
        } else {
            failure_ = failed;
        }
    }
    return failed;
}

bool relayThreaded(std::uint32_t points, bool writeThread)
{
    return points >= parallelTextPoints && writeThread;
}

std::unique_ptr<BlockRelay> makeWriteRelay(std::size_t blockBytes, bool threaded, std::FILE* out)
{
    if (!threaded) {
        return std::make_unique<BlockRelay>(blockBytes, false, [out](const RelayBlock& block) {
            if (writeBlock(out, reinterpret_cast<const char*>(block.bytes.get()), block.count))
                return 0;
            return failureStatus();
        });
    }
    auto writes = std::make_shared<CoalescedWrites>(out);
    return std::make_unique<BlockRelay>(
        blockBytes, true,
        [writes](const RelayBlock& block) {
            return writes->write(reinterpret_cast<const char*>(block.bytes.get()), block.count);
        },
        [writes] { return writes->finish(); });
}
