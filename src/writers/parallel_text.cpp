// SPDX-License-Identifier: Apache-2.0
// The text pipeline on standard C++ threads.
#include "writers/parallel_text.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <new>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/streams.h"
#include "writers/coalesced_writes.h"

#if defined(__linux__)
#include <sched.h>
#endif

// Formats the text of a large record on worker threads while the calling thread reads the samples
// and writes the result. parallelText fills the slots of a ring, publishes them by sequence
// number, waits for the oldest block's text, writes it and releases the slot for a later block.
// Workers take blocks in order but may finish them out of order; waiting by sequence number
// restores the order. The counters and formatted flags are guarded by one mutex, which is not held
// while a block is formatted.
unsigned textThreads()
{
    if (const char* forced = std::getenv("VELTRANE_THREADS")) {
        char* end = nullptr;
        unsigned long count = std::strtoul(forced, &end, 10);
        // strtoul skips blanks and accepts a sign, so the first character must itself be a digit
        // and the whole string must be used up: "8" gives 8, while "+8", "8x" and "0" fall through
        // to the processor count. A number too large for the type comes back as its maximum and is
        // cut to maxTextThreads.
        if (end != forced && *end == '\0' && forced[0] >= '0' && forced[0] <= '9' && count >= 1)
            return static_cast<unsigned>(std::min<unsigned long>(count, maxTextThreads));
    }
    unsigned count = 0;
#if defined(__linux__)
    cpu_set_t cpus;
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0)
        count = static_cast<unsigned>(CPU_COUNT(&cpus));
#endif
    // Reached with 0 when the affinity call is not built in or failed. hardware_concurrency may
    // return 0 as well, which the clamp below raises to 1.
    if (count == 0)
        count = std::thread::hardware_concurrency();
    return std::clamp(count, 1u, maxTextThreads);
}

void shareThreads(ConversionSettings& settings, unsigned budget, unsigned jobs)
{
    settings.textThreads = std::max(1u, budget / std::max(1u, jobs));
    settings.writeThread = budget > 1;
}

namespace {

// Runs work(part) for part 0 .. parts - 1, on threads of their own where
// they can be started and on the calling thread otherwise.
template <typename Work>
void inParallel(unsigned parts, Work work)
{
    std::vector<std::thread> threads;
    unsigned part = 1;
    for (; part < parts; ++part) {
        try {
            threads.emplace_back(work, part);
        } catch (const std::exception&) {
            break;  // no thread to be had (std::system_error), or no memory for one
        }
    }
    for (unsigned rest = part; rest < parts; ++rest)
        work(rest);
    work(0u);
    for (std::thread& t : threads)
        t.join();
}

}  // namespace

void fillValueTexts(ValueTexts& texts, bool byteSamples, unsigned threads)
{
    if (byteSamples) {
        // The byte stands in the high half of the value, so the entries filled are 0, 256, 512 and
        // so on up to 65280.
        for (unsigned b = 0; b < 256; ++b)
            texts.fill(static_cast<std::uint16_t>(b << 8));
        return;
    }
    const unsigned parts = std::max(1u, threads);
    inParallel(parts, [&texts, parts](unsigned part) {
        // Each part ends where the next begins, so every value is filled by exactly one thread: 3
        // parts give 0 to 21844, 21845 to 43689 and 43690 to 65535. The 64-bit product cannot
        // wrap.
        unsigned first = static_cast<unsigned>(65536ull * part / parts);
        unsigned last = static_cast<unsigned>(65536ull * (part + 1) / parts);
        for (unsigned v = first; v < last; ++v)
            texts.fill(static_cast<std::uint16_t>(v));
    });
}

namespace {

// A block in the pipeline. Between being published and being formatted it
// belongs to one worker; otherwise to the calling thread.
struct Slot {
    std::uint32_t first = 0;
    std::size_t count = 0;
    std::unique_ptr<unsigned char[]> samples;
    std::unique_ptr<char[]> text;
    char* end = nullptr;
    bool formatted = false;
};

class Pipeline {
public:
    Pipeline(const ParallelTextJob& job, const FormatSamples& format)
        : format_(format), slots_(std::clamp(2 * job.threads, 4u, 64u))
    {
        for (Slot& s : slots_) {
            s.samples.reset(new unsigned char[job.blockSamples * job.sampleBytes]);
            s.text.reset(new char[job.blockText]);
        }
        for (unsigned i = 0; i < job.threads; ++i) {
            try {
                workers_.emplace_back([this] { work(); });
            } catch (const std::exception&) {
                break;  // the blocks are then formatted by those started, or by the caller
            }
        }
    }

    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    ~Pipeline()
    {
        {
            // Set under the mutex so that a worker between testing its condition and going to
            // sleep cannot miss the wake-up. Workers leave even when published blocks are still
            // waiting.
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        work_.notify_all();
        for (std::thread& t : workers_)
            t.join();
    }

    std::size_t size() const { return slots_.size(); }
    Slot& slot(std::uint64_t sequence) { return slots_[sequence % slots_.size()]; }

    // Hands the next slot, filled, to the workers.
    void publish()
    {
        {
            // The slot must be completely filled before this: the mutex is what makes its contents
            // visible to the worker that takes it.
            std::lock_guard<std::mutex> lock(mutex_);
            ++published_;
        }
        work_.notify_one();
    }

    // Waits until block `sequence` is formatted. Null when its formatting
    // failed (failure() tells how).
    Slot* formatted(std::uint64_t sequence)
    {
        Slot& s = slot(sequence);
        if (workers_.empty()) {
            s.end = format_(s.first, s.samples.get(), s.count, s.text.get());
            return &s;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return s.formatted; });
        return failure_ != 0 ? nullptr : &s;
    }

    // The error number of a formatting that failed on a worker: ENOMEM for
    // memory that could not be had.
    int failure()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return failure_;
    }

    // The calling thread is done with block `sequence`.
    void release(std::uint64_t sequence)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Must come before the slot is filled again. With 6 slots, block 6 reuses the slot of
        // block 0, and a flag left set would pass off the old text as its own.
        slot(sequence).formatted = false;
    }

private:
    void work()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_.wait(lock, [&] { return stop_ || taken_ < published_; });
            if (stop_)
                return;
            Slot& s = slot(taken_++);
            lock.unlock();
            // Nothing is thrown across the threads: a failure is the
            // block's, and the caller stops at it.
            char* end = s.text.get();
            int failed = 0;
            try {
                end = format_(s.first, s.samples.get(), s.count, s.text.get());
            } catch (const std::bad_alloc&) {
                failed = ENOMEM;
            } catch (...) {
                failed = EIO;
            }
            lock.lock();
            if (failed != 0 && failure_ == 0)
                failure_ = failed;
            s.end = end;
            s.formatted = true;
            done_.notify_one();
        }
    }

    const FormatSamples& format_;
    std::vector<Slot> slots_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::uint64_t published_ = 0;
    std::uint64_t taken_ = 0;
    bool stop_ = false;
    int failure_ = 0;
};

}  // namespace

bool parallelText(const ParallelTextJob& job, const ReadSamples& read, const FormatSamples& format,
                  std::FILE* output, int& writeFailure)
{
    writeFailure = 0;
    Pipeline pipeline(job, format);
    CoalescedWrites writes(output);
    std::uint64_t readBlocks = 0;
    std::uint64_t writtenBlocks = 0;
    std::uint32_t index = 0;
    bool ended = false;
    bool complete = true;
    for (;;) {
        // Read ahead into every free slot.
        while (!ended && readBlocks - writtenBlocks < pipeline.size()) {
            if (index >= job.points) {
                ended = true;
                break;
            }
            Slot& s = pipeline.slot(readBlocks);
            std::size_t want = std::min<std::size_t>(job.blockSamples, job.points - index);
            std::size_t got = read(index, s.samples.get(), want);
            if (got != want) {
                complete = false;
                ended = true;
            }
            if (got == 0)
                break;
            s.first = index;
            s.count = got;
            index += static_cast<std::uint32_t>(got);
            pipeline.publish();
            ++readBlocks;
        }
        if (writtenBlocks == readBlocks)
            break;
        // Write the oldest block; a failed write ends the loop, and the
        // pipeline's end stops the workers before anything else is written.
        Slot* formatted = pipeline.formatted(writtenBlocks);
        if (formatted == nullptr) {
            writeFailure = pipeline.failure();
            return complete;
        }
        Slot& s = *formatted;
        writeFailure = writes.write(s.text.get(), static_cast<std::size_t>(s.end - s.text.get()));
        if (writeFailure != 0)
            return complete;
        pipeline.release(writtenBlocks);
        ++writtenBlocks;
    }
    writeFailure = writes.finish();
    if (writeFailure != 0)
        return complete;
    // As after the last sample, also when there was none.
    if (!writeBlock(output, nullptr, 0))
        writeFailure = failureStatus();
    return complete;
}
