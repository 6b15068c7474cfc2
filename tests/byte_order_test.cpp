// SPDX-License-Identifier: Apache-2.0
// Byte order and checksum: big-endian field decoders and encoders at any
// address, and the 16-bit word sum of the binary waveform file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "header/byte_order.h"
#include "support/object_bytes.h"

namespace {

using Bytes = std::vector<unsigned char>;

TEST(Swap, WordHelperExchangesTheTwoBytes)
{
    EXPECT_EQ(0x3412, swappedWord(0x1234));
    EXPECT_EQ(0x00FF, swappedWord(0xFF00));
    EXPECT_EQ(0x8000, swappedWord(0x0080));
}

// Fields and the values they stand for, shared by the decoder and encoder
// tests.
struct ShortCase {
    Bytes bytes;
    int value;
};
const ShortCase shortCases[] = {
    {{0x80, 0x00}, -32768}, {{0x00, 0x7F}, 127}, {{0xFF, 0xFE}, -2},
    {{0x7F, 0xFF}, 32767},  {{0x01, 0x00}, 256}, {{0xFF, 0xFF}, -1},
    {{0x12, 0x34}, 0x1234}, {{0x00, 0x00}, 0},
};
struct LongCase {
    Bytes bytes;
    std::uint32_t value;
};
const LongCase longCases[] = {
    {{0x00, 0x00, 0x27, 0x10}, 10000u},
    {{0x00, 0x01, 0x86, 0xA0}, 100000u},
    {{0xFF, 0xFF, 0xFF, 0xFF}, 4294967295u},
    {{0x80, 0x00, 0x00, 0x01}, 2147483649u},
    {{0x01, 0x00, 0x00, 0x00}, 16777216u},
    {{0x00, 0x00, 0x00, 0x01}, 1u},
    {{0x01, 0x02, 0x03, 0x04}, 0x01020304u},
};
struct DoubleCase {
    Bytes bytes;
    double value;
};
const DoubleCase doubleCases[] = {
    {{0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 1.0},
    {{0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, -2.0},
    {{0x40, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 10.0},
    {{0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}, 0.1},
    {{0x3F, 0xDF, 0xBE, 0x76, 0xC8, 0xB4, 0x39, 0x58}, 0.496},
    {{0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, -0.0},
    {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}, std::numeric_limits<double>::denorm_min()},
    {{0x7F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, std::numeric_limits<double>::infinity()},
};

// Every decoder is tried with its bytes at each offset 0..7 of a buffer, so
// that the field stands at every alignment.
TEST(Decoders, ReadBigEndianFieldsAtAnyAddress)
{
    for (int offset = 0; offset < 8; ++offset) {
        SCOPED_TRACE(testing::Message() << "offset " << offset);
        for (const ShortCase& c : shortCases) {
            Bytes buffer(offset + 16, 0xA5);
            std::copy(c.bytes.begin(), c.bytes.end(), buffer.begin() + offset);
            std::int16_t value = loadShort(buffer.data() + offset);
            EXPECT_EQ(c.value, value);
            int widened = loadShort(buffer.data() + offset);  // keeps its sign
            EXPECT_EQ(c.value, widened);
        }
        for (const LongCase& c : longCases) {
            Bytes buffer(offset + 16, 0xA5);
            std::copy(c.bytes.begin(), c.bytes.end(), buffer.begin() + offset);
            EXPECT_EQ(c.value, loadLong(buffer.data() + offset));
        }
        for (const DoubleCase& c : doubleCases) {
            Bytes buffer(offset + 16, 0xA5);
            std::copy(c.bytes.begin(), c.bytes.end(), buffer.begin() + offset);
            EXPECT_EQ(bytesOf(c.value), bytesOf(loadDouble(buffer.data() + offset)));
        }
    }
}

// A buffer of marker bytes with the field's bytes at offset.
Bytes markedWith(const Bytes& field, int offset)
{
    Bytes buffer(static_cast<std::size_t>(offset) + 16, 0xA5);
    std::copy(field.begin(), field.end(), buffer.begin() + offset);
    return buffer;
}

// Each encoder writes exactly its field's bytes, most significant first, at
// every alignment, and nothing beside them.
TEST(Encoders, StoreBigEndianFieldsAtAnyAddress)
{
    for (int offset = 0; offset < 8; ++offset) {
        SCOPED_TRACE(testing::Message() << "offset " << offset);
        for (const ShortCase& c : shortCases) {
            SCOPED_TRACE(c.value);
            Bytes buffer(offset + 16, 0xA5);
            storeShort(buffer.data() + offset, static_cast<std::int16_t>(c.value));
            EXPECT_EQ(markedWith(c.bytes, offset), buffer);
        }
        for (const LongCase& c : longCases) {
            SCOPED_TRACE(c.value);
            Bytes buffer(offset + 16, 0xA5);
            storeLong(buffer.data() + offset, c.value);
            EXPECT_EQ(markedWith(c.bytes, offset), buffer);
        }
        for (const DoubleCase& c : doubleCases) {
            SCOPED_TRACE(c.value);
            Bytes buffer(offset + 16, 0xA5);
            storeDouble(buffer.data() + offset, c.value);
            EXPECT_EQ(markedWith(c.bytes, offset), buffer);
        }
    }
}

TEST(Decoders, KeepEveryBitOfADouble)
{
    // A not-a-number with a payload must come through unchanged, both ways.
    Bytes image{0x7F, 0xF8, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    double value = loadDouble(image.data());
    EXPECT_TRUE(std::isnan(value));
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    EXPECT_EQ(0x7FF8123456789ABCu, bits);
    Bytes stored(8, 0);
    storeDouble(stored.data(), value);
    EXPECT_EQ(image, stored);
}

TEST(ChksumBlock, SumsWholeBigEndianWords)
{
    struct Case {
        Bytes bytes;
        int count;
        int sum;
    };
    const Case cases[] = {
        {{0x01, 0x02, 0x03, 0x04}, 4, 1030},  // 0x0102 + 0x0304
        {{0xFF, 0xFF, 0x00, 0x02}, 4, 1},     // wraps around
        {{0x01, 0x02, 0x03}, 3, 258},         // odd last byte left out
        {{0x80, 0x00}, 2, 32768},             // words are unsigned
        {{0xFF, 0xFF}, 2, 65535},
        {{0x01, 0x02, 0x03, 0x04}, 2, 258},   // only count bytes are summed
        {{0x01, 0x02, 0x03, 0x04}, 0, 0},
        {{0x01, 0x02, 0x03, 0x04}, 1, 0},
        {{0x01, 0x02, 0x03, 0x04}, -4, 0},
        {{0x01, 0x02, 0x03, 0x04}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count);
        EXPECT_EQ(c.sum, chksumBlock(c.bytes.data(), c.count));
    }
}

TEST(ChksumBlock, ReadsNoByteForAShortOrNegativeCount)
{
    for (int count : {0, 1, -1, -2, -65536}) {
        SCOPED_TRACE(testing::Message() << "count " << count);
        EXPECT_EQ(0, chksumBlock(nullptr, count));
    }
}

TEST(ChksumBlock, WrapsOverALongBlock)
{
    // 65537 words of 0x0001 and one odd byte: the sum wraps to 1.
    Bytes block;
    for (int k = 0; k < 65537; ++k) {
        block.push_back(0x00);
        block.push_back(0x01);
    }
    block.push_back(0xFF);
    EXPECT_EQ(1, chksumBlock(block.data(), static_cast<int>(block.size())));
    // 0xFFFF twice is 0x1FFFE: the carry is dropped.
    Bytes twice{0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(0xFFFE, chksumBlock(twice.data(), 4));
}

}  // namespace
