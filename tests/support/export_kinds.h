// The export kinds of this build, for the tests that run them all: the
// sigrok session file is written only where the ZIP library was found, and
// is refused otherwise.
#pragma once

#include <string>
#include <vector>

constexpr bool sigrokBuilt = VELTRANE_SIGROK_BUILT != 0;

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
