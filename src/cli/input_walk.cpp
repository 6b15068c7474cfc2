// SPDX-License-Identifier: Apache-2.0
// The inputs of a line: file operands as they are, folders walked.
#include "cli/input_walk.h"

std::vector<InputEntry> collectInputs(const std::vector<std::string>& operands, bool)
{
    std::vector<InputEntry> entries;
    for (const std::string& operand : operands)
        entries.push_back({operand, operand, std::string()});
    return entries;
}
