// SPDX-License-Identifier: Apache-2.0
// The per-sample writer: one sample of the waveform being converted, in the
// form the settings select (spreadsheet or Mathcad line, raw binary, or one
// entry of an ASCII list).
//
// The sample word w: the sample's own signed 16-bit value v (8-bit data in
// the high byte, low byte 0), or v with its bytes exchanged when `swap` is 1.
//
// The readers choose the form once per file with withSampleWriter, which
// hands them a writer for that form; their sample loops are templates over
// the writer, so the form's few instructions are inlined into the loop.
// doOutputDataWord writes one sample through the same writers.
#pragma once

#include <cstdint>
#include <cstdio>

#include "driver/program_end.h"
#include "driver/settings.h"
#include "header/byte_order.h"
#include "writers/export_writer.h"
#include "writers/number_format.h"

// Writes sample number index (0 for the first) with word w to out. Ends the
// program with "Write Error on <name>" when the stream's error indicator is
// set afterwards.
void doOutputDataWord(std::uint32_t index, std::int16_t word, std::FILE* out, const char* name);

enum class SampleForm { spreadsheet, mathcad, binary8, binary16, ascii8, ascii16 };

// The form the settings select: a spreadsheet line (a Mathcad one with
// mathCad) first, then binary, else an ASCII list entry.
inline SampleForm sampleForm()
{
    const ConversionSettings& s = settings;
    if (s.spreadSheet == 1)
        return s.mathCad ? SampleForm::mathcad : SampleForm::spreadsheet;
    if (s.bin == 1)
        return s.eight == 1 ? SampleForm::binary8 : SampleForm::binary16;
    return s.eight == 1 ? SampleForm::ascii8 : SampleForm::ascii16;
}

// The longest output of one sample: a spreadsheet line.
constexpr std::size_t maxSampleBytes = 2 * formatRoom + 4;

// The volts of a sample with word w as the spreadsheet and Mathcad lines
// give them: vertGain / 25 / 256 x w + vertOffset - vertGain x vertPosDiv.
double sampleVolts(std::int16_t word);

// The seconds of sample number index as the spreadsheet line gives them:
// from the trigger point and horizontal offset in the short form (a time
// within a tenth of a point of 0 is 0), from acqTrigPos in the extended
// form.
double sampleTime(std::uint32_t index);

// One spreadsheet line, or a Mathcad one with mathCad, from the word w,
// written at line (room for maxSampleBytes); returns its end. Too long for
// the call to matter, so not inline.
char* formatSpreadsheetLine(std::uint32_t index, std::int16_t word, bool mathCad, char* line);

// Where the writers put a sample's bytes: straight into the stream.
class StreamOut {
public:
    explicit StreamOut(std::FILE* out) : out_(out) {}
    void reserve() {}  // the stream makes its own room
    void put(char c) { std::putc(static_cast<unsigned char>(c), out_); }
    void put(const char* text, std::size_t n) { std::fwrite(text, 1, n, out_); }
    bool failed() const { return std::ferror(out_) != 0; }

private:
    std::FILE* out_;
};

// Where the sample loops put the bytes of a run of samples: a fixed block,
// handed to the stream whenever it has no room for another sample and when
// the run ends. The stream's error indicator is still looked at after every
// sample. The block is the caller's, apart from this object, so that the
// write position can stay in a register.
class BlockOut {
public:
    BlockOut(std::FILE* out, char* block, std::size_t size)
        : out_(out), block_(block), next_(block), last_(block + size - maxSampleBytes)
    {
    }
    BlockOut(const BlockOut&) = delete;
    BlockOut& operator=(const BlockOut&) = delete;
    ~BlockOut() { flush(); }

    // Makes room for the next sample.
    void reserve()
    {
        if (next_ > last_)
            flush();
    }
    void put(char c) { *next_++ = c; }
    void put(const char* text, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            next_[i] = text[i];
        next_ += n;
    }
    bool failed() const { return std::ferror(out_) != 0; }

    // Hands the collected bytes to the stream.
    void flush()
    {
        if (next_ != block_)
            std::fwrite(block_, 1, static_cast<std::size_t>(next_ - block_), out_);
        next_ = block_;
    }

private:
    std::FILE* out_;
    char* block_;
    char* next_;
    char* last_;
};

// The writer of one form. It is called with the sample's own value v; swap
// tells whether the settings exchange its bytes (swap == 1), for the forms
// whose output depends on that: binary 16-bit, and the spreadsheet and
// Mathcad lines, whose value is taken from w as it stands. It makes room in
// a StreamOut or a BlockOut, writes the sample there, then checks the
// stream's error indicator.
template <SampleForm form, bool swap>
struct SampleWriter {
    template <typename Out>
    void operator()(std::uint32_t index, std::uint16_t value, Out& out, const char* name) const
    {
        out.reserve();
        if constexpr (form == SampleForm::spreadsheet || form == SampleForm::mathcad) {
            auto word = static_cast<std::int16_t>(swap ? swappedWord(value) : value);
            char line[maxSampleBytes];
            char* end = formatSpreadsheetLine(index, word, form == SampleForm::mathcad, line);
            out.put(line, static_cast<std::size_t>(end - line));
        } else if constexpr (form == SampleForm::binary8) {
            // The 8-bit sample is the high byte of v, wherever w carries it.
            out.put(static_cast<char>(value >> 8));
        } else if constexpr (form == SampleForm::binary16) {
            auto word = swap ? swappedWord(value) : value;
            out.put(static_cast<char>(word >> 8));
            out.put(static_cast<char>(word & 0xFF));
        } else {
            if (index != 0)
                out.put(',');
            int number;
            if constexpr (form == SampleForm::ascii8)
                number = static_cast<std::int8_t>(static_cast<std::uint8_t>(value >> 8));
            else
                number = static_cast<std::int16_t>(value);
            char text[formatRoom];
            const char* end = formatInt(text, number);
            out.put(text, static_cast<std::size_t>(end - text));
        }
        if (out.failed())
            endWithWriteError(name);
    }
};

// Runs a sample loop's output: each(out) with a BlockOut on a block of the
// loop's own, then hands the rest of the block to the stream and checks its
// error indicator once more, as after the last sample.
template <typename Each>
[[gnu::always_inline]] inline decltype(auto) withBlockOut(std::FILE* stream, const char* name, Each each)
{
    char block[1 << 16];
    BlockOut out(stream, block, sizeof block);
    decltype(auto) result = each(out);
    out.flush();
    if (out.failed())
        endWithWriteError(name);
    return result;
}

// Calls visit(writer) with the writer of the form the settings select (the
// export's, when there is one), and returns what it returns.
template <typename Visit>
decltype(auto) withSampleWriter(Visit&& visit, ExportWriter* exportWriter = nullptr)
{
    if (exportWriter != nullptr)
        return visit(ExportSample{exportWriter});
    const bool swap = settings.swap == 1;
    switch (sampleForm()) {
    case SampleForm::spreadsheet:
        return swap ? visit(SampleWriter<SampleForm::spreadsheet, true>{})
                    : visit(SampleWriter<SampleForm::spreadsheet, false>{});
    case SampleForm::mathcad:
        return swap ? visit(SampleWriter<SampleForm::mathcad, true>{})
                    : visit(SampleWriter<SampleForm::mathcad, false>{});
    case SampleForm::binary8:
        return visit(SampleWriter<SampleForm::binary8, false>{});
    case SampleForm::binary16:
        return swap ? visit(SampleWriter<SampleForm::binary16, true>{})
                    : visit(SampleWriter<SampleForm::binary16, false>{});
    case SampleForm::ascii8:
        return visit(SampleWriter<SampleForm::ascii8, false>{});
    case SampleForm::ascii16:
        break;
    }
    return visit(SampleWriter<SampleForm::ascii16, false>{});
}
