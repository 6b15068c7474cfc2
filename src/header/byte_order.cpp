// Byte-order primitives and the 16-bit checksum of the binary waveform file.
#include "header/byte_order.h"

#include <cstring>

namespace {

template <typename T>
void reverseBytes(T* value)
{
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, value, sizeof bytes);
    for (std::size_t i = 0; i < sizeof bytes / 2; ++i) {
        unsigned char t = bytes[i];
        bytes[i] = bytes[sizeof bytes - 1 - i];
        bytes[sizeof bytes - 1 - i] = t;
    }
    std::memcpy(value, bytes, sizeof bytes);
}

// The value of width bytes in file order (most significant first), the
// same on any host.
std::uint64_t bigEndianBits(const unsigned char* bytes, int width)
{
    std::uint64_t bits = 0;
    for (int i = 0; i < width; ++i)
        bits = (bits << 8) | bytes[i];
    return bits;
}

}  // namespace

void swapshort(std::int16_t* value) { reverseBytes(value); }
void swapshort(std::uint16_t* value) { reverseBytes(value); }
void swaplong(std::uint32_t* value) { reverseBytes(value); }
void swapdouble(double* value) { reverseBytes(value); }

std::int16_t mkShort(const unsigned char* bytes)
{
    auto bits = static_cast<std::uint16_t>(bigEndianBits(bytes, 2));
    std::int16_t value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::uint32_t mkLong(const unsigned char* bytes)
{
    return static_cast<std::uint32_t>(bigEndianBits(bytes, 4));
}

double mkDouble(const unsigned char* bytes)
{
    std::uint64_t bits = bigEndianBits(bytes, 8);
    double value;
    std::memcpy(&value, &bits, sizeof value);  // move the bits, never cast
    return value;
}

int chksumBlock(const unsigned char* bytes, int count)
{
    int words = count / 2;
    unsigned sum = 0;
    for (int k = 0; k < words; ++k)
        sum = (sum + (static_cast<unsigned>(bytes[2 * k]) << 8) + bytes[2 * k + 1]) & 0xFFFFu;
    return static_cast<int>(sum);
}
