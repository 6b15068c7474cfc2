// SPDX-License-Identifier: Apache-2.0
// The option pass: every argument that begins with '-' is an option letter
// in its on form or, with a third character '-', its off form.
#pragma once

#include <cstdio>

#include "driver/settings.h"

// The banner, the first line of the usage text (without its newline).
extern const char* const bannerLine;

// Writes the 23-line usage text (to standard error unless told otherwise).
void showUsage(std::FILE* out = stderr);

// Applies one option argument (its first character is '-') to the settings.
// Returns false when its letter is not one of the twelve.
bool applyOption(const char* arg, ConversionSettings& settings);

// Gives the settings and run options their defaults, then applies every option argument of
// the command line: letters, and the long options ("--npy", "--help", ...)
// each where a letter at its place would act. Returns -1 when the file pass is to follow, otherwise
// the exit status with which the program ends (usage, unknown or repeated
// letter); the messages have been written.
int optionPass(int argc, const char* const* argv, ConversionSettings& settings, RunOptions& options);
