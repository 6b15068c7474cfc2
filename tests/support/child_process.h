// SPDX-License-Identifier: Apache-2.0
// Runs of the built program under conditions a test sets in the child
// before it starts: a limit on the size of the files it writes (with
// SIGXFSZ ignored, so that a write past it fails with EFBIG as on a full
// disk), a limit on the files it has open, the umask, signals at their default action or ignored, standard
// descriptors closed or standard output on a pipe nobody reads, and
// variables added to the environment. A started run can be signalled while
// it works; it runs in a process group of its own, against the harness's
// deadline. The child never writes a core file. POSIX only: the tests that
// use these are labelled `posix`.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/harness.h"

struct ChildSetup {
    long long fileSizeLimit = -1;  // bytes; -1 leaves the limit as it is
    long long descriptorLimit = -1;  // open files at once; -1 leaves the limit as it is
    int umask = -1;                // -1 leaves the umask as it is
    // Signals the child starts with at their default action and unblocked
    // (set after the file-size limit has ignored SIGXFSZ), and signals it
    // starts with ignored, as under nohup.
    std::vector<int> defaultSignals;
    std::vector<int> ignoredSignals;
    std::vector<int> closedDescriptors;  // of 0, 1 and 2: closed when it starts
    bool outputToClosedPipe = false;     // standard output: a pipe whose reading end is closed
    std::vector<std::string> environment;  // NAME=value, added or replacing
};

// A run of the built veltrane in dir, with both streams captured in files.
class StartedProgram {
public:
    StartedProgram(const std::string& dir, const std::vector<std::string>& args, const ChildSetup& setup = {});
    ~StartedProgram();  // kills the child's process group and reaps it if it still runs
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    void signal(int number);
    pid_t pid() const { return pid_; }  // the started program (under an emulator, the emulator)

    struct Ending {
        int status = -1;  // exit status; -1 when ended by a signal
        int signal = 0;   // the signal that ended it, or 0
        bool timedOut = false;  // killed at its deadline
        std::string out;
        std::string err;
    };
    // Waits for the end of the run, at most the deadline: past it the
    // process group is killed and the test fails (unless quietDeadline).
    Ending wait(std::chrono::milliseconds deadline = defaultDeadline(), bool quietDeadline = false);

private:
    TempDir capture_;
    std::vector<std::string> words_;
    pid_t pid_ = -1;
};

// Runs the built veltrane in dir under the setup and waits for its end.
RunResult runProgramWith(const std::string& dir, const std::vector<std::string>& args, const ChildSetup& setup);
