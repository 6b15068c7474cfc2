// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the option pass on an arbitrary argument list (NUL-separated),
// and the naming of the file arguments it leaves.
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
    if (!fuzzOptionPass(data, size))
        std::abort();
    return 0;
}
