// SPDX-License-Identifier: Apache-2.0
// The inputs of a batch (a `veltrane convert` or `veltrane info` line, the
// Python module's convert_many): each operand in order, a folder walked with -r (names in sorted order, every
// regular file, or link to one, whose name ends in .wfm, .wf1 or .isf in
// any case; links to folders not followed, other files passed over).
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

struct InputEntry {
    std::string path;      // the file to read, as the walk reached it; "-" for standard input
    std::string relative;  // its path relative to the folder argument it was found in; the file name alone
                           // for a file operand ("" for "-")
    std::string failure;   // non-empty: the operand cannot be read as an input, and why ("is a folder; give -r
                           // to walk it", the system's text for a missing one); path is the operand
};

// What a walk leaves out besides: the folder that receives the outputs (what
// it holds is what an earlier run made), and, below a walked folder that is
// that folder itself, the files of the outputs' kind.
struct WalkExclusion {
    bool haveFolder = false;  // the output folder exists, and folder is its identity
    platform::FileId folder;
    std::string extension;  // the outputs' extension, without the '.' (compared in any case)
};

// The exclusion of a run whose outputs go into the folder at path (as -o
// names it), with that extension; nothing is left out where the folder
// does not exist.
WalkExclusion outputFolderExclusion(const std::string& path, const char* extension);

// Every input of the operands, in order. An operand that names a folder
// without recursive, or names nothing, gives one entry with its failure.
// A walk leaves out what exclusion names.
std::vector<InputEntry> collectInputs(const std::vector<std::string>& operands, bool recursive,
                                      const WalkExclusion& exclusion = {});
