// SPDX-License-Identifier: Apache-2.0
// The sample writers: the samples of the waveform being converted, a block
// at a time, in the form the settings select (spreadsheet or Mathcad lines,
// raw binary, or an ASCII list).
//
// A sample's own value v is its signed 16-bit value (8-bit data in the high
// byte, low byte 0); its word w is v, or v with its bytes exchanged when
// `swap` is 1.
//
// Binary blocks are converted with plain loops over the block (byte
// selection and byte exchange), which the compiler turns into vector code.
// The text of a sample's value (the spreadsheet's and Mathcad's volts, the
// ASCII number) depends on nothing but v within one file, so each of the at
// most 65,536 texts is formatted once per file and copied from then on; only
// the spreadsheet's time is formatted for every sample.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/sample_source.h"
#include "core/settings.h"
#include "header/byte_order.h"
#include "writers/number_format.h"

struct WaveformHeader;

// Writes sample number index (0 for the first) with word w to out, in the
// form the settings select, with the volts and times of the header (of the
// extended form when extended). Returns false when the stream's error
// indicator is set afterwards.
bool writeSampleWord(const ConversionSettings& settings, const WaveformHeader& header, bool extended,
                      std::uint32_t index, std::int16_t word, std::FILE* out);

enum class SampleForm { spreadsheet, mathcad, binary8, binary16, ascii8, ascii16 };

// The form the settings select: a spreadsheet line (a Mathcad one with
// mathCad) first, then binary, else an ASCII list entry.
inline SampleForm sampleForm(const ConversionSettings& s)
{
    if (s.spreadSheet == 1)
        return s.mathCad ? SampleForm::mathcad : SampleForm::spreadsheet;
    if (s.bin == 1)
        return s.eight == 1 ? SampleForm::binary8 : SampleForm::binary16;
    return s.eight == 1 ? SampleForm::ascii8 : SampleForm::ascii16;
}

constexpr bool isTextForm(SampleForm form)
{
    return form == SampleForm::spreadsheet || form == SampleForm::mathcad || form == SampleForm::ascii8 ||
           form == SampleForm::ascii16;
}

// Whether the host stores a 16-bit word high byte first.
#if !defined(__BYTE_ORDER__)
#error "the compiler does not tell the host's byte order"
#endif
constexpr bool hostMostFirst = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

// The 16-bit word stored at bytes, high byte first when mostFirst: loaded
// whole and rotated where the host's order differs, which the compiler
// turns into vector code in a loop.
template <bool mostFirst>
inline std::uint16_t loadWord(const unsigned char* bytes)
{
    std::uint16_t w;
    std::memcpy(&w, bytes, sizeof w);
    return mostFirst == hostMostFirst ? w : swappedWord(w);
}

// Stores the 16-bit word w at bytes, high byte first when mostFirst.
template <bool mostFirst>
inline void storeWord(unsigned char* bytes, std::uint16_t w)
{
    std::uint16_t stored = mostFirst == hostMostFirst ? w : swappedWord(w);
    std::memcpy(bytes, &stored, sizeof stored);
}

// The own value v of sample k of a block stored as `bytes` says.
template <SampleBytes bytes>
inline std::uint16_t sampleValue(const unsigned char* block, std::size_t k)
{
    if constexpr (bytes == SampleBytes::one)
        return static_cast<std::uint16_t>(block[k] << 8);
    else
        return loadWord<bytes == SampleBytes::mostFirst>(block + 2 * k);
}

// The volts of a sample with word w as the spreadsheet and Mathcad lines
// give them: vertGain / 25 / 256 x w + vertOffset - vertGain x vertPosDiv,
// formed in double in this order. VoltScale holds the parts that do not
// depend on w, taken from the header when made.
class VoltScale {
public:
    VoltScale() = default;
    explicit VoltScale(const WaveformHeader& h);
    double at(std::int16_t word) const { return step_ * word + offset_ - position_; }

private:
    double step_ = 0;      // vertGain / 25 / 256
    double offset_ = 0;    // vertOffset
    double position_ = 0;  // vertGain x vertPosDiv
};

// sampleVolts(h, word) is VoltScale(h).at(word).
double sampleVolts(const WaveformHeader& h, std::int16_t word);

// The volts of the codes as a linear map says them, for readers that take
// a scale and an offset (the HDF5 file's scale_factor and add_offset):
// code x scale + offset, the parts of VoltScale formed in its order. To
// within rounding the volts VoltScale gives.
struct CodeScale {
    double scale;   // vertGain / 25 / 256
    double offset;  // vertOffset - vertGain x vertPosDiv
};
CodeScale codeScale(const WaveformHeader& h);

// The seconds of the samples as the spreadsheet line gives them: from the
// trigger point and horizontal offset in the short form (a time within a
// tenth of a point of 0 is 0), from acqTrigPos in the extended form. Taken
// from the header and its form when made; every product and sum is formed
// in double in the order written here.
class TimeAxis {
public:
    TimeAxis() = default;
    TimeAxis(const WaveformHeader& h, bool extended);
    double at(std::uint32_t index) const
    {
        double time = (static_cast<double>(index) - trigger_) * scale_;
        if (extended_)
            return time;
        time = time + offset_;
        // A time within a tenth of a point of zero is the trigger itself.
        if (0.1 * scale_ > std::fabs(time))
            time = 0.0;
        return time;
    }

private:
    double scale_ = 0;
    double trigger_ = 0;
    double offset_ = 0;
    bool extended_ = false;
};

// sampleTime(h, extended, index) is TimeAxis(h, extended).at(index).
double sampleTime(const WaveformHeader& h, bool extended, std::uint32_t index);

// The longest spreadsheet time: "-1.234567890e-308".
constexpr std::size_t maxTimeText = 17;

// The text a sample's value gives in a text form, with what stands around
// it: ",Y\r\n" for the spreadsheet, "Y\r\n" for Mathcad, ",N" for the ASCII
// list (whose first entry goes without the comma). Copied whole, then the
// output advances by length.
struct ValueText {
    char text[31];
    unsigned char length;
};

// The longest of these texts: ",-4.94065646e-324\r\n".
constexpr std::size_t maxValueText = 19;
static_assert(maxValueText < sizeof ValueText::text, "a value text and its slack fit an entry");

// The value texts of one file and form, by v. Made for each file (the
// volts depend on its header); an entry is formatted the first time it is
// asked for, or all at once with fill before several threads read them.
class ValueTexts {
public:
    ValueTexts(SampleForm form, bool swap, const VoltScale& volts);

    // The texts of a piecewise-linear source's lines instead: " V\n", the
    // volts in the shortest form that reads back as the same double.
    struct ShortestLines {};
    ValueTexts(ShortestLines, const VoltScale& volts);

    // The text of v, formatted now if it is not yet.
    const ValueText& operator[](std::uint16_t v)
    {
        std::uint64_t& bits = known_[v >> 6];
        std::uint64_t bit = std::uint64_t{1} << (v & 63);
        if ((bits & bit) == 0) {
            fill(v);
            bits |= bit;
        }
        return table_[v];
    }

    // Formats the text of v. Different v may be filled from different
    // threads at once; read them with filled only after all are done.
    void fill(std::uint16_t v);
    const ValueText& filled(std::uint16_t v) const { return table_[v]; }

private:
    SampleForm form_;
    bool swap_;
    bool shortestLines_ = false;
    VoltScale volts_;
    std::unique_ptr<ValueText[]> table_;
    std::uint64_t known_[65536 / 64];
};

// The most bytes that a sample takes in a block of the form, with room for
// the whole-entry copy past the last.
constexpr std::size_t maxSampleBytes(SampleForm form)
{
    return form == SampleForm::binary8 ? 1 : form == SampleForm::binary16 ? 2 : maxTimeText + maxValueText + 1;
}
constexpr std::size_t blockSlack = formatRoom + sizeof(ValueText);

// Whether the binary form's bytes are the input's own, unchanged.
template <SampleForm form, bool swap, SampleBytes bytes>
constexpr bool binaryIsCopy()
{
    if (form == SampleForm::binary8)
        return bytes == SampleBytes::one;
    return bytes != SampleBytes::one && (bytes == SampleBytes::mostFirst) != swap;
}

// Converts the n binary samples of in to the binary form at out; returns
// the end of what it wrote.
template <SampleForm form, bool swap, SampleBytes bytes>
inline char* binaryBlock(const unsigned char* in, std::size_t n, char* out)
{
    auto* o = reinterpret_cast<unsigned char*>(out);
    if constexpr (form == SampleForm::binary8) {
        // The 8-bit sample is the high byte of v, wherever w carries it.
        if constexpr (bytes == SampleBytes::one) {
            std::memcpy(o, in, n);
        } else {
            constexpr std::size_t high = bytes == SampleBytes::mostFirst ? 0 : 1;
            for (std::size_t k = 0; k < n; ++k)
                o[k] = in[2 * k + high];
        }
        return out + n;
    } else {
        static_assert(form == SampleForm::binary16, "a binary form");
        // w high byte first: v's high byte first without swap, its low byte
        // first with it.
        if constexpr (bytes == SampleBytes::one) {
            for (std::size_t k = 0; k < n; ++k) {
                o[2 * k] = swap ? 0 : in[k];
                o[2 * k + 1] = swap ? in[k] : 0;
            }
        } else if constexpr ((bytes == SampleBytes::mostFirst) != swap) {
            std::memcpy(o, in, 2 * n);
        } else {
            for (std::size_t k = 0; k < n; ++k)
                storeWord<true>(o + 2 * k, loadWord<false>(in + 2 * k));
        }
        return out + 2 * n;
    }
}

// Converts the n samples of in, the first of which is number first, to the
// text form at out (room for n x maxSampleBytes(form) + blockSlack);
// returns the end of what it wrote. text(v) gives the value texts.
template <SampleForm form, SampleBytes bytes, typename Texts>
inline char* textBlock(std::uint32_t first, const unsigned char* in, std::size_t n, const TimeAxis& axis,
                       Texts&& text, char* out)
{
    // An ASCII entry (",-32768" at the longest) fits in 8 bytes.
    constexpr bool ascii = form == SampleForm::ascii8 || form == SampleForm::ascii16;
    constexpr std::size_t copy = ascii ? 8 : sizeof ValueText::text;
    std::size_t k = 0;
    if constexpr (ascii) {
        if (first == 0 && n != 0) {
            const ValueText& t = text(sampleValue<bytes>(in, 0));
            std::memcpy(out, t.text + 1, copy);
            out += t.length - 1;
            k = 1;
        }
    }
    for (; k < n; ++k) {
        if constexpr (form == SampleForm::spreadsheet)
            out = formatTimeExponent(out, axis.at(first + static_cast<std::uint32_t>(k)));
        const ValueText& t = text(sampleValue<bytes>(in, k));
        std::memcpy(out, t.text, copy);
        out += t.length;
    }
    return out;
}

// Hands n bytes to the stream, then checks its error indicator: the only
// time the indicator can change is when the stream is written. Returns
// false when it is set (errno tells why).
[[nodiscard]] inline bool writeBlock(std::FILE* out, const char* bytes, std::size_t n)
{
    if (n != 0)
        std::fwrite(bytes, 1, n, out);
    return !std::ferror(out);
}
