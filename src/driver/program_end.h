// SPDX-License-Identifier: Apache-2.0
// How the program ends early, and who owns its streams.
//
// A fatal condition (a refusal, a write error, a bad command line) prints its
// fixed message on standard error and throws ProgramEnd, which only the
// top-level run catches; unwinding closes every stream through its FilePtr,
// so what was already written stays in the file.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/platform.h"

struct ProgramEnd {
    int status;
};

// Prints the formatted message on standard error, then throws ProgramEnd{1}.
// With --verbose, a noted reason of the failure comes first.
[[noreturn, gnu::format(printf, 1, 2)]] void endProgram(const char* format, ...);

// Prints "veltrane: <name>: <reason>" on standard error, the form of the
// program's own messages beyond the fixed texts; name is the file whose
// operation failed.
[[gnu::format(printf, 2, 3)]] void showProblem(const std::string& name, const char* format, ...);

using FileCloser = platform::FileCloser;
using FilePtr = platform::Stream;

// Opens a file; empty on failure (errno set).
FilePtr openFile(const std::string& name, const char* mode);

// Prints "Write Error on <name>" and ends the program.
[[noreturn]] void endWithWriteError(const char* name);

// Flushes and closes an output stream, checking both; a failure prints
// "Write Error on <name>" and ends the program. Defined in
// output_bridge.cpp, over closeChecked (core/output_file.h).
void closeOutput(FilePtr& out, const std::string& outName);

// The error number a failed call left, or EIO when it left none: a failed
// read or write must never pass for a success.
int failureStatus();

// The status of a failed read from in: the error number of a read error, or
// EIO at the end of the file.
int readFailureStatus(std::FILE* in);
