// SPDX-License-Identifier: Apache-2.0
// The binary waveform file writer: the prefix, block header and header image
// of the short form, byte for byte, with and without the leading ':', and
// the charge blocks; a failed write closes the stream and gives a non-zero
// status.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "core/settings.h"
#include "header/waveform_header.h"
#include "support/harness.h"
#include "support/streams.h"
#include "writers/wfm_writer.h"

namespace {

// Everything written to a temporary stream by write.
template <typename Write>
Bytes captured(Write write)
{
    FilePtr out(tempStream());
    EXPECT_EQ(0, write(out));
    EXPECT_TRUE(out) << "the stream stays open after a good write";
    if (!out)
        return {};
    return textBytes(readBack(out.get()));
}

// A record that exercises every field of the image: the example capture,
// then fields of their own.
WaveformHeader sampleRecord(std::uint32_t points)
{
    WaveformHeader h = exampleHeader(points);
    h.horzZoom = 2.0;
    h.horzOffset = 12.5;  // in no image
    h.vertOffset = -0.25;
    h.vertPosDiv = 1.5;
    h.trigPos = -3;
    h.sourceWfm = 1199;
    h.acqLength = 99;  // extended fields: in no short-form image
    h.acqCharge = 32;
    h.interpType = 0x4000;
    h.acqModeAndDigInfo = static_cast<std::int16_t>(0xAA00);
    h.realPointOffset = -1;
    return h;
}

class WfmWriter : public StateTest {};

}  // namespace

TEST_F(WfmWriter, WritesPrefixBlockHeaderAndImage)
{
    struct Case {
        std::uint32_t points;
        std::string count;  // count digit and count characters
        Bytes span;         // the second word, 2N + 188
    };
    const Case cases[] = {
        {0, "3198", {0x00, 0x00, 0x00, 0xBC}},
        {400, "3998", {0x00, 0x00, 0x03, 0xDC}},
        {401, "41000", {0x00, 0x00, 0x03, 0xDE}},
        {500, "41198", {0x00, 0x00, 0x04, 0xA4}},
        {4999, "510196", {0x00, 0x00, 0x27, 0xCA}},
        {49999900, "899999998", {0x05, 0xF5, 0xE0, 0xF4}},
        {499999900, "9999999998", {0x3B, 0x9A, 0xC9, 0xF4}},
    };
    for (const Case& c : cases) {
        for (int colon : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "N " << c.points << (colon ? " with ':'" : ""));
            resetState();
            settings.newWfm = colon;
            WaveformHeader record = sampleRecord(c.points);
            conversion->header = record;

            Bytes expected = textBytes(std::string(colon ? ":" : "") + "LLWFM #" + c.count);
            expected.insert(expected.end(), 4, 0);
            expected.insert(expected.end(), c.span.begin(), c.span.end());
            Bytes image = packImage(record, false);
            expected.insert(expected.end(), image.begin(), image.end());

            Bytes written = captured([&](FilePtr& out) { return outputWfmHeader(*conversion, out); });
            EXPECT_EQ(asText(expected), asText(written));
            EXPECT_EQ(static_cast<std::size_t>(colon + 16 + (c.count.size() - 1) + 124), written.size());
            // The packed image stays for the caller to sum.
            EXPECT_EQ(asText(image), asText(Bytes(conversion->image, conversion->image + shortImageLength)));
        }
    }
}

TEST_F(WfmWriter, ImageCarriesNeitherTheTimeOffsetNorExtendedFields)
{
    WaveformHeader a = sampleRecord(10);
    WaveformHeader b = a;
    b.horzOffset = -7.0;
    b.acqLength = 5;
    b.acqTrigPos = 0.5;
    b.acqCharge = 4;
    Bytes written[2];
    for (int i = 0; i < 2; ++i) {
        resetState();
        conversion->header = i == 0 ? a : b;
        written[i] = captured([&](FilePtr& out) { return outputWfmHeader(*conversion, out); });
    }
    EXPECT_EQ(asText(written[0]), asText(written[1]));
}

TEST_F(WfmWriter, ChargeBlockIs32ZeroBytes)
{
    Bytes written = captured([](FilePtr& out) { return outputChargeData(out); });
    EXPECT_EQ(Bytes(32, 0), written);
}

TEST_F(WfmWriter, AFailedWriteClosesTheStreamAndGivesANonZeroStatus)
{
    conversion->header = sampleRecord(500);
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "header" : "charge block");
        FilePtr out(std::fopen("/dev/full", "wb"));
        ASSERT_TRUE(out);
        std::setvbuf(out.get(), nullptr, _IONBF, 0);  // every write reaches the device
        errno = 0;
        int status = which == 0 ? outputWfmHeader(*conversion, out) : outputChargeData(out);
        EXPECT_NE(0, status);
        EXPECT_FALSE(out) << "the writer closes the stream";
    }
    // A stream that cannot be written at all: the short write is reported
    // whatever errno says.
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "header, read-only stream" : "charge block, read-only stream");
        FilePtr out(tempStream());
        ASSERT_TRUE(out);
        FilePtr readOnly(fdopen(dup(fileno(out.get())), "r"));
        ASSERT_TRUE(readOnly);
        int status = which == 0 ? outputWfmHeader(*conversion, readOnly) : outputChargeData(readOnly);
        EXPECT_NE(0, status);
        EXPECT_FALSE(readOnly);
    }
}
