// SPDX-License-Identifier: Apache-2.0
// The streams of the program: each is owned by a FilePtr, which closes it
// on every path, so that what was written stays in the file however a
// conversion ends; an output is closed explicitly and checked on the path
// of success (a full disk often shows only then).
#pragma once

#include <cstdio>
#include <string>

#include "platform/platform.h"

using FileCloser = platform::FileCloser;
using FilePtr = platform::Stream;

// Opens a file; empty on failure (errno set).
FilePtr openFile(const std::string& name, const char* mode);

// The error number a failed call left, or EIO when it left none: a failed
// read or write must never pass for a success.
int failureStatus();

// The status of a failed read from in: the error number of a read error, or
// EIO at the end of the file.
int readFailureStatus(std::FILE* in);
