// SPDX-License-Identifier: Apache-2.0
// Byte-order primitives and the 16-bit checksum of the binary waveform file.
#include "header/byte_order.h"

#include <cfloat>
#include <climits>
#include <cstring>
#include <limits>

// The numbers this program reads and writes are IEEE 754 doubles and every
// sum and product on them is rounded to double, so that a conversion gives
// the same digits on every host. Where the compiler keeps intermediate
// results in a wider format (the x87 unit of 32-bit x86 without SSE2), the
// build stops here.
static_assert(FLT_EVAL_METHOD == 0, "floating-point arithmetic must be evaluated in the type's own precision "
                                    "(on 32-bit x86 compile with -msse2 -mfpmath=sse)");
static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8, "double must be IEEE 754 binary64");
static_assert(CHAR_BIT == 8, "bytes must have eight bits");

namespace {

// The value of width bytes in file order (most significant first), the
// same on any host.
std::uint64_t bigEndianBits(const unsigned char* bytes, int width)
{
    std::uint64_t bits = 0;
    for (int i = 0; i < width; ++i)
        bits = (bits << 8) | bytes[i];
    return bits;
}

// The low width bytes of bits in file order.
void storeBigEndianBits(unsigned char* bytes, std::uint64_t bits, int width)
{
    for (int i = width - 1; i >= 0; --i, bits >>= 8)
        bytes[i] = static_cast<unsigned char>(bits & 0xFFu);
}

}  // namespace

std::int16_t loadShort(const unsigned char* bytes)
{
    auto bits = static_cast<std::uint16_t>(bigEndianBits(bytes, 2));
    std::int16_t value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::uint32_t loadLong(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bigEndianBits(bytes, 4));
}

double loadDouble(const unsigned char* bytes)
{
    return bitsDouble(bigEndianBits(bytes, 8));
}

void storeShort(unsigned char* bytes, std::int16_t value)
{
    std::uint16_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    storeBigEndianBits(bytes, bits, 2);
}

void storeLong(unsigned char* bytes, std::uint32_t value)
{
    storeBigEndianBits(bytes, value, 4);
}

void storeDouble(unsigned char* bytes, double value)
{
    // A double and its integer bits share one byte order.
    storeBigEndianBits(bytes, doubleBits(value), 8);
}

int chksumBlock(const unsigned char* bytes, int count)
{
    int words = count / 2;
    unsigned sum = 0;
    for (int k = 0; k < words; ++k)
        sum = (sum + (static_cast<unsigned>(bytes[2 * k]) << 8) + bytes[2 * k + 1]) & 0xFFFFu;
    return static_cast<int>(sum);
}
