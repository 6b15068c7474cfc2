// SPDX-License-Identifier: Apache-2.0
// Test harness: a fresh conversion state per test, temporary directories, and runs of
// the built veltrane program with both streams and the exit status captured.
//
// Every program a test starts runs against a deadline. Past it the harness
// kills the program's whole process group (a job object on Windows), reaps
// it, and the test fails with the command line and the time it ran. The
// default deadline fits the slowest honest run on this machine; builds that
// run slower (sanitizers, emulators) multiply it by the time scale, which
// the CMake cache variable VELTRANE_TEST_TIME_SCALE compiles in and the
// environment variable of the same name overrides.
#pragma once

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/printed_messages.h"
#include "core/conversion.h"
#include "waveform_files.h"

// A fixture with the state one conversion starts from: the default
// settings and a conversion with them, whose messages are printed as the
// command line prints them (so that a test captures them from the standard
// streams). Nothing is kept from one test to the next.
class StateTest : public testing::Test {
protected:
    // The default settings, and the conversion's record as a fresh
    // conversion has it (the same object, so that references to its
    // header stay good).
    void resetState()
    {
        settings = ConversionSettings{};
        conversion->header = WaveformHeader{};
        conversion->extended = false;
        std::fill(std::begin(conversion->image), std::end(conversion->image), 0);
        conversion->isf = IsfLayout{};
        conversion->reason = FailureReason();
        conversion->checksumRead = false;
        conversion->sums = ChecksumCheck{};
    }

    ConversionSettings settings;
    RunFiles run;
    PrintedMessages messages{run};
    std::unique_ptr<Conversion> conversion = std::make_unique<Conversion>(settings, messages, std::string());
};

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void writeFileBytes(const std::string& path, const Bytes& bytes);
void writeFileText(const std::string& path, const std::string& text);
Bytes readFileBytes(const std::string& path);
std::string readFileText(const std::string& path);
bool fileExists(const std::string& path);
// Makes a directory; throws when that fails.
void makeDirectory(const std::string& path);
// The names of the entries of a directory, sorted.
std::vector<std::string> listDir(const std::string& path);

// The names, sorted as listDir gives them.
std::vector<std::string> sortedNames(std::vector<std::string> names);

// A short-form binary waveform file of the example header's shape holding
// a sine of points 16-bit samples.
Bytes sineWfmFile(std::uint32_t points);

// A short-form record of the codes given, voltsPerCode volts a code and
// secondsPerPoint a sample from 0 s (no offset, position or trigger).
Bytes recordOfCodes(const std::vector<int>& codes, double voltsPerCode, double secondsPerPoint);

// Every file and folder below root, by its path relative to root ('/'
// between components, a folder ending in '/'), with a file's bytes.
std::map<std::string, Bytes> treeOf(const std::string& root);

// The permission bits of a file (through links); 0 when it does not exist.
unsigned fileMode(const std::string& path);

// Whether the file system of dir makes files without a name that can be
// linked into it later (Linux O_TMPFILE, with /proc/self/fd), as the
// program's temporaries are made where it can.
bool unnamedFilesIn(const std::string& dir);

struct RunResult {
    int status = -1;  // exit status; -1 when the program did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
    bool timedOut = false;  // killed at its deadline (the test has failed)
};

// What a run is expected to give: its status and both streams, whole.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Expects run to have given exactly what expected says.
void expectRun(const RunResult& run, const Outcome& expected);

// The factor by which every deadline is multiplied (1 unless the build or
// the environment says otherwise).
double testTimeScale();
// The deadline of a run unless a test gives its own: 60 s times the scale.
std::chrono::milliseconds defaultDeadline();

// Sets VELTRANE_THREADS, the threads of the text formatting, for the runs
// of its lifetime, and puts back what was there before.
class ThreadCount {
public:
    explicit ThreadCount(const char* count);
    ~ThreadCount();
    ThreadCount(const ThreadCount&) = delete;
    ThreadCount& operator=(const ThreadCount&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

// The command words that start a program built here for the target (the
// built veltrane, wfmgen): the program alone, or after the emulator that
// runs the target's programs on this machine (the cross builds).
std::vector<std::string> targetCommand(const std::string& program);
// The same words for a shell script, each one quoted.
std::string targetCommandText(const std::string& program);

// A command line as the failure messages show it, each word quoted.
std::string commandText(const std::vector<std::string>& words);

// Runs the built veltrane with args in dir (as its working directory).
RunResult runProgram(const std::string& dir, const std::vector<std::string>& args);

// The same for any program; a program built here (veltrane, wfmgen) starts
// as targetCommand gives it.
RunResult runCommand(const std::string& dir, const std::string& program, const std::vector<std::string>& args);

// Runs the command words as they are (the first being the program's path)
// within the deadline. Past it the run is killed, timedOut is set and the
// test fails, unless quietDeadline is set (for the harness's own tests).
RunResult runCommandWithin(const std::string& dir, const std::vector<std::string>& words,
                           std::chrono::milliseconds deadline, bool quietDeadline = false);

// A program started in a process group of its own, with its standard output
// on outPath (or /dev/null when empty) and its standard error discarded, for
// a test that works beside it (a reader of a named pipe). The destructor
// kills the group and reaps it if the program still runs.
class BackgroundCommand {
public:
    BackgroundCommand(const std::string& dir, const std::vector<std::string>& words, const std::string& outPath = "");
    ~BackgroundCommand();
    BackgroundCommand(const BackgroundCommand&) = delete;
    BackgroundCommand& operator=(const BackgroundCommand&) = delete;
    bool started() const;
    // Waits for its end, at most the deadline (then as runCommandWithin);
    // its exit status, or -1.
    int wait(std::chrono::milliseconds deadline = defaultDeadline());

private:
    std::vector<std::string> words_;
#ifdef _WIN32
    void* process_ = nullptr;
    void* job_ = nullptr;
#else
    pid_t pid_ = -1;
#endif
};

#ifndef _WIN32
// How a child ended, as waitForChild gives it.
struct ChildEnding {
    int status = -1;  // exit status; -1 when it did not exit normally
    int signal = 0;   // the signal that ended it, or 0
    bool timedOut = false;
};
// Waits for the child pid, the leader of a process group of its own, to
// end within the deadline, and reaps it. Past the deadline it kills the
// whole group, reaps the child and, unless quietDeadline, fails the test
// with the command line and the time it ran.
ChildEnding waitForChild(pid_t pid, std::chrono::milliseconds deadline, const std::vector<std::string>& words,
                         bool quietDeadline = false);
#endif

// Runs the built veltrane with its standard output opened on the file
// outPath (a device such as /dev/full, or a file that it replaces) in place
// of the captured stream; out stays empty.
RunResult runProgramWithOutput(const std::string& dir, const std::vector<std::string>& args,
                               const std::string& outPath);

// Bytes as text, for comparing binary outputs with readable failures.
std::string asText(const Bytes& bytes);

// The characters of text as bytes.
Bytes textBytes(const std::string& text);
