// SPDX-License-Identifier: Apache-2.0
// The option pass: every argument that begins with '-' is an option letter
// in its on form or, with a third character '-', its off form; one that
// begins with "--" may name a long option. One table of the options drives
// the pass, the usage text and the help.
#pragma once

#include <cstddef>
#include <cstdio>

#include "core/settings.h"

// The banner, the first line of the usage text (without its newline).
extern const char* const bannerLine;

// One option of the command line: a letter with its on and off form, or a
// long option.
struct CommandOption {
    enum Kind {
        optionLetter,  // -p and -p-: changes the conversion settings
        outputKind,    // --npy, ...: chooses an export kind; one per line
        runFlag,       // --verbose, ...: sets a run option
        help,          // --help: the help on standard output, status 0
        version,       // --version: the banner on standard output, status 0
    };
    Kind kind;
    char letter;           // a letter's character in lower case ('8', '~'); '\0' for a long option
    const char* name;      // a long option's name after "--"; null for a letter
    const char* onText;    // a letter's on form in the usage, a long option's help line; null: not shown
    const char* offText;   // a letter's off form in the usage; null: not shown
    void (*apply)(ConversionSettings& settings, bool on);  // a letter's effect
    ExportKind exportKind;                                 // the kind an outputKind chooses
    bool RunOptions::*flag;                                // the run option a runFlag sets
};

// Every option, letters first, in the order of the usage text and the help.
struct CommandOptionTable {
    const CommandOption* first;
    std::size_t count;
    const CommandOption* begin() const { return first; }
    const CommandOption* end() const { return first + count; }
};
CommandOptionTable commandOptions();

// Writes the 23-line usage text (to standard error unless told otherwise).
void showUsage(std::FILE* out = stderr);

// Applies one option argument (its first character is '-') to the settings.
// Returns false when its letter is not one of the twelve.
bool applyOption(const char* arg, ConversionSettings& settings);

// Gives the settings and the run options their defaults, returns the header
// state to its start, then applies every option argument of the command
// line: letters, and the long options ("--npy", "--help", ...) each where a
// letter at its place would act. Returns -1 when the file pass is to follow,
// otherwise the exit status with which the program ends (no argument: the
// usage and a line naming the commands, status 0; unknown or repeated
// letter); the messages have been written.
int optionPass(int argc, const char* const* argv, ConversionSettings& settings, RunOptions& options);
