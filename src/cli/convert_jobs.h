// SPDX-License-Identifier: Apache-2.0
// Where each output of a `veltrane convert` line goes: beside its input,
// in a folder under the input's path below its folder argument, into the
// one file that -o names, or to standard output; and which input of the
// line is refused because an earlier one writes the same output.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "cli/input_walk.h"
#include "core/file_conversion.h"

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

// The descriptors that the jobs of a batch share under the process's limit.
// A job that runs out of them (EMFILE, ENFILE) while other jobs run waits
// until one of those ends, and tries again; one that runs out while no
// other job ran beside it fails, as it would have on one thread. So the
// outcome of each job is the one it has when the jobs run one at a time.
class DescriptorShare {
public:
    // One try of a job.
    struct Attempt {
        bool alone;            // no other try ran when it began...
        std::uint64_t number;  // ...and this many had begun, with it
        std::uint64_t ends;    // tries that had ended when it began
    };

    // Before each try.
    Attempt begin();

    // After the try; ranOut says it failed for want of descriptors. Returns
    // whether the job is to be tried again, after waiting, where needed,
    // until another job's try has ended.
    bool again(const Attempt& attempt, bool ranOut);

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    unsigned running_ = 0;
    std::uint64_t begun_ = 0;
    std::uint64_t ends_ = 0;  // tries that ended otherwise than by running out beside others
};

// The text of a failure of the file system's calls, safe on any thread
// (std::error_code's message() is strerror's, whose buffer the process
// shares).
std::string errorWords(const std::error_code& error);

// Whether the error number says the process or the system has no
// descriptor left.
bool descriptorsRanOut(int error);
