// SPDX-License-Identifier: Apache-2.0
// The header record and its packed image: decoding both forms, and packing
// the short form back byte for byte.
#include "support/harness.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "header/waveform_header.h"
#include "support/object_bytes.h"

namespace {

// A record in which every field holds its own value, none of them the same
// read forwards and backwards, so that a field decoded from the wrong
// offset, with the wrong width or in the wrong order shows.
WaveformHeader distinctHeader()
{
    int k = 0;
    auto d = [&k] { return 1.0 + 0.1234567 * ++k; };
    auto s = [&k] { return static_cast<std::int16_t>(-3000 + 517 * ++k); };
    WaveformHeader h{};
    h.vertPos = d();
    h.horzPos = d();
    h.vertZoom = d();
    h.horzZoom = d();
    h.acqMode = s();
    h.minMaxFormat = s();
    h.duration = d();
    h.vertCpl = s();
    h.horzUnit = s();
    h.horzScalePerPoint = d();
    h.horzOffset = d();
    h.vertUnit = s();
    h.vertOffset = d();
    h.vertPosDiv = d();
    h.vertGain = d();
    h.recordLength = 0x01020304u;
    h.trigPos = s();
    h.invertState = s();
    h.sampleDensity = s();
    h.burstSegmentLength = s();
    h.sourceWfm = s();
    h.videoTrigLineNumber = s();
    h.field = s();
    h.frameSize = s();
    h.lineWidth = d();
    h.standard = s();
    h.acqLength = 0x0A0B0C0Du;
    h.acqZoom = d();
    h.acqTrigPos = d();
    h.recordStartInAcq = d();
    h.acqTrigPosRelRecLen = d();
    h.acqCharge = s();
    h.acqState = s();
    h.cHeaderIndex = s();
    h.interpType = s();
    h.ttOffset = s();
    h.acqModeAndDigInfo = s();
    h.realPointOffset = s();
    h.realPointSpacing = s();
    return h;
}

enum FieldSet { shortFields = 1, extendedFields = 2, horzOffsetField = 4 };

// Compares the chosen fields of two records by their bytes, naming each one
// that differs.
void expectSameFields(const WaveformHeader& expected, const WaveformHeader& actual, int which)
{
#define VELTRANE_FIELD(name) EXPECT_EQ(bytesOf(expected.name), bytesOf(actual.name)) << #name
    if (which & shortFields) {
        VELTRANE_FIELD(vertPos);
        VELTRANE_FIELD(horzPos);
        VELTRANE_FIELD(vertZoom);
        VELTRANE_FIELD(horzZoom);
        VELTRANE_FIELD(acqMode);
        VELTRANE_FIELD(minMaxFormat);
        VELTRANE_FIELD(duration);
        VELTRANE_FIELD(vertCpl);
        VELTRANE_FIELD(horzUnit);
        VELTRANE_FIELD(horzScalePerPoint);
        VELTRANE_FIELD(vertUnit);
        VELTRANE_FIELD(vertOffset);
        VELTRANE_FIELD(vertPosDiv);
        VELTRANE_FIELD(vertGain);
        VELTRANE_FIELD(recordLength);
        VELTRANE_FIELD(trigPos);
        VELTRANE_FIELD(invertState);
        VELTRANE_FIELD(sampleDensity);
        VELTRANE_FIELD(burstSegmentLength);
        VELTRANE_FIELD(sourceWfm);
        VELTRANE_FIELD(videoTrigLineNumber);
        VELTRANE_FIELD(field);
        VELTRANE_FIELD(frameSize);
        VELTRANE_FIELD(lineWidth);
        VELTRANE_FIELD(standard);
        VELTRANE_FIELD(cHeaderIndex);
        VELTRANE_FIELD(interpType);
        VELTRANE_FIELD(ttOffset);
        VELTRANE_FIELD(acqModeAndDigInfo);
        VELTRANE_FIELD(realPointOffset);
        VELTRANE_FIELD(realPointSpacing);
    }
    if (which & extendedFields) {
        VELTRANE_FIELD(acqLength);
        VELTRANE_FIELD(acqZoom);
        VELTRANE_FIELD(acqTrigPos);
        VELTRANE_FIELD(recordStartInAcq);
        VELTRANE_FIELD(acqTrigPosRelRecLen);
        VELTRANE_FIELD(acqCharge);
        VELTRANE_FIELD(acqState);
    }
    if (which & horzOffsetField) {
        VELTRANE_FIELD(horzOffset);
    }
#undef VELTRANE_FIELD
}

// The short-form image of a record, as struct2char packs it.
Bytes packed(const WaveformHeader& record)
{
    Bytes image(extendedImageLength, 0x5A);
    struct2char(image.data(), &record, refStructMap);
    return image;
}

class WaveformHeaderTest : public StateTest {};

TEST_F(WaveformHeaderTest, WidthMapDescribesTheShortImage)
{
    const std::int16_t widths[] = {8, 8, 8, 8, 2, 2, 8, 2, 2, 8, 2, 8, 8, 8, 4, 2,
                                   2, 2, 2, 2, 2, 2, 2, 8, 2, 2, 2, 2, 2, 2, 2, 0};
    int sum = 0;
    for (int k = 0; k < 32; ++k) {
        EXPECT_EQ(widths[k], refStructMap[k]) << "entry " << k;
        sum += refStructMap[k];
    }
    EXPECT_EQ(124, sum);
}

TEST_F(WaveformHeaderTest, ShortImageDecodesAndPacksToTheSameBytes)
{
    const WaveformHeader headers[] = {distinctHeader(), exampleHeader(500)};
    for (const WaveformHeader& h : headers) {
        const Bytes image = packImage(h, false);
        ASSERT_EQ(124u, image.size());
        // The image at every alignment decodes alike.
        for (int offset = 0; offset < 8; ++offset) {
            SCOPED_TRACE(testing::Message() << "image at offset " << offset);
            resetState();
            Bytes buffer(offset, 0xEE);
            buffer.insert(buffer.end(), image.begin(), image.end());
            decodeHeaderImage(buffer.data() + offset, conversion->extended, conversion->header);
            expectSameFields(h, conversion->header, shortFields);

            Bytes out = packed(conversion->header);
            EXPECT_EQ(asText(image), asText(Bytes(out.begin(), out.begin() + 124)));
            // Nothing is written beyond the 124 bytes.
            EXPECT_EQ(Bytes(72, 0x5A), Bytes(out.begin() + 124, out.end()));
            // Packing leaves the record as it was.
            expectSameFields(h, conversion->header, shortFields);
        }
    }
}

TEST_F(WaveformHeaderTest, PackingWritesEachFieldBigEndian)
{
    WaveformHeader h{};
    h.recordLength = 1;
    h.vertPos = 1.0;
    h.acqMode = 0x0102;
    h.lineWidth = -2.0;
    h.realPointSpacing = -2;
    Bytes out = packed(h);
    EXPECT_EQ((Bytes{0x00, 0x00, 0x00, 0x01}), Bytes(out.begin() + 82, out.begin() + 86));
    EXPECT_EQ((Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}), Bytes(out.begin(), out.begin() + 8));
    EXPECT_EQ((Bytes{0x01, 0x02}), Bytes(out.begin() + 32, out.begin() + 34));
    EXPECT_EQ((Bytes{0xC0, 0x00, 0, 0, 0, 0, 0, 0}), Bytes(out.begin() + 102, out.begin() + 110));
    EXPECT_EQ((Bytes{0xFF, 0xFE}), Bytes(out.begin() + 122, out.begin() + 124));
}

TEST_F(WaveformHeaderTest, ShortImageLeavesFieldsItDoesNotCarry)
{
    // The record before decoding and the image differ in every field.
    const WaveformHeader before = distinctHeader();
    WaveformHeader source = exampleHeader(500);
    source.horzOffset = -7.25;
    source.acqLength = 99;
    source.acqZoom = -1.5;
    source.acqTrigPos = -2.5;
    source.recordStartInAcq = -3.5;
    source.acqTrigPosRelRecLen = -4.5;
    source.acqCharge = -5;
    source.acqState = -6;
    conversion->header = before;
    conversion->extended = 0;
    const Bytes image = packImage(source, false);
    decodeHeaderImage(image.data(), conversion->extended, conversion->header);
    expectSameFields(source, conversion->header, shortFields);
    expectSameFields(before, conversion->header, extendedFields | horzOffsetField);
}

TEST_F(WaveformHeaderTest, ExtendedImageDecodesEveryFieldAndSkipsTheReservedBytes)
{
    const WaveformHeader h = distinctHeader();
    Bytes image = packImage(h, true);
    ASSERT_EQ(196u, image.size());
    const double keptOffset = 42.5;
    conversion->header.horzOffset = keptOffset;
    conversion->extended = 1;
    decodeHeaderImage(image.data(), conversion->extended, conversion->header);
    expectSameFields(h, conversion->header, shortFields | extendedFields);
    EXPECT_EQ(keptOffset, conversion->header.horzOffset);
    const WaveformHeader first = conversion->header;

    // The same image with other reserved bytes decodes to the same record.
    for (int i = 152; i < 184; ++i)
        image[static_cast<std::size_t>(i)] = static_cast<unsigned char>(0x80 + i);
    conversion->header = WaveformHeader{};
    conversion->header.horzOffset = keptOffset;
    decodeHeaderImage(image.data(), conversion->extended, conversion->header);
    expectSameFields(first, conversion->header, shortFields | extendedFields | horzOffsetField);
}

TEST_F(WaveformHeaderTest, DecodesFieldsFromTheirOffsets)
{
    {
        SCOPED_TRACE("short form");
        Bytes image(124, 0);
        const Bytes duration{0x40, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        std::copy(duration.begin(), duration.end(), image.begin() + 36);
        const Bytes length{0x00, 0x01, 0x86, 0xA0};
        std::copy(length.begin(), length.end(), image.begin() + 82);
        image[94] = 0xFF;
        image[95] = 0xFE;
        image[112] = 0x01;  // cHeaderIndex
        image[113] = 0x02;
        image[122] = 0x80;  // realPointSpacing
        image[123] = 0x01;
        conversion->extended = 0;
        decodeHeaderImage(image.data(), conversion->extended, conversion->header);
        EXPECT_EQ(10.0, conversion->header.duration);
        EXPECT_EQ(100000u, conversion->header.recordLength);
        EXPECT_EQ(-2, conversion->header.sourceWfm);
        EXPECT_EQ(258, conversion->header.cHeaderIndex);
        EXPECT_EQ(-32767, conversion->header.realPointSpacing);
        EXPECT_EQ(0, conversion->header.standard);
        EXPECT_EQ(0, conversion->header.trigPos);
        EXPECT_EQ(0.0, conversion->header.vertGain);
    }
    {
        SCOPED_TRACE("extended form");
        resetState();
        Bytes image(196, 0);
        image[148] = 0x00;
        image[149] = 0x20;
        const Bytes length{0x00, 0x00, 0x27, 0x10};
        std::copy(length.begin(), length.end(), image.begin() + 112);
        const Bytes trig{0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        std::copy(trig.begin(), trig.end(), image.begin() + 124);
        image[150] = 0xFF;  // acqState
        image[151] = 0xFF;
        image[184] = 0x00;  // cHeaderIndex, after the reserved bytes
        image[185] = 0x07;
        image[194] = 0x12;  // realPointSpacing
        image[195] = 0x34;
        conversion->extended = 1;
        decodeHeaderImage(image.data(), conversion->extended, conversion->header);
        EXPECT_EQ(32, conversion->header.acqCharge);
        EXPECT_EQ(10000u, conversion->header.acqLength);
        EXPECT_EQ(1.0, conversion->header.acqTrigPos);
        EXPECT_EQ(-1, conversion->header.acqState);
        EXPECT_EQ(7, conversion->header.cHeaderIndex);
        EXPECT_EQ(0x1234, conversion->header.realPointSpacing);
        EXPECT_EQ(0.0, conversion->header.acqZoom);
        EXPECT_EQ(0u, conversion->header.recordLength);
    }
}

TEST_F(WaveformHeaderTest, PackedImageIgnoresHorzOffsetAndExtendedFields)
{
    const WaveformHeader h = distinctHeader();
    const Bytes reference = packed(h);
    const std::vector<std::pair<const char*, std::function<void(WaveformHeader&)>>> changes = {
        {"horzOffset", [](WaveformHeader& r) { r.horzOffset = -123.0; }},
        {"acqLength", [](WaveformHeader& r) { r.acqLength = 0xFFFFFFFFu; }},
        {"acqZoom", [](WaveformHeader& r) { r.acqZoom = -9.0; }},
        {"acqTrigPos", [](WaveformHeader& r) { r.acqTrigPos = -9.5; }},
        {"recordStartInAcq", [](WaveformHeader& r) { r.recordStartInAcq = 1e300; }},
        {"acqTrigPosRelRecLen", [](WaveformHeader& r) { r.acqTrigPosRelRecLen = -1e-300; }},
        {"acqCharge", [](WaveformHeader& r) { r.acqCharge = -1; }},
        {"acqState", [](WaveformHeader& r) { r.acqState = 0x7FFF; }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.first);
        WaveformHeader r = h;
        change.second(r);
        EXPECT_EQ(asText(reference), asText(packed(r)));
    }
}

}  // namespace
