// SPDX-License-Identifier: Apache-2.0
// Builders of waveform files.
#include "waveform_files.h"

#include <cmath>
#include <cstring>

namespace {

// Writes the low width bytes of bits, most significant first: 500 in four bytes becomes 00 00 01
// F4. Nothing checks the bounds, so the caller must size image to at least offset + width.
void putBig(Bytes& image, std::size_t offset, std::uint64_t bits, int width)
{
    for (int i = 0; i < width; ++i)
        image[offset + static_cast<std::size_t>(i)] = static_cast<unsigned char>(bits >> (8 * (width - 1 - i)));
}

void putShort(Bytes& image, std::size_t offset, std::int16_t v)
{
    // Going through uint16_t keeps the two's complement pattern, so -3 is stored as FF FD.
    putBig(image, offset, static_cast<std::uint16_t>(v), 2);
}

void putDouble(Bytes& image, std::size_t offset, double v)
{
    std::uint64_t bits;
    // Copies the bit pattern rather than the value, so 1.0 is stored as 3F F0 and six zero bytes.
    std::memcpy(&bits, &v, sizeof bits);
    putBig(image, offset, bits, 8);
}

}  // namespace

WaveformHeader exampleHeader(std::uint32_t points)
{
    // The empty braces zero every field not set below. That includes acqLength and acqCharge,
    // which a caller must fill in before using the header for an extended file.
    WaveformHeader h{};
    h.horzPos = 0.496;
    h.vertZoom = 1.0;
    h.horzZoom = 1.0;
    h.acqMode = 285;
    h.minMaxFormat = 98;
    h.vertCpl = 565;
    h.horzUnit = 610;
    h.horzScalePerPoint = 0.0002;
    // Reads horzScalePerPoint, so it has to follow that assignment; 500 points give 0.1.
    h.duration = points * h.horzScalePerPoint;
    h.vertUnit = 609;
    h.vertGain = 0.1;
    h.recordLength = points;
    h.trigPos = 50;
    h.invertState = 98;
    h.sampleDensity = 50;
    h.burstSegmentLength = 500;
    h.sourceWfm = 107;
    h.videoTrigLineNumber = 2;
    h.field = 1;
    h.frameSize = 525;
    h.lineWidth = 6.3556e-05;
    h.standard = 936;
    h.cHeaderIndex = 1;
    h.ttOffset = 14252;
    h.realPointSpacing = 1;
    return h;
}

// Each field goes to a fixed offset with no alignment gaps, which is why the struct can't be
// copied whole: duration, a double, starts at byte 36 right after a short. horzOffset is not
// stored in either form.
Bytes packImage(const WaveformHeader& h, bool extended)
{
    // The zero fill matters for the extended form, where no put below touches bytes 152 to 183.
    Bytes image(extended ? extendedImageLength : shortImageLength, 0);
    putDouble(image, 0, h.vertPos);
    putDouble(image, 8, h.horzPos);
    putDouble(image, 16, h.vertZoom);
    putDouble(image, 24, h.horzZoom);
    putShort(image, 32, h.acqMode);
    putShort(image, 34, h.minMaxFormat);
    putDouble(image, 36, h.duration);
    putShort(image, 44, h.vertCpl);
    putShort(image, 46, h.horzUnit);
    putDouble(image, 48, h.horzScalePerPoint);
    putShort(image, 56, h.vertUnit);
    putDouble(image, 58, h.vertOffset);
    putDouble(image, 66, h.vertPosDiv);
    putDouble(image, 74, h.vertGain);
    putBig(image, 82, h.recordLength, 4);
    putShort(image, 86, h.trigPos);
    putShort(image, 88, h.invertState);
    putShort(image, 90, h.sampleDensity);
    putShort(image, 92, h.burstSegmentLength);
    putShort(image, 94, h.sourceWfm);
    putShort(image, 96, h.videoTrigLineNumber);
    putShort(image, 98, h.field);
    putShort(image, 100, h.frameSize);
    putDouble(image, 102, h.lineWidth);
    putShort(image, 110, h.standard);
    // The last six shorts are the same in both forms and only their start moves. They take 12
    // bytes, ending at 124 from 112 and at 196 from 184.
    std::size_t tail = 112;
    if (extended) {
        putBig(image, 112, h.acqLength, 4);
        putDouble(image, 116, h.acqZoom);
        putDouble(image, 124, h.acqTrigPos);
        putDouble(image, 132, h.recordStartInAcq);
        putDouble(image, 140, h.acqTrigPosRelRecLen);
        putShort(image, 148, h.acqCharge);
        putShort(image, 150, h.acqState);
        tail = 184;
    }
    putShort(image, tail + 0, h.cHeaderIndex);
    putShort(image, tail + 2, h.interpType);
    putShort(image, tail + 4, h.ttOffset);
    putShort(image, tail + 6, h.acqModeAndDigInfo);
    putShort(image, tail + 8, h.realPointOffset);
    putShort(image, tail + 10, h.realPointSpacing);
    return image;
}

namespace {

// The 16-bit sum of the big-endian words of a block, an odd byte left out.
unsigned wordSum(const Bytes& bytes)
{
    // The sum may wrap at 32 bits on a long block without harm, since the low 16 bits kept at the
    // end stay right.
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        sum += (static_cast<unsigned>(bytes[i]) << 8) | bytes[i + 1];
    return sum & 0xFFFFu;
}

// Collects output in a buffer and hands it to the sink in large blocks.
class BlockWriter {
public:
    // Only a reference to the sink is kept, so the sink must outlive the writer.
    explicit BlockWriter(const ByteSink& sink) : sink_(sink) { buffer_.reserve(blockSize); }
    // Hands over the last partial block. emitWfm and emitIsf never call flush themselves, so their
    // output is complete only once the writer is destroyed.
    ~BlockWriter() { flush(); }
    void put(unsigned char byte)
    {
        buffer_.push_back(byte);
        if (buffer_.size() >= blockSize)
            flush();
    }
    void put(const Bytes& bytes)
    {
        for (unsigned char b : bytes)
            put(b);
    }
    void put(const std::string& text)
    {
        for (char c : text)
            put(static_cast<unsigned char>(c));
    }
    void flush()
    {
        // The sink is never called with zero bytes, even when the output ended exactly on a block
        // boundary.
        if (!buffer_.empty())
            sink_(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

private:
    static constexpr std::size_t blockSize = 1 << 16;
    const ByteSink& sink_;
    Bytes buffer_;
};

}  // namespace

// Sizes are settled first, because the prefix states the length of everything after it; then the
// blocks go out in file order while the checksum builds up. The checksum covers the image, both
// charge blocks and the samples, but not the prefix or the block header.
unsigned emitWfm(const WfmSpec& spec, const SampleFn& sample, const ByteSink& sink)
{
    const WaveformHeader& h = spec.header;
    Bytes image = packImage(h, spec.extended);
    // A negative acqCharge counts as zero in the extended form; the short form ignores the field
    // and uses 32 bytes.
    std::size_t chargeLength = spec.extended ? static_cast<std::size_t>(std::max<int>(h.acqCharge, 0)) : 32;
    // A charge block given by the caller is written at its own length, and the counts below follow
    // that length rather than acqCharge.
    Bytes leading = spec.leadingCharge.empty() ? Bytes(chargeLength, 0) : spec.leadingCharge;
    Bytes trailing = spec.trailingCharge.empty() ? Bytes(chargeLength, 0) : spec.trailingCharge;
    std::uint64_t points = spec.extended ? h.acqLength : h.recordLength;
    std::uint64_t sampleBytes = spec.extended ? points : 2 * points;

    BlockWriter out(sink);
    if (spec.colon)
        out.put(':');
    out.put(std::string(spec.extended ? "LLWF1 #" : "LLWFM #"));
    // Counts the 8-byte block header, the image, charge, samples, charge and the 2-byte checksum.
    // A short file of 500 points gives 8 + 124 + 32 + 1000 + 32 + 2 = 1198, written as "41198"
    // with its digit count in front.
    std::uint64_t afterCount = 8 + image.size() + leading.size() + sampleBytes + trailing.size() + 2;
    std::string count = std::to_string(afterCount);
    out.put(static_cast<unsigned char>('0' + count.size()));
    out.put(count);
    Bytes words(8, 0);
    // The first word stays zero. The second leaves out this 8-byte header and the checksum: 1198 -
    // 10 = 1188, or 00 00 04 A4.
    putBig(words, 4, afterCount - 10, 4);
    out.put(words);
    out.put(image);
    out.put(leading);

    unsigned sum = wordSum(image) + wordSum(leading);
    unsigned previous = 0;
    for (std::uint64_t i = 0; i < points; ++i) {
        std::uint16_t s = sample(i);
        if (spec.extended) {
            unsigned byte = s & 0xFFu;
            out.put(static_cast<unsigned char>(byte));
            // One-byte samples are summed in pairs, the even index as the high byte: 0x12 then
            // 0x34 adds 0x1234. With an odd number of points the last sample is left out of the
            // sum, as wordSum does.
            if (i & 1u)
                sum += (previous << 8) | byte;
            previous = byte;
        } else {
            out.put(static_cast<unsigned char>(s >> 8));
            out.put(static_cast<unsigned char>(s & 0xFF));
            sum += s;
        }
        sum &= 0xFFFFu;
    }
    out.put(trailing);
    sum = (sum + wordSum(trailing)) & 0xFFFFu;
    // Only the stored bytes change, and FFFF wraps to 0000; the caller still gets the true sum.
    unsigned stored = spec.corruptChecksum ? (sum + 1) & 0xFFFFu : sum;
    out.put(static_cast<unsigned char>(stored >> 8));
    out.put(static_cast<unsigned char>(stored & 0xFF));
    return sum;
}

// The header, not samples.size(), sets the number of points: missing samples become zero and
// surplus ones are ignored.
Bytes buildWfm(const WfmSpec& spec, const std::vector<std::uint16_t>& samples)
{
    Bytes file;
    emitWfm(spec, [&](std::uint64_t i) { return i < samples.size() ? samples[i] : std::uint16_t{0}; },
            [&](const unsigned char* bytes, std::size_t n) { file.insert(file.end(), bytes, bytes + n); });
    return file;
}

std::string isfPreamble(std::uint32_t points, bool twoBytes, bool lsb)
{
    std::string p = ":WFMPRE:";
    p += twoBytes ? "BYT_NR 2;BIT_NR 16;" : "BYT_NR 1;BIT_NR 8;";
    p += "ENCDG BIN;BN_FMT RI;";
    p += lsb ? "BYT_OR LSB;" : "BYT_OR MSB;";
    p += "CH1:WFID \"Ch1, DC coupling, 100mVolts/div, 10ms/div, " + std::to_string(points) +
         " points, Sample mode\";";
    p += "NR_PT " + std::to_string(points) + ";PT_FMT Y;XUNIT \"s\";XINCR 2.0E-4;XZERO 0;";
    p += "PT_OFF " + std::to_string(points / 2) + ";YUNIT \"Volts\";";
    // The two scales differ by 256, matching a sample word and its high byte: 19200 x 1.5625E-5
    // and 75 x 4.0E-3 are both 0.3.
    p += twoBytes ? "YMULT 1.5625E-5;" : "YMULT 4.0E-3;";
    p += "YOFF 0;YZERO 0;:CURVE #";
    // Widened before doubling, so a large number of points can't wrap at 32 bits. For 400 two-byte
    // points the text ends in "#3800".
    std::string count = std::to_string(static_cast<std::uint64_t>(points) * (twoBytes ? 2 : 1));
    p += static_cast<char>('0' + count.size());
    p += count;
    return p;
}

// The preamble is written as given and not compared with the other arguments, so points, twoBytes
// and lsb must match those it was built with. Nothing follows the last sample, and lsb has no
// effect on one-byte samples.
void emitIsf(const std::string& preamble, std::uint64_t points, bool twoBytes, bool lsb, const SampleFn& sample,
             const ByteSink& sink)
{
    BlockWriter out(sink);
    out.put(preamble);
    for (std::uint64_t i = 0; i < points; ++i) {
        std::uint16_t s = sample(i);
        if (!twoBytes) {
            out.put(static_cast<unsigned char>(s & 0xFF));
        } else if (lsb) {
            out.put(static_cast<unsigned char>(s & 0xFF));
            out.put(static_cast<unsigned char>(s >> 8));
        } else {
            out.put(static_cast<unsigned char>(s >> 8));
            out.put(static_cast<unsigned char>(s & 0xFF));
        }
    }
}

// Here samples.size() sets the length, so the preamble must state that same number of points.
Bytes buildIsf(const std::string& preamble, const std::vector<std::uint16_t>& samples, bool twoBytes, bool lsb)
{
    Bytes file;
    emitIsf(preamble, samples.size(), twoBytes, lsb, [&](std::uint64_t i) { return samples[i]; },
            [&](const unsigned char* bytes, std::size_t n) { file.insert(file.end(), bytes, bytes + n); });
    return file;
}

std::vector<std::uint16_t> sineSamples(std::uint32_t points, bool byteSamples)
{
    std::vector<std::uint16_t> samples;
    for (std::uint32_t i = 0; i < points; ++i) {
        std::uint16_t w = sineWord(i, points);
        samples.push_back(byteSamples ? static_cast<std::uint16_t>(w >> 8) : w);
    }
    return samples;
}

std::uint16_t sineWord(std::uint64_t index, std::uint64_t points)
{
    const double pi = 3.14159265358979323846;
    double periods = 3.0;
    // Three full periods span the record, so the first peak falls at index points / 12. The zero
    // test avoids a division by zero.
    double phase = points == 0 ? 0.0 : 2.0 * pi * periods * static_cast<double>(index) / static_cast<double>(points);
    // Three divisions of amplitude: 75 steps of the high byte.
    auto value = static_cast<int>(std::lround(75.0 * 256.0 * std::sin(phase)));
    // The value stays within -19200 to 19200, so int16_t holds it; the negative peak becomes B500,
    // whose high byte B5 is -75 as a signed byte.
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
}

// The sink doesn't own the stream: the caller keeps it open while writing and closes it
// afterwards.
ByteSink fileSink(std::FILE* out)
{
    return [out](const unsigned char* bytes, std::size_t n) { std::fwrite(bytes, 1, n, out); };
}
