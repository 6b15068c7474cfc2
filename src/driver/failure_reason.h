// SPDX-License-Identifier: Apache-2.0
// Why a file failed, in words a user can act on. The place that finds a
// failure (a reader at a short read, the preamble parser at a keyword, the
// output's creation) notes the reason; with --verbose it is printed as
// "veltrane: NAME: REASON" on standard error just before the failure's
// usual message, otherwise it is dropped. NAME is the file whose operation
// failed: the input, or the output when creating or writing it failed. The
// first reason noted for a file is the one kept: it comes from the deepest
// point, where the most is known.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Forgets any reason and makes input the file that noteInputReason names.
void startFileReasons(const char* input);

// Notes a reason for the file name.
[[gnu::format(printf, 2, 3)]] void noteReason(const std::string& name, const char* format, ...);

// Notes a reason for the input being converted.
[[gnu::format(printf, 1, 2)]] void noteInputReason(const char* format, ...);

// Notes the system's text for the error number as the reason for name.
void noteErrorReason(const std::string& name, int error);

// Notes why a read from the input stopped early: the system's text for a
// read error, otherwise ("the file ends ...") the formatted words.
[[gnu::format(printf, 2, 3)]] void noteInputEnd(std::FILE* in, const char* format, ...);

// With --verbose, prints the noted reason (once); then forgets it.
void showReason();

// The bytes as text between double quotes, every byte that is not a
// printable ASCII character escaped (\n, \r, \t, \\, \", \xHH).
std::string quotedBytes(const unsigned char* bytes, std::size_t count);
