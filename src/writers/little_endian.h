// SPDX-License-Identifier: Apache-2.0
// The little-endian stores of the export files (.npy, .wav, .mat): every
// number they hold is little-endian on every host. The big-endian and the
// binary waveform file's orders are header/byte_order.h's.
#pragma once

#include <cstdint>
#include <cstring>

#include "header/byte_order.h"

// Stores the width low bytes of value at bytes, least significant first.
inline void putLittle(unsigned char* bytes, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Stores the IEEE binary64 bits of value little-endian at bytes, on any host.
inline void putLittleDouble(unsigned char* bytes, double value)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && __FLOAT_WORD_ORDER__ == __BYTE_ORDER__
    std::memcpy(bytes, &value, sizeof value);
#else
    putLittle(bytes, doubleBits(value), 8);
#endif
}
