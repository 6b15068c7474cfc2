// SPDX-License-Identifier: Apache-2.0
// Text outputs of large records on several threads: a bounded pipeline in
// which the calling thread reads blocks of samples, worker threads format
// them, and the calling thread writes the formatted blocks in their order.
// It writes exactly the bytes, in exactly the pieces a block at a time, that
// the one-thread loop writes, and stops at the same points: a failed write
// is the last (nothing formatted after it is written), and a block cut short
// by the end of the input is written before the loop gives up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "core/settings.h"
#include "writers/sample_writer.h"

// Records of fewer points stay on one thread.
constexpr std::uint32_t parallelTextPoints = 1000000;

// The most threads the pipeline uses.
constexpr unsigned maxTextThreads = 64;

// The threads that format the text outputs of large records, in all the
// conversions of a run together: the number that the environment variable
// VELTRANE_THREADS gives (a whole number from 1 up, at most
// maxTextThreads), else the processors this process may run on. It reads
// the environment: called once per run, on the thread that starts the run
// (where nothing else may change the environment meanwhile), never on a
// worker.
unsigned textThreads();

// The settings of a run of conversions that share budget threads (from
// textThreads), `jobs` converting at once: each formats text on an equal
// share of the budget (at least its own thread; one job gets it all), and
// writes large records on a thread of its own where the budget is more
// than one thread.
void shareThreads(ConversionSettings& settings, unsigned budget, unsigned jobs);

// Formats the value texts that a record's samples can have (the 256 of
// one-byte samples, or all 65,536) on the given number of threads.
void fillValueTexts(ValueTexts& texts, bool byteSamples, unsigned threads);

struct ParallelTextJob {
    unsigned threads;          // formatting threads
    std::uint32_t points;      // samples of the record
    std::size_t sampleBytes;   // bytes of one sample in the input
    std::size_t blockSamples;  // samples of a block
    std::size_t blockText;     // room for the text of a whole block
};

// Reads into block the next `want` samples, the first of which is number
// first; returns how many complete samples it read (fewer when the input
// ended or failed).
using ReadSamples = std::function<std::size_t(std::uint32_t first, unsigned char* block, std::size_t want)>;

// Formats n samples at out; returns the end of the text. Called on the
// worker threads, for different blocks at once.
using FormatSamples =
    std::function<char*(std::uint32_t first, const unsigned char* block, std::size_t n, char* out)>;

// Runs the pipeline over the record. Returns false when the input ended or
// failed before the last sample (what was read before it is written).
// Stops when the output's error indicator is set after a block was
// written, as the one-thread loop does, with writeFailure the error number
// (0 otherwise). The memory the blocks take is bounded whatever the
// record's length.
bool parallelText(const ParallelTextJob& job, const ReadSamples& read, const FormatSamples& format,
                  std::FILE* output, int& writeFailure);
