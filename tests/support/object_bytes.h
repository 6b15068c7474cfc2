// SPDX-License-Identifier: Apache-2.0
// The bytes of a value as they lie in memory, for tests of byte order.
#pragma once

#include <cstring>
#include <vector>

template <typename T>
std::vector<unsigned char> bytesOf(const T& value)
{
    std::vector<unsigned char> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}
