// SPDX-License-Identifier: Apache-2.0
// The writers' sample loops: the samples are read from the stream in blocks
// that never reach past the last sample (so the stream stands right after
// the samples when the loop ends, as it would after reading them a byte at
// a time), summed into the checksum a block at a time, and written a block
// at a time: in the form the settings select, as values to an export
// writer, or nowhere when the samples are only read and summed.
//
// Text outputs of large records are formatted on several threads (see
// writers/parallel_text.h); the binary forms of large records, and the
// .npy and .wav files, are written on a thread of their own (see
// writers/block_relay.h); everything else runs on the calling thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <type_traits>

#include "core/conversion.h"
#include "core/status.h"
#include "core/streams.h"
#include "writers/block_relay.h"
#include "writers/export_writer.h"
#include "writers/output_writer.h"
#include "writers/parallel_text.h"
#include "writers/sample_writer.h"

// The checksum's share of a block: the sum of the samples' own values,
// wrapping (only its low 16 bits count, and 65536 divides 2^32).
template <SampleBytes bytes>
struct WordSum {
    unsigned operator()(std::uint32_t, const unsigned char* block, std::size_t n) const
    {
        unsigned sum = 0;
        for (std::size_t k = 0; k < n; ++k)
            sum += sampleValue<bytes>(block, k);
        return sum;
    }
};

// The extended form's: its one-byte samples summed in pairs, the even one
// (counted from the first sample of the record) high; a last byte without
// a partner is left out.
struct PairSum {
    std::uint32_t points;

    unsigned operator()(std::uint32_t first, const unsigned char* block, std::size_t n) const
    {
        unsigned sum = 0;
        std::size_t k = 0;
        if ((first & 1u) != 0 && n != 0) {
            sum += block[0];
            k = 1;
        }
        unsigned high = 0;
        unsigned low = 0;
        std::size_t pairs = (n - k) / 2;
        const unsigned char* p = block + k;
        for (std::size_t j = 0; j < pairs; ++j) {
            high += p[2 * j];
            low += p[2 * j + 1];
        }
        sum += (high << 8) + low;
        k += 2 * pairs;
        if (k < n && first + k + 1 < points)
            sum += static_cast<unsigned>(block[k]) << 8;
        return sum;
    }
};

// Where the samples go, and in what form.
struct SampleTarget {
    std::FILE* output;        // the output stream
    SampleForm form;          // the form the settings select
    bool swap;                // -s: words least significant byte first
    TimeAxis axis;            // the record's times
    VoltScale volts;          // the record's volts
    unsigned textThreads;     // the threads that format a large record's text
    bool writeThread;         // a large record's output is written on a thread of its own
    TextSeparators separators;  // of the spreadsheet lines
    ReadCount* read;          // where the bytes read are counted; null when nowhere
};

// The target of a conversion's samples in the letters' forms.
inline SampleTarget sampleTarget(const Conversion& c, std::FILE* output)
{
    return SampleTarget{output,
                        sampleForm(c.settings),
                        c.settings.swap == 1,
                        TimeAxis(c.header, c.extended),
                        VoltScale(c.header),
                        c.settings.textThreads,
                        c.settings.writeThread,
                        c.settings.separators,
                        c.readCount};
}

namespace sample_loop {

// Reads up to want samples of `size` bytes from in into block; the bytes
// read are added to read, when there is one: once a block.
template <std::size_t size>
inline std::size_t readSamples(std::FILE* in, unsigned char* block, std::size_t want, ReadCount* read)
{
    std::size_t got = std::fread(block, size, want, in);
    if (read != nullptr)
        read->add(got * size);
    return got;
}

// Calls each(first, block, n) for every block read, up to count samples of
// `size` bytes, with the complete samples of the block; each returns false
// to stop (a failed write), and nothing more is read then. Returns false
// when the input ends or fails before the last one: the samples before the
// first missing byte have been handed on then, and the stream's
// end-of-file or error indicator tells which. The bytes read are counted in
// read, when there is one.
template <std::size_t size, typename Each>
inline bool forEachBlock(std::FILE* in, std::uint32_t count, std::size_t blockSamples, unsigned char* block,
                         ReadCount* read, Each each)
{
    std::uint32_t index = 0;
    while (index < count) {
        std::size_t want = std::min<std::size_t>(blockSamples, count - index);
        std::size_t got = readSamples<size>(in, block, want, read);
        if (!each(index, static_cast<const unsigned char*>(block), got))
            return got == want;
        index += static_cast<std::uint32_t>(got);
        if (got != want)
            return false;
    }
    return true;
}

// Binary forms: blocks of 512 KiB of input. Blocks of this size take a
// tenth of the read and write calls of 64 KiB ones, which makes up most of
// the difference to a plain copy. Large records are converted and written
// on a thread of their own while the calling thread reads.
constexpr std::size_t binaryBlockBytes = 1 << 19;

template <SampleForm form, bool swap, SampleBytes bytes, typename Sum>
[[gnu::noinline]] SampleRun binarySamples(const SampleTarget& target, std::FILE* input, std::uint32_t points,
                                          unsigned& checksum, Sum sum)
{
    constexpr std::size_t size = sampleSize(bytes);
    constexpr std::size_t blockSamples = binaryBlockBytes / size;
    // Where the bytes pass unchanged they are read straight into the block
    // that is written.
    constexpr bool copy = binaryIsCopy<form, swap, bytes>();
    std::unique_ptr<unsigned char[]> in(copy ? nullptr : new unsigned char[blockSamples * size]);
    std::unique_ptr<BlockRelay> relayed =
        makeWriteRelay(blockSamples * maxSampleBytes(form), relayThreaded(points, target.writeThread), target.output);
    BlockRelay& relay = *relayed;
    unsigned total = checksum;
    SampleRun run;
    std::uint32_t index = 0;
    while (index < points) {
        std::size_t want = std::min<std::size_t>(blockSamples, points - index);
        RelayBlock* next = relay.next();
        if (next == nullptr)
            break;  // a write failed
        RelayBlock& block = *next;
        unsigned char* samples = copy ? block.bytes.get() : in.get();
        std::size_t got = readSamples<size>(input, samples, want, target.read);
        total += sum(index, samples, got);
        if constexpr (copy) {
            block.count = got * size;
        } else {
            char* out = reinterpret_cast<char*>(block.bytes.get());
            block.count = static_cast<std::size_t>(binaryBlock<form, swap, bytes>(samples, got, out) - out);
        }
        relay.put();
        index += static_cast<std::uint32_t>(got);
        if (got != want) {
            run.complete = false;
            break;
        }
    }
    run.writeFailure = relay.finish();
    checksum = total & 0xFFFFu;
    // As after the last sample, also when there was none.
    if (run.writeFailure == 0 && !writeBlock(target.output, nullptr, 0))
        run.writeFailure = failureStatus();
    return run;
}

// The text forms' block of samples: large enough that a block's formatting
// outweighs its handing over, small enough that many fit in little memory.
constexpr std::size_t textBlockSamples = 8192;

// The lines of a block at [out, end); when separated, spreadsheet lines
// given the target's separators (csv's --delimiter and --decimal-comma) by
// a pass over the formatted block. The loops that pass them are instances
// of their own (passSamples chooses them), so that the plain lines cost
// nothing more. Returns end.
template <bool separated>
inline char* withSeparators(const SampleTarget& target, char* out, char* end)
{
    if constexpr (separated)
        useSeparators(out, end, target.separators.delimiter, target.separators.decimalPoint);
    return end;
}

// The loop of the text outputs whose lines take their values' texts from
// texts: each block of the input's samples, read and summed into total,
// becomes the text that lines(first, block, n, text, out) puts at out and
// whose end it returns, text(v) giving v's value text, and is written to
// output. blockText is the room a block's text needs. A record of
// parallelTextPoints and more is formatted on threads (every value text
// formatted before they read them: the 256 of one-byte samples, or all
// 65,536); any other on the calling thread. Inlined into each loop, so that
// its lines are compiled with the loop around them.
template <std::size_t size, typename Sum, typename Lines>
[[gnu::always_inline]] inline SampleRun valueTextLoop(std::FILE* output, unsigned threads, ReadCount* read,
                                                     ValueTexts& texts, std::size_t blockText, std::FILE* input,
                                                     std::uint32_t points, unsigned& total, Sum& sum, Lines lines)
{
    SampleRun run;
    if (threads > 1 && points >= parallelTextPoints) {
        fillValueTexts(texts, size == 1, threads);
        const ValueTexts& shared = texts;
        run.complete = parallelText(
            ParallelTextJob{threads, points, size, textBlockSamples, blockText},
            [&](std::uint32_t first, unsigned char* block, std::size_t want) {
                std::size_t got = readSamples<size>(input, block, want, read);
                total += sum(first, block, got);
                return got;
            },
            [&](std::uint32_t first, const unsigned char* block, std::size_t n, char* out) {
                return lines(first, block, n, [&](std::uint16_t v) -> const ValueText& { return shared.filled(v); },
                             out);
            },
            output, run.writeFailure);
    } else {
        std::unique_ptr<unsigned char[]> in(new unsigned char[textBlockSamples * size]);
        std::unique_ptr<char[]> out(new char[blockText]);
        run.complete = forEachBlock<size>(input, points, textBlockSamples, in.get(), read,
                                          [&](std::uint32_t first, const unsigned char* block, std::size_t n) {
                                              total += sum(first, block, n);
                                              char* end = lines(
                                                  first, block, n,
                                                  [&](std::uint16_t v) -> const ValueText& { return texts[v]; },
                                                  out.get());
                                              std::size_t bytes = static_cast<std::size_t>(end - out.get());
                                              if (writeBlock(output, out.get(), bytes))
                                                  return true;
                                              run.writeFailure = failureStatus();
                                              return false;
                                          });
        // As after the last sample, also when there was none.
        if (run.writeFailure == 0 && !writeBlock(output, nullptr, 0))
            run.writeFailure = failureStatus();
    }
    return run;
}

template <SampleForm form, bool swap, SampleBytes bytes, bool separated, typename Sum>
[[gnu::noinline]] SampleRun textSamples(const SampleTarget& target, std::FILE* input, std::uint32_t points,
                                        unsigned& checksum, Sum sum)
{
    constexpr std::size_t size = sampleSize(bytes);
    ValueTexts texts(form, swap, target.volts);
    const TimeAxis axis = target.axis;
    unsigned total = checksum;
    SampleRun run = valueTextLoop<size>(
        target.output, target.textThreads, target.read, texts, textBlockSamples * maxSampleBytes(form) + blockSlack,
        input, points, total, sum,
        [&](std::uint32_t first, const unsigned char* block, std::size_t n, auto text, char* out) {
            char* end = textBlock<form, bytes>(first, block, n, axis, text, out);
            return withSeparators<separated>(target, out, end);
        });
    checksum = total & 0xFFFFu;
    return run;
}

// The export writers get runs of up to 256 Ki samples, as large as the
// binary forms' blocks. The bytes read are counted in read, when there is one.
constexpr std::size_t exportBlockSamples = 1 << 18;

template <SampleBytes bytes, typename Sum>
[[gnu::noinline]] SampleRun exportSamples(ExportWriter& exporter, std::FILE* input, std::uint32_t points,
                                          unsigned& checksum, Sum sum, ReadCount* read)
{
    constexpr std::size_t size = sampleSize(bytes);
    std::unique_ptr<unsigned char[]> in(new unsigned char[exportBlockSamples * size]);
    std::unique_ptr<std::int16_t[]> values(new std::int16_t[exportBlockSamples]);
    unsigned total = checksum;
    SampleRun run;
    run.complete = forEachBlock<size>(input, points, exportBlockSamples, in.get(), read,
                                       [&](std::uint32_t first, const unsigned char* block, std::size_t n) {
                                           std::int16_t* v = values.get();
                                           if constexpr (std::is_same_v<Sum, WordSum<bytes>>) {
                                               // The values and their sum in one pass.
                                               unsigned words = 0;
                                               for (std::size_t k = 0; k < n; ++k) {
                                                   std::uint16_t w = sampleValue<bytes>(block, k);
                                                   v[k] = static_cast<std::int16_t>(w);
                                                   words += w;
                                               }
                                               total += words;
                                           } else {
                                               total += sum(first, block, n);
                                               for (std::size_t k = 0; k < n; ++k)
                                                   v[k] = static_cast<std::int16_t>(sampleValue<bytes>(block, k));
                                           }
                                           return n == 0 || exporter.putSamples(first, v, n);
                                       });
    run.exported = exporter.samplesEnd();
    checksum = total & 0xFFFFu;
    return run;
}

template <SampleBytes bytes, typename Sum>
[[gnu::noinline]] SampleRun summedSamples(std::FILE* input, std::uint32_t points, unsigned& checksum, Sum sum)
{
    constexpr std::size_t size = sampleSize(bytes);
    constexpr std::size_t blockSamples = (1 << 16) / size;
    unsigned char in[blockSamples * size];
    unsigned total = checksum;
    SampleRun run;
    run.complete = forEachBlock<size>(input, points, blockSamples, in, nullptr,
                                      [&](std::uint32_t first, const unsigned char* block, std::size_t n) {
                                          total += sum(first, block, n);
                                          return true;
                                      });
    checksum = total & 0xFFFFu;
    return run;
}

}  // namespace sample_loop

// Reads `points` samples stored as `bytes` says, adds them to the checksum
// (sum gives a block's share) and writes them to the target in its form.
// Says whether the input ended or failed inside the samples, and the
// failure when the output's error indicator was set after a block was
// written to it: nothing more is read then.
template <SampleBytes bytes, typename Sum>
SampleRun passSamples(const SampleTarget& target, std::FILE* input, std::uint32_t points, unsigned& checksum,
                      Sum sum)
{
    using namespace sample_loop;
    const bool swap = target.swap;
    switch (target.form) {
    case SampleForm::spreadsheet:
        if (!target.separators.plain())
            return swap ? textSamples<SampleForm::spreadsheet, true, bytes, true>(target, input, points, checksum, sum)
                        : textSamples<SampleForm::spreadsheet, false, bytes, true>(target, input, points, checksum, sum);
        return swap ? textSamples<SampleForm::spreadsheet, true, bytes, false>(target, input, points, checksum, sum)
                    : textSamples<SampleForm::spreadsheet, false, bytes, false>(target, input, points, checksum, sum);
    case SampleForm::mathcad:
        return swap ? textSamples<SampleForm::mathcad, true, bytes, false>(target, input, points, checksum, sum)
                    : textSamples<SampleForm::mathcad, false, bytes, false>(target, input, points, checksum, sum);
    case SampleForm::binary8:
        return binarySamples<SampleForm::binary8, false, bytes>(target, input, points, checksum, sum);
    case SampleForm::binary16:
        return swap ? binarySamples<SampleForm::binary16, true, bytes>(target, input, points, checksum, sum)
                    : binarySamples<SampleForm::binary16, false, bytes>(target, input, points, checksum, sum);
    case SampleForm::ascii8:
        return textSamples<SampleForm::ascii8, false, bytes, false>(target, input, points, checksum, sum);
    case SampleForm::ascii16:
        break;
    }
    return textSamples<SampleForm::ascii16, false, bytes, false>(target, input, points, checksum, sum);
}

// Calls loop(bytes, sum) with the source's layout as a compile-time
// SampleBytes constant and its checksum policy as the Sum of a block, so
// that each loop is compiled for every layout the readers give.
template <typename Loop>
SampleRun withSampleLayout(const SampleSource& source, Loop loop)
{
    switch (source.bytes) {
    case SampleBytes::one:
        if (source.pairSum)
            return loop(std::integral_constant<SampleBytes, SampleBytes::one>{}, PairSum{source.points});
        return loop(std::integral_constant<SampleBytes, SampleBytes::one>{}, WordSum<SampleBytes::one>{});
    case SampleBytes::leastFirst:
        return loop(std::integral_constant<SampleBytes, SampleBytes::leastFirst>{},
                    WordSum<SampleBytes::leastFirst>{});
    case SampleBytes::mostFirst:
        break;
    }
    return loop(std::integral_constant<SampleBytes, SampleBytes::mostFirst>{}, WordSum<SampleBytes::mostFirst>{});
}
