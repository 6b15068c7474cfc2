// SPDX-License-Identifier: Apache-2.0
// The header record and its packed image.
#include "header/waveform_header.h"

#include <algorithm>
#include <cstring>

#include "header/byte_order.h"

constexpr std::int16_t refStructMap[32] = {8, 8, 8, 8, 2, 2, 8, 2, 2, 8, 2, 8, 8, 8, 4, 2,
                                           2, 2, 2, 2, 2, 2, 2, 8, 2, 2, 2, 2, 2, 2, 2, 0};

namespace {

constexpr int mapSum()
{
    int sum = 0;
    for (int k = 0; refStructMap[k] != 0; ++k)
        sum += refStructMap[k];
    return sum;
}
static_assert(mapSum() == shortImageLength, "the short-form widths add up to the image");

// Visits the fields that both forms carry at offsets 0 to 111, in image order.
template <typename Record, typename Visit>
void visitCommonFields(Record& h, Visit&& visit)
{
    visit(h.vertPos);
    visit(h.horzPos);
    visit(h.vertZoom);
    visit(h.horzZoom);
    visit(h.acqMode);
    visit(h.minMaxFormat);
    visit(h.duration);
    visit(h.vertCpl);
    visit(h.horzUnit);
    visit(h.horzScalePerPoint);
    visit(h.vertUnit);
    visit(h.vertOffset);
    visit(h.vertPosDiv);
    visit(h.vertGain);
    visit(h.recordLength);
    visit(h.trigPos);
    visit(h.invertState);
    visit(h.sampleDensity);
    visit(h.burstSegmentLength);
    visit(h.sourceWfm);
    visit(h.videoTrigLineNumber);
    visit(h.field);
    visit(h.frameSize);
    visit(h.lineWidth);
    visit(h.standard);
}

// The six fields that close both images.
template <typename Record, typename Visit>
void visitTrailingFields(Record& h, Visit&& visit)
{
    visit(h.cHeaderIndex);
    visit(h.interpType);
    visit(h.ttOffset);
    visit(h.acqModeAndDigInfo);
    visit(h.realPointOffset);
    visit(h.realPointSpacing);
}

// The 31 short-form fields in image order.
template <typename Record, typename Visit>
void visitShortFields(Record& h, Visit&& visit)
{
    visitCommonFields(h, visit);
    visitTrailingFields(h, visit);
}

// Decodes one field at the cursor and moves it on.
struct FieldDecoder {
    const unsigned char* at;
    void operator()(double& v) { v = mkDouble(at); at += 8; }
    void operator()(std::int16_t& v) { v = mkShort(at); at += 2; }
    void operator()(std::uint32_t& v) { v = mkLong(at); at += 4; }
};

// Encodes one field at the cursor, big-endian in at most width bytes, and
// moves the cursor on by the bytes written.
struct FieldEncoder {
    unsigned char* at;
    void operator()(double v, std::size_t width) { put(v, width, storeDouble); }
    void operator()(std::int16_t v, std::size_t width) { put(v, width, storeShort); }
    void operator()(std::uint32_t v, std::size_t width) { put(v, width, storeLong); }

    // A width never exceeds its field; the map and the record agree. A
    // narrower one keeps the most significant bytes.
    template <typename T, typename Store>
    void put(T v, std::size_t width, Store store)
    {
        unsigned char bytes[sizeof v];
        store(bytes, v);
        width = std::min(width, sizeof bytes);
        std::memcpy(at, bytes, width);
        at += width;
    }
};

constexpr int reservedLength = 32;

}  // namespace

void decodeHeaderImage(const unsigned char* image, bool extended, WaveformHeader& header)
{
    FieldDecoder decode{image};
    visitCommonFields(header, decode);
    if (extended) {
        decode(header.acqLength);
        decode(header.acqZoom);
        decode(header.acqTrigPos);
        decode(header.recordStartInAcq);
        decode(header.acqTrigPosRelRecLen);
        decode(header.acqCharge);
        decode(header.acqState);
        decode.at += reservedLength;
    }
    visitTrailingFields(header, decode);
}

void encodeShortImage(const WaveformHeader& header, unsigned char* image)
{
    struct2char(image, &header, refStructMap);
}

void struct2char(unsigned char* image, const WaveformHeader* record, const std::int16_t* widths)
{
    int k = 0;
    FieldEncoder encode{image};
    visitShortFields(*record, [&](const auto& field) {
        encode(field, static_cast<std::size_t>(std::max<int>(widths[k], 0)));
        ++k;
    });
}
