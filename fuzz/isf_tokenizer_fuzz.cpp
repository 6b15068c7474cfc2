// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the ISF preamble tokenizer: every token of arbitrary text, with
// the token limit chosen by the first byte.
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
    if (!fuzzIsfTokenizer(data, size))
        std::abort();
    return 0;
}
