// Byte order of the binary waveform file: every multi-byte number in it is
// big-endian, the host little-endian. In-place swaps reverse a value's bytes;
// decoders read one big-endian field from a byte image at any address.
#pragma once

#include <cstdint>

void swapshort(std::int16_t* value);   // exchanges the two bytes
void swapshort(std::uint16_t* value);
void swaplong(std::uint32_t* value);   // reverses the four bytes
void swapdouble(double* value);        // reverses the eight bytes

// The two bytes of a 16-bit word exchanged.
constexpr std::uint16_t swappedWord(std::uint16_t word)
{
    return static_cast<std::uint16_t>((word << 8) | (word >> 8));
}

std::int16_t mkShort(const unsigned char* bytes);  // signed 16-bit field
std::uint32_t mkLong(const unsigned char* bytes);  // unsigned 32-bit field
double mkDouble(const unsigned char* bytes);       // IEEE 754 binary64 field

// The 16-bit sum, modulo 65536, of the count / 2 unsigned big-endian words
// at bytes; 0 when count is below 2. An odd last byte is left out.
int chksumBlock(const unsigned char* bytes, int count);
