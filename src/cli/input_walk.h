// SPDX-License-Identifier: Apache-2.0
// The inputs of a `veltrane convert` or `veltrane info` line: each PATH
// operand in order, a folder walked with -r (names in sorted order, every
// regular file, or link to one, whose name ends in .wfm, .wf1 or .isf in
// any case; links to folders not followed, other files passed over).
#pragma once

#include <string>
#include <vector>

struct InputEntry {
    std::string path;      // the file to read, as the walk reached it; "-" for standard input
    std::string relative;  // its path relative to the folder argument it was found in; the file name alone
                           // for a file operand ("" for "-")
    std::string failure;   // non-empty: the operand cannot be read as an input, and why ("is a folder; give -r
                           // to walk it", the system's text for a missing one); path is the operand
};

// Every input of the operands, in order. An operand that names a folder
// without recursive, or names nothing, gives one entry with its failure.
std::vector<InputEntry> collectInputs(const std::vector<std::string>& operands, bool recursive);
