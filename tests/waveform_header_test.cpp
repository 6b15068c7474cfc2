// SPDX-License-Identifier: Apache-2.0
// The header record, its table of fields and its packed image: decoding
// both forms, and packing the short form back byte for byte.
#include "support/harness.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "header/header_fields.h"
#include "header/waveform_header.h"
#include "support/object_bytes.h"

namespace {

// A record in which every field holds its own value, none of them the same
// read forwards and backwards, so that a field decoded from the wrong
// offset, with the wrong width or in the wrong order shows.
WaveformHeader distinctHeader()
{
    // Both lambdas count up the same k, so no two calls use the same number: vertPos gets
    // 1.1234567 with k = 1, and acqMode gets -415 with k = 5. The last call has k = 37 and gives
    // 16129; a 16-bit value would overflow only from k = 70 on.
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
    // The four bytes all differ, so a swapped or shifted byte changes the value. acqLength below
    // has four other bytes, so the two counts cannot be taken for each other.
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

// Bits to be joined with |. The offset has a bit of its own because neither form of the image
// carries it, so the tests expect it to survive decoding in both.
enum FieldSet { shortFields = 1, extendedFields = 2, horzOffsetField = 4 };

// Compares the chosen fields of two records by their bytes, naming each one
// that differs.
void expectSameFields(const WaveformHeader& expected, const WaveformHeader& actual, int which)
{
// Bytes are compared because == would call a NaN different from itself and -0.0 the same as 0.0,
// and the record of extremes holds both. The name is put into the message, since the bytes alone
// do not tell which field failed.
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
    // These seven fields are in the extended image only. After a short image is decoded, they are
    // compared with the record as it was before, not with the packed one.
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

// The short-form image of a record, as encodeShortImage packs it, in a
// buffer of the extended length whose other bytes show a stray write.
Bytes packed(const WaveformHeader& record)
{
    // The short form fills the first 124 of 196 bytes, so the last 72 must still hold 0x5A
    // afterwards.
    Bytes image(extendedImageLength, 0x5A);
    encodeShortImage(record, image.data());
    return image;
}

class WaveformHeaderTest : public StateTest {};

// The fields of an image in the table's order, each as "name:width", the
// reserved bytes as "-:width".
std::string imageLayout(bool extended)
{
    std::string layout;
    for (const HeaderField& f : headerFieldTable) {
        // A width of 0 means that this form does not carry the field. The row still stands in the
        // table, and the layout leaves it out.
        if (f.width(extended) == 0)
            continue;
        layout += layout.empty() ? "" : " ";
        // The reserved row has no name and shows as "-". The colon is made a std::string because
        // two plain character pointers cannot be added.
        layout += (f.name ? f.name : "-") + std::string(":") + std::to_string(f.width(extended));
    }
    return layout;
}

TEST_F(WaveformHeaderTest, FieldTableLaysOutBothImages)
{
    // The 25 fields that both forms begin with, up to byte 112. From there the short form goes
    // straight on with the trailing fields, while the extended form puts 72 bytes in between.
    const std::string common =
        "vertPos:8 horzPos:8 vertZoom:8 horzZoom:8 acqMode:2 minMaxFormat:2 duration:8 vertCpl:2 horzUnit:2 "
        "horzScalePerPoint:8 vertUnit:2 vertOffset:8 vertPosDiv:8 vertGain:8 recordLength:4 trigPos:2 "
        "invertState:2 sampleDensity:2 burstSegmentLength:2 sourceWfm:2 videoTrigLineNumber:2 field:2 "
        "frameSize:2 lineWidth:8 standard:2 ";
    const std::string trailing =
        "cHeaderIndex:2 interpType:2 ttOffset:2 acqModeAndDigInfo:2 realPointOffset:2 realPointSpacing:2";
    struct Case { bool extended; std::string layout; int length; };
    const Case cases[] = {
        {false, common + trailing, 124},
        {true,
         common + "acqLength:4 acqZoom:8 acqTrigPos:8 recordStartInAcq:8 acqTrigPosRelRecLen:8 acqCharge:2 "
                  "acqState:2 -:32 " + trailing,
         196},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extended ? "extended form" : "short form");
        EXPECT_EQ(c.layout, imageLayout(c.extended));
        // The widths are added up apart from the text, which ties the table to the image lengths:
        // 112 + 12 = 124 for the short form, and 72 more, or 196, for the extended one.
        int sum = 0;
        for (const HeaderField& f : headerFieldTable)
            sum += f.width(c.extended);
        EXPECT_EQ(c.length, sum);
    }
}

TEST_F(WaveformHeaderTest, FieldTableNamesEveryMemberOnce)
{
    std::set<std::string> names;
    std::set<std::string> labels;
    int members = 0;
    for (std::size_t i = 0; i < headerFieldCount; ++i) {
        const HeaderField& f = headerFieldTable[i];
        if (f.type == FieldType::reserved)
            continue;
        ++members;
        SCOPED_TRACE(f.name);
        // insert() reports false when the name was there already, so a repeated name is caught at
        // its second row.
        EXPECT_TRUE(names.insert(f.name).second) << "name used twice";
        labels.insert(f.label);
        // No other row points at the same member.
        for (std::size_t k = i + 1; k < headerFieldCount; ++k) {
            // A row refers to its member through real, word or count. Two rows are the same only
            // if the type and all three agree. Starting at i + 1 looks at each pair once and never
            // at a row against itself.
            const HeaderField& g = headerFieldTable[k];
            EXPECT_FALSE(f.type == g.type && f.real == g.real && f.word == g.word && f.count == g.count)
                << "member also in " << (g.name ? g.name : "the reserved row");
        }
    }
    // These are the 31 fields of the short image, the 7 of the extended one and horzOffset, which
    // is in neither. A new member of the record needs a row here and a line in distinctHeader and
    // expectSameFields.
    EXPECT_EQ(39, members);
    // The dump shows vertPosDiv under the label of vertPos; every other
    // label is the field's name.
    EXPECT_EQ(38u, labels.size());
    EXPECT_EQ(0u, labels.count("vertPosDiv"));
}

TEST_F(WaveformHeaderTest, PackedShortImageDecodesToTheSameRecord)
{
    // Values that a conversion through arithmetic could change though a plain copy of the bits
    // would not: the sign of zero, a NaN, the smallest denormal, an infinity and the ends of the
    // integer ranges.
    WaveformHeader extremes{};
    extremes.vertPos = -0.0;
    extremes.horzPos = std::numeric_limits<double>::quiet_NaN();
    extremes.vertZoom = std::numeric_limits<double>::denorm_min();
    extremes.horzZoom = -std::numeric_limits<double>::infinity();
    extremes.duration = std::numeric_limits<double>::max();
    extremes.recordLength = 0xFFFFFFFFu;
    extremes.acqMode = -32768;
    extremes.realPointSpacing = 32767;
    extremes.standard = -1;
    const std::pair<const char*, WaveformHeader> headers[] = {
        {"distinct", distinctHeader()}, {"example", exampleHeader(500)}, {"extremes", extremes}};
    for (const auto& named : headers) {
        SCOPED_TRACE(named.first);
        const WaveformHeader& h = named.second;
        const Bytes image = packed(h);
        // The fields the short form does not carry keep the values they had.
        WaveformHeader decoded = exampleHeader(7);
        decoded.horzOffset = -9.75;
        decoded.acqLength = 77;
        decoded.acqState = 5;
        // Copied before decoding, so that the fields outside the short image can be compared with
        // what they held and not just with zero.
        const WaveformHeader before = decoded;
        decodeHeaderImage(image.data(), false, decoded);
        expectSameFields(h, decoded, shortFields);
        expectSameFields(before, decoded, extendedFields | horzOffsetField);
    }
}

TEST_F(WaveformHeaderTest, ShortImageDecodesAndPacksToTheSameBytes)
{
    const WaveformHeader headers[] = {distinctHeader(), exampleHeader(500)};
    for (const WaveformHeader& h : headers) {
        // This image comes from the test support's packImage, not from encodeShortImage. Decoding
        // it and packing the result again compares the two packers byte for byte.
        const Bytes image = packImage(h, false);
        ASSERT_EQ(124u, image.size());
        // The image at every alignment decodes alike.
        for (int offset = 0; offset < 8; ++offset) {
            SCOPED_TRACE(testing::Message() << "image at offset " << offset);
            // The filler bytes push the image to an odd place in the buffer. A decoder that read a
            // double through a cast pointer could depend on alignment, and one that ignored the
            // start it was given would read 0xEE.
            Bytes buffer(offset, 0xEE);
            buffer.insert(buffer.end(), image.begin(), image.end());
            WaveformHeader decoded{};
            decodeHeaderImage(buffer.data() + offset, false, decoded);
            expectSameFields(h, decoded, shortFields);

            Bytes out = packed(decoded);
            EXPECT_EQ(asText(image), asText(Bytes(out.begin(), out.begin() + 124)));
            // Nothing is written beyond the 124 bytes.
            EXPECT_EQ(Bytes(72, 0x5A), Bytes(out.begin() + 124, out.end()));
            // Packing leaves the record as it was.
            expectSameFields(h, decoded, shortFields);
        }
    }
}

TEST_F(WaveformHeaderTest, PackingWritesEachFieldBigEndian)
{
    WaveformHeader h{};
    // A small count shows the byte order plainly: the 1 has to be the last of bytes 82 to 85, and
    // little-endian packing would put it first.
    h.recordLength = 1;
    h.vertPos = 1.0;
    h.acqMode = 0x0102;
    h.lineWidth = -2.0;
    h.realPointSpacing = -2;
    Bytes out = packed(h);
    EXPECT_EQ((Bytes{0x00, 0x00, 0x00, 0x01}), Bytes(out.begin() + 82, out.begin() + 86));
    // 1.0 has the bits 0x3FF0 followed by zeros, and -2.0 has 0xC000 followed by zeros, so sign
    // and exponent must come first in the image.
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
    // The fields that the short image leaves out are set as well, to values unlike those in
    // before. If the decoder wrote any of them, the second comparison would show it.
    source.horzOffset = -7.25;
    source.acqLength = 99;
    source.acqZoom = -1.5;
    source.acqTrigPos = -2.5;
    source.recordStartInAcq = -3.5;
    source.acqTrigPosRelRecLen = -4.5;
    source.acqCharge = -5;
    source.acqState = -6;
    WaveformHeader decoded = before;
    const Bytes image = packImage(source, false);
    decodeHeaderImage(image.data(), false, decoded);
    expectSameFields(source, decoded, shortFields);
    expectSameFields(before, decoded, extendedFields | horzOffsetField);
}

TEST_F(WaveformHeaderTest, ExtendedImageDecodesEveryFieldAndSkipsTheReservedBytes)
{
    const WaveformHeader h = distinctHeader();
    Bytes image = packImage(h, true);
    ASSERT_EQ(196u, image.size());
    const double keptOffset = 42.5;
    WaveformHeader decoded{};
    // The offset is set before decoding because the extended image does not carry it either; it
    // has to come through unchanged.
    decoded.horzOffset = keptOffset;
    decodeHeaderImage(image.data(), true, decoded);
    expectSameFields(h, decoded, shortFields | extendedFields);
    EXPECT_EQ(keptOffset, decoded.horzOffset);
    const WaveformHeader first = decoded;

    // The same image with other reserved bytes decodes to the same record.
    for (int i = 152; i < 184; ++i)
        image[static_cast<std::size_t>(i)] = static_cast<unsigned char>(0x80 + i);
    // The record is cleared first. Otherwise the values of the first decoding would still be
    // there, and a second one that stored nothing would pass.
    decoded = WaveformHeader{};
    decoded.horzOffset = keptOffset;
    decodeHeaderImage(image.data(), true, decoded);
    expectSameFields(first, decoded, shortFields | extendedFields | horzOffsetField);
}

TEST_F(WaveformHeaderTest, DecodesFieldsFromTheirOffsets)
{
    {
        SCOPED_TRACE("short form");
        Bytes image(124, 0);
        // 0x4024 followed by zeros is 10.0: the exponent gives 8 and the fraction 1.25. The offset
        // 36 is four doubles and two 16-bit fields.
        const Bytes duration{0x40, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        std::copy(duration.begin(), duration.end(), image.begin() + 36);
        const Bytes length{0x00, 0x01, 0x86, 0xA0};
        std::copy(length.begin(), length.end(), image.begin() + 82);
        image[94] = 0xFF;
        image[95] = 0xFE;
        image[112] = 0x01;  // cHeaderIndex
        image[113] = 0x02;
        // With the top bit set the field has to be read as signed: 0x8001 is -32767, and read
        // without a sign it would be 32769.
        image[122] = 0x80;  // realPointSpacing
        image[123] = 0x01;
        WaveformHeader h{};
        decodeHeaderImage(image.data(), false, h);
        EXPECT_EQ(10.0, h.duration);
        EXPECT_EQ(100000u, h.recordLength);
        EXPECT_EQ(-2, h.sourceWfm);
        EXPECT_EQ(258, h.cHeaderIndex);
        EXPECT_EQ(-32767, h.realPointSpacing);
        // Fields that lie right beside the ones filled in: standard ends where cHeaderIndex
        // begins, and recordLength stands between vertGain and trigPos. A read that is shifted or
        // too wide would pick up bytes that are not zero.
        EXPECT_EQ(0, h.standard);
        EXPECT_EQ(0, h.trigPos);
        EXPECT_EQ(0.0, h.vertGain);
    }
    {
        SCOPED_TRACE("extended form");
        Bytes image(196, 0);
        image[148] = 0x00;
        image[149] = 0x20;
        const Bytes length{0x00, 0x00, 0x27, 0x10};
        // Byte 112 is where the short form has cHeaderIndex. Here acqLength begins there and
        // cHeaderIndex moves to 184, so the flag passed to the decoder decides what the same bytes
        // mean.
        std::copy(length.begin(), length.end(), image.begin() + 112);
        const Bytes trig{0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        std::copy(trig.begin(), trig.end(), image.begin() + 124);
        image[150] = 0xFF;  // acqState
        image[151] = 0xFF;
        image[184] = 0x00;  // cHeaderIndex, after the reserved bytes
        image[185] = 0x07;
        image[194] = 0x12;  // realPointSpacing
        image[195] = 0x34;
        WaveformHeader h{};
        decodeHeaderImage(image.data(), true, h);
        EXPECT_EQ(32, h.acqCharge);
        EXPECT_EQ(10000u, h.acqLength);
        EXPECT_EQ(1.0, h.acqTrigPos);
        EXPECT_EQ(-1, h.acqState);
        EXPECT_EQ(7, h.cHeaderIndex);
        EXPECT_EQ(0x1234, h.realPointSpacing);
        // acqZoom lies between two filled fields, at bytes 116 to 123, and must stay zero. The
        // length in the record stays zero too: the 10000 belongs to acqLength and is not copied
        // into recordLength.
        EXPECT_EQ(0.0, h.acqZoom);
        EXPECT_EQ(0u, h.recordLength);
    }
}

TEST_F(WaveformHeaderTest, PackedImageIgnoresHorzOffsetAndExtendedFields)
{
    const WaveformHeader h = distinctHeader();
    const Bytes reference = packed(h);
    // Each entry changes one field, to a value that distinctHeader does not give it, so an image
    // that took the field in would differ from the reference.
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
        // Each change starts from a fresh copy, so a difference can be put down to the one field
        // named in the trace.
        WaveformHeader r = h;
        change.second(r);
        EXPECT_EQ(asText(reference), asText(packed(r)));
    }
}

}  // namespace
