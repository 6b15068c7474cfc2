// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the ISF conversion on arbitrary bytes. The first byte chooses
// the settings; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!fuzzIsfReader(data, size))
        std::abort();
    return 0;
}
