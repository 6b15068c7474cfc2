// SPDX-License-Identifier: Apache-2.0
// Byte order of the binary waveform file: every multi-byte number in it is
// big-endian (most significant byte first), whatever the host's own order.
// Decoders read one field from a byte image at any address into a host
// value; encoders store one host value into a byte image at any address.
// Both work on the values' bits by shifting, so neither depends on how the
// host lays a number out in memory.
#pragma once

#include <cstdint>
#include <cstring>

// The two bytes of a 16-bit word exchanged.
constexpr std::uint16_t swappedWord(std::uint16_t word)
{
    return static_cast<std::uint16_t>((word << 8) | (word >> 8));
}

// The IEEE 754 binary64 bits of a double, and the double of such bits:
// the bits are moved, never converted.
inline std::uint64_t doubleBits(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline double bitsDouble(std::uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::int16_t loadShort(const unsigned char* bytes);  // signed 16-bit field
std::uint32_t loadLong(const unsigned char* bytes);  // unsigned 32-bit field
double loadDouble(const unsigned char* bytes);       // IEEE 754 binary64 field

// The inverses of the decoders: 2, 4 and 8 bytes stored at bytes.
void storeShort(unsigned char* bytes, std::int16_t value);
void storeLong(unsigned char* bytes, std::uint32_t value);
void storeDouble(unsigned char* bytes, double value);

// The 16-bit sum, modulo 65536, of the count / 2 unsigned big-endian words
// at bytes; 0 when count is below 2. An odd last byte is left out.
int chksumBlock(const unsigned char* bytes, int count);
