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

#include <charconv>
#include <cstdint>
#include <cstdio>

#include "driver/program_end.h"
#include "driver/settings.h"
#include "header/byte_order.h"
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

// One spreadsheet line, or a Mathcad one with mathCad, from the word w. Too
// long for the call to matter, so not inline.
void writeSpreadsheetLine(std::uint32_t index, std::int16_t word, bool mathCad, std::FILE* out);

// The writer of one form. It is called with the sample's own value v; swap
// tells whether the settings exchange its bytes (swap == 1), for the forms
// whose output depends on that: binary 16-bit, and the spreadsheet and
// Mathcad lines, whose value is taken from w as it stands.
template <SampleForm form, bool swap>
struct SampleWriter {
    void operator()(std::uint32_t index, std::uint16_t value, std::FILE* out, const char* name) const
    {
        if constexpr (form == SampleForm::spreadsheet || form == SampleForm::mathcad) {
            auto word = static_cast<std::int16_t>(swap ? swappedWord(value) : value);
            writeSpreadsheetLine(index, word, form == SampleForm::mathcad, out);
        } else if constexpr (form == SampleForm::binary8) {
            // The 8-bit sample is the high byte of v, wherever w carries it.
            putc_unlocked(static_cast<unsigned char>(value >> 8), out);
        } else if constexpr (form == SampleForm::binary16) {
            auto word = swap ? swappedWord(value) : value;
            putc_unlocked(static_cast<unsigned char>(word >> 8), out);
            putc_unlocked(static_cast<unsigned char>(word & 0xFF), out);
        } else {
            if (index != 0)
                putc_unlocked(',', out);
            int number;
            if constexpr (form == SampleForm::ascii8)
                number = static_cast<std::int8_t>(static_cast<std::uint8_t>(value >> 8));
            else
                number = static_cast<std::int16_t>(value);
            // The conversion of formatInt ("%d"), inlined here. A character
            // at a time: for the few characters of an entry this is cheaper
            // than a block write.
            char text[formatRoom];
            const char* end = std::to_chars(text, text + formatRoom, number).ptr;
            for (const char* c = text; c != end; ++c)
                putc_unlocked(*c, out);
        }
        if (ferror_unlocked(out))
            endProgram("Write Error on %s\n", name);
    }
};

// Calls visit(writer) with the writer of the form the settings select, and
// returns what it returns.
template <typename Visit>
decltype(auto) withSampleWriter(Visit&& visit)
{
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
