// SPDX-License-Identifier: Apache-2.0
// Streams for the writer and reader tests: a temporary stream, one over a
// text, one whose error indicator is set, reading back what was written, and
// the early end of the program caught with its message.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "core/conversion.h"
#include "core/naming.h"

// A fresh, empty temporary stream open for update.
std::FILE* tempStream();

// A temporary stream over a copy of text (NUL bytes included), at its start.
std::FILE* streamOf(const std::string& text);

// A stream whose error indicator is already set: a full device after a
// failed flush.
std::FILE* failedStream();

// Everything written to f, from its start: f is flushed, rewound (which
// clears its error indicator) and read to the end; it stays open.
std::string readBack(std::FILE* f);

// Converts path in this process as an input of the kind given (convertInput)
// in a fresh conversion with the settings, its messages
// printed as the command line prints them; then prints the failure's fixed
// message, as the command line does. Returns the reader's Status, with the
// standard error text in err.
Status convertedInProcess(const ConversionSettings& settings, const std::string& path, std::string& err,
                          InputKind kind);
