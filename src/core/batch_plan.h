// SPDX-License-Identifier: Apache-2.0
// Where each output of a batch (a `veltrane convert` line, the Python
// module's conversions) goes: beside its input, in a folder under the
// input's path below its folder argument, into the one file that -o names,
// or to standard output; and which input of the batch is refused because
// an earlier one writes the same output.
#pragma once

#include <string>
#include <vector>

#include "core/file_conversion.h"
#include "core/input_walk.h"

// What -o makes of the outputs.
struct OutputTarget {
    enum class Place {
        beside,          // no -o: each output beside its input
        folder,          // -o DIR (an existing folder, or a PATH ending in '/')
        file,            // -o FILE: the output of the line's one input
        standardOutput,  // -o -
    };
    Place place = Place::beside;
    std::string path;  // the folder or the file as given
};

// The target that -o PATH names: "-" standard output; a PATH ending in '/'
// (or '\' on Windows), or one that is a folder now, a folder; anything else
// one file.
OutputTarget outputTarget(bool haveOutput, const std::string& output);

// The name of the output of the file named name (its last path component
// is taken): without its last extension, then '.' and extension. A name
// whose only '.' leads it keeps it (".hidden" gives ".hidden.csv").
std::string outputFileName(const std::string& name, const char* extension);

// One input of the line and what is done with it.
struct PlannedJob {
    FileJob job;              // the input as reached and the output as shown
    std::string folder;       // under -o DIR: the output's folder, made before it is written ("" when none)
    std::string failureName;  // non-empty: the input fails before it is read, and this is the name...
    std::string failure;      // ...and the reason ("also the output of IN", a walk's failure)
};

// The jobs of the entries in order. An entry with a failure keeps it; an
// entry whose output (compared after lexical normalisation, and in ASCII
// lower case where the host's file names fold case, as on Windows) is the
// output of an earlier entry fails "also the output of <earlier input>".
std::vector<PlannedJob> planJobs(const std::vector<InputEntry>& entries, const OutputTarget& target,
                                 const char* extension);
