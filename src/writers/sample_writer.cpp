// SPDX-License-Identifier: Apache-2.0
// The per-file pieces of the sample writers: the volts, the time axis and
// the value texts; and the one-sample writer.
#include "writers/sample_writer.h"

#include "header/waveform_header.h"

// Turns a header's scaling fields into constants held in double, formats the text of a sample
// value, and writes one sample through the block converters with a count of one. An incoming word
// w is first brought back to its own value v, which picks the converter's input and the text
// entry; the bytes are exchanged again only where the output needs w. The scale and axis objects
// copy the header's numbers when made, so a later change to the header does not reach them.
VoltScale::VoltScale(const WaveformHeader& h)
{
    double gain = h.vertGain;
    step_ = gain / 25.0 / 256.0;
    offset_ = h.vertOffset;
    // With vertGain 5, vertPosDiv 1 and vertOffset 0, word 256 gives 5 / 25 / 256 x 256 - 5 = -4.8
    // volts.
    position_ = gain * h.vertPosDiv;
}

CodeScale codeScale(const WaveformHeader& h)
{
    const double gain = h.vertGain;
    // The two constants are combined before any code is added, while VoltScale::at adds the offset
    // to the product first, so the last bits can differ.
    return {gain / 25.0 / 256.0, h.vertOffset - gain * h.vertPosDiv};
}

double sampleVolts(const WaveformHeader& h, std::int16_t word)
{
    return VoltScale(h).at(word);
}

TimeAxis::TimeAxis(const WaveformHeader& h, bool extended)
{
    scale_ = h.horzScalePerPoint;
    extended_ = extended;
    if (extended_) {
        // No division by 100 here, unlike the short form; at() returns before it would use
        // offset_.
        trigger_ = h.acqLength * h.acqTrigPos;
        offset_ = 0.0;
    } else {
        // recordLength x trigPos is exact in double; only then divided.
        trigger_ = static_cast<double>(h.recordLength) * static_cast<double>(h.trigPos) / 100.0;
        // Added after scaling, so it is in seconds: with 500 points and trigPos 50, trigger_ is
        // 250 and sample 250 falls at horzOffset.
        offset_ = h.horzOffset;
    }
}

double sampleTime(const WaveformHeader& h, bool extended, std::uint32_t index)
{
    return TimeAxis(h, extended).at(index);
}

// The table's entries start uninitialized; the zeroed bits of known_ make operator[] format an
// entry before its first use.
ValueTexts::ValueTexts(SampleForm form, bool swap, const VoltScale& volts)
    : form_(form), swap_(swap), volts_(volts), table_(new ValueText[65536]), known_{}
{
}

ValueTexts::ValueTexts(ShortestLines, const VoltScale& volts)
    : form_(SampleForm::spreadsheet), swap_(false), shortestLines_(true), volts_(volts),
      table_(new ValueText[65536]), known_{}
{
}

// Touches only entry v and leaves known_ alone, which is what lets threads fill different values
// at once.
void ValueTexts::fill(std::uint16_t v)
{
    ValueText& entry = table_[v];
    char* text = entry.text;
    char* end = text;
    // Returns before the switch, so form_ and swap_ play no part in these lines.
    if (shortestLines_) {
        char number[formatRoom];
        char* last = formatShortest(number, volts_.at(static_cast<std::int16_t>(v)));
        *end++ = ' ';
        for (const char* c = number; c != last; ++c)
            *end++ = *c;
        *end++ = '\n';
        entry.length = static_cast<unsigned char>(end - text);
        return;
    }
    switch (form_) {
    case SampleForm::spreadsheet:
    case SampleForm::mathcad: {
        // The volts are taken from w as it stands.
        auto word = static_cast<std::int16_t>(swap_ ? swappedWord(v) : v);
        char number[formatRoom];
        char* last = formatGeneral(number, volts_.at(word), form_ == SampleForm::mathcad ? 7 : 9);
        if (form_ == SampleForm::spreadsheet)
            *end++ = ',';
        for (const char* c = number; c != last; ++c)
            *end++ = *c;
        *end++ = '\r';
        *end++ = '\n';
        break;
    }
    case SampleForm::ascii8:
        *end++ = ',';
        // The high byte is read as signed: v = 0xFF00 gives ",-1".
        end = formatInt(end, static_cast<std::int8_t>(static_cast<std::uint8_t>(v >> 8)));
        break;
    case SampleForm::ascii16:
        *end++ = ',';
        end = formatInt(end, static_cast<std::int16_t>(v));
        break;
    case SampleForm::binary8:
    case SampleForm::binary16:
        break;
    }
    entry.length = static_cast<unsigned char>(end - text);
}

namespace {

template <SampleForm form, bool swap>
bool writeOneSample(const WaveformHeader& h, bool extended, std::uint32_t index, std::uint16_t value,
                    std::FILE* out)
{
    // Laid out by shifts, so the order is high byte first on any host, as SampleBytes::mostFirst
    // promises below.
    const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    // The slack is needed because textBlock copies a fixed size per entry, past the end of a short
    // text.
    char block[maxSampleBytes(form) + blockSlack];
    char* end;
    if constexpr (isTextForm(form)) {
        ValueTexts texts(form, swap, VoltScale(h));
        end = textBlock<form, SampleBytes::mostFirst>(index, bytes, 1, TimeAxis(h, extended),
                                                      [&](std::uint16_t v) -> const ValueText& { return texts[v]; },
                                                      block);
    } else {
        end = binaryBlock<form, swap, SampleBytes::mostFirst>(bytes, 1, block);
    }
    return writeBlock(out, block, static_cast<std::size_t>(end - block));
}

}  // namespace

bool writeSampleWord(const ConversionSettings& settings, const WaveformHeader& h, bool extended,
                      std::uint32_t index, std::int16_t word, std::FILE* out)
{
    auto w = static_cast<std::uint16_t>(word);
    const bool swap = settings.swap == 1;
    // Exchanging bytes is its own inverse: with swap, w = 0x1234 gives v = 0x3412, and binary16
    // exchanges again to write 12 34.
    std::uint16_t value = swap ? swappedWord(w) : w;
    switch (sampleForm(settings)) {
    case SampleForm::spreadsheet:
        return swap ? writeOneSample<SampleForm::spreadsheet, true>(h, extended, index, value, out)
                    : writeOneSample<SampleForm::spreadsheet, false>(h, extended, index, value, out);
    case SampleForm::mathcad:
        return swap ? writeOneSample<SampleForm::mathcad, true>(h, extended, index, value, out)
                    : writeOneSample<SampleForm::mathcad, false>(h, extended, index, value, out);
    case SampleForm::binary8:
        // Swap is not passed on, since the byte written is the high byte of v, already recovered
        // above.
        return writeOneSample<SampleForm::binary8, false>(h, extended, index, value, out);
    case SampleForm::binary16:
        return swap ? writeOneSample<SampleForm::binary16, true>(h, extended, index, value, out)
                    : writeOneSample<SampleForm::binary16, false>(h, extended, index, value, out);
    case SampleForm::ascii8:
        return writeOneSample<SampleForm::ascii8, false>(h, extended, index, value, out);
    case SampleForm::ascii16:
        break;
    }
    return writeOneSample<SampleForm::ascii16, false>(h, extended, index, value, out);
}
