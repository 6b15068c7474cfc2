// SPDX-License-Identifier: Apache-2.0
// Which files are the user's inputs: an output is never allowed to be one of
// them, whatever name reaches it (a symbolic link, a hard link, the same file
// spelled another way). A file is known by its device and inode number.
//
// The run records the file arguments of its command line before the first
// conversion; each conversion records the input it has open. An output is
// opened without truncating it, compared by its open descriptor, and only
// then emptied, so that nothing can come between the check and the
// truncation.
//
// These are the classic command line's functions over one RunFiles and
// its OutputFiles (core/output_file.h), which do the work; they are defined
// in output_bridge.cpp and go once every caller uses those types.
#pragma once

#include <cstdio>
#include <string>

#include "driver/program_end.h"

// Forgets every recorded file, then records the identity of each file
// argument of the line (each argument not beginning with '-') that exists
// now, following symbolic links. Arguments that do not exist are skipped.
void recordInputFiles(int argc, const char* const* argv);

// Forgets every recorded file and the input being converted.
void forgetInputFiles();

// Records in, open under the name path, as the input being converted; it
// replaces the one recorded before. Nothing is recorded when in has no
// identity to give.
void noteConvertedInput(const char* path, std::FILE* in);

// The name of the input that the file at path is the same file as (the
// input being converted first, then the recorded arguments in order of the
// line), following symbolic links; nullptr when it is none of them or does
// not exist.
const char* inputSameAs(const char* path);

// When the file at name is one of the inputs (inputSameAs), says
// "veltrane: <name>: is the input <input>; not written" on standard error
// and returns EEXIST; returns 0 otherwise. For a writer that puts its
// output in place by renaming a temporary onto name: asked before the
// temporary is made, and again just before the rename.
int refuseInputAsOutput(const std::string& name);

// --no-clobber: says "veltrane: <name>: exists; not replaced" on standard
// error and returns EEXIST.
int refuseExistingOutput(const std::string& name);

// Opens (creating when missing) the output file for binary writing, empty.
// When the file is one of the inputs (or cannot be opened for writing and
// is one), nothing is changed in it: the program says "veltrane: <name>: is
// the input <input>; not written" on standard error and EEXIST is returned.
// The file of one of the program's standard streams (0, 1, 2) is written
// through a copy of that stream's descriptor, at its position and in its
// append mode, after standard output is flushed, and never emptied. Any
// other regular file is truncated once the check has passed; any other kind
// of file (a character device, a named pipe) is written as it is. With
// --no-clobber, only a new file is created: an existing name that is not an
// input is refused (refuseExistingOutput). Returns 0, EEXIST, or the error
// number of the failed call.
int openOutputFile(const std::string& name, FilePtr& out);
