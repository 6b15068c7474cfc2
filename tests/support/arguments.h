// SPDX-License-Identifier: Apache-2.0
// Command-line arguments in test traces.
#pragma once

#include <string>
#include <vector>

// The arguments as one line, separated by spaces.
inline std::string joined(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& a : args)
        text += (text.empty() ? "" : " ") + a;
    return text;
}
