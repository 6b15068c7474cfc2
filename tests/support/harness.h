// SPDX-License-Identifier: Apache-2.0
// Test harness: process-wide state reset, temporary directories, and runs of
// the built veltrane program with both streams and the exit status captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "waveform_files.h"

// Returns the settings, the header record, the image and every reader flag
// to their program-start state.
void resetAllState();

// A fixture whose SetUp resets the process-wide state.
class StateTest : public testing::Test {
protected:
    void SetUp() override { resetAllState(); }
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

// The permission bits of a file (through links); 0 when it does not exist.
unsigned fileMode(const std::string& path);

struct RunResult {
    int status = -1;  // exit status; -1 when the program did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs the built veltrane with args in dir (as its working directory).
RunResult runProgram(const std::string& dir, const std::vector<std::string>& args);

// The same for any program.
RunResult runCommand(const std::string& dir, const std::string& program, const std::vector<std::string>& args);

// Runs the built veltrane with its standard output opened on the file
// outPath (a device such as /dev/full, or a file that it replaces) in place
// of the captured stream; out stays empty.
RunResult runProgramWithOutput(const std::string& dir, const std::vector<std::string>& args,
                               const std::string& outPath);

// Bytes as text, for comparing binary outputs with readable failures.
std::string asText(const Bytes& bytes);

// The characters of text as bytes.
Bytes textBytes(const std::string& text);
