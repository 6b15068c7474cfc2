// SPDX-License-Identifier: Apache-2.0
// The .mat files of the tests read back by SciPy (scipy.io.loadmat) and
// GNU Octave (load), with the input files and helpers that the tests of
// the single and the merged .mat share.
//
// Both readers write what they read in one text form, the dump: a line
// "variables: NAME ..." with the variables' names in file order, then each
// variable as "NAME CLASS ROWS COLUMNS" followed by its values a line each
// (doubles as the hex of their bits, integers in decimal) or, for char,
// the text on the same line. A 1 x 1 struct's fields follow as
// NAME.FIELD, those of a larger struct array as NAME(J).FIELD, a cell
// array's cells as NAME{J}.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/harness.h"

constexpr const char* pythonProgram = "/usr/bin/python3";
constexpr const char* octaveProgram = "/usr/bin/octave-cli";

// Whether python3 is there and imports numpy and scipy.io.
bool haveScipy();
// Whether octave-cli is there.
bool haveOctave();

// Runs the Python check in dir as check.py with args, after the pieces
// that every check uses:
//   load_and_dump(mat, dump)  loads the .mat and writes its dump to the
//                             file dump; gives the loaded dict and the
//                             variables' names in file order
//   klass(v), text(v)         a value's class as the dump names it; a char
//                             value's text
//   wav_samples(name)         the 16-bit samples of a .wav file
//   described                 the members of the JSON export that are no
//                             field of the header struct
//   field_matches(want, got)  whether the header field got holds the JSON
//                             member's value want
RunResult runScipyCheck(const TempDir& dir, const char* check, const std::vector<std::string>& args);

// Octave's load reads the .mat file mat in dir and writes the dump to the
// file dump.
RunResult runOctaveDump(const TempDir& dir, const std::string& mat, const std::string& dump);

// A binary waveform file whose header declares `declared` points but
// holds 3: the header is read, the samples end early.
Bytes declaringFile(std::uint32_t declared);

// A short-form binary waveform file of 37 points whose header holds the
// awkward doubles (-0, the smallest subnormal, NaN, both infinities, 1/3)
// and words at the ends of their range, and whose codes spread over the
// whole 16-bit range.
Bytes awkwardWfmFile();

// The path of a file of the source tree's examples.
std::string examplePath(const std::string& name);

bool contains(const std::string& text, const std::string& part);

// Runs sh -c command in dir, VELTRANE in it standing for the program.
RunResult runShell(const TempDir& dir, std::string command);
