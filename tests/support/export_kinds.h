// SPDX-License-Identifier: Apache-2.0
// The export kinds of this build, for the tests that run them all: the
// sigrok session file is written only where the ZIP library was found, and
// is refused otherwise; the kind h5 is there only where the HDF5 library
// was found.
#pragma once

#include <string>
#include <vector>

constexpr bool sigrokBuilt = VELTRANE_SIGROK_BUILT != 0;

// The kind h5 is in the table only where the HDF5 library was found.
constexpr bool h5Built = VELTRANE_H5_BUILT != 0;

// The name h5 followed by separator, as a list of this build's kinds has
// it; empty where the kind is left out.
inline std::string h5Listed(const char* separator)
{
    return h5Built ? std::string("h5") + separator : std::string();
}

inline std::vector<const char*> builtExportKinds()
{
    std::vector<const char*> kinds{"--npy", "--wav"};
    if (sigrokBuilt)
        kinds.push_back("--sigrok");
    return kinds;
}

// The output extension of a kind's long option.
inline std::string exportExtensionOf(const std::string& kind)
{
    return kind == "--sigrok" ? "sr" : kind.substr(2);
}
