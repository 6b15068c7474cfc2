// SPDX-License-Identifier: Apache-2.0
// The inputs of a batch (a `veltrane convert` or `veltrane info` line, the
// Python module's convert_many and walk): each operand in order, a folder walked with -r (names in sorted order, every
// regular file, or link to one, whose name ends in .wfm, .wf1 or .isf in
// any case; links to folders not followed, other files passed over).
// What the walk finds may be left out by name: the names that begin with
// '.' (the "._NAME" files that macOS leaves on a stick, ".Trash" folders)
// and those that match a pattern of the line; a folder left out takes all
// below it. A file or folder named on the line is never left out.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

struct InputEntry {
    std::string path;      // the file to read, as the walk reached it; "-" for standard input
    std::string relative;  // its path relative to the folder argument it was found in; the file name alone
                           // for a file operand ("" for "-")
    std::string failure;   // non-empty: the operand cannot be read as an input, and why ("is a folder; give -r
                           // to walk it", the system's text for a missing one); path is the operand
};

// One pattern of names that a walk leaves out (--exclude). '*' matches any
// run of characters and '?' one character, neither of them a '/'; "[...]"
// matches one character of a class ("[abc]", ranges "[0-9]", "[!...]" or
// "[^...]" for the characters not in it; a ']' first is one of them), never
// a '/'; a '[' that no ']' closes is itself. Every other character matches
// itself, in the same case; a character is one of UTF-8 (a byte that is
// none counts as one).
struct WalkPattern {
    std::string glob;          // as matched: without the leading and the trailing '/' it was written with
    bool wholePath = false;    // it held a '/': matches the path below the walked folder, '/' between the names
    bool foldersOnly = false;  // written with a trailing '/': matches folders alone
};

// The pattern written, or false for one that can match nothing (empty, or
// '/' alone). With a '/' within it or first it matches the path below the
// walked folder ("/old" only the folder argument's own "old"); without, the
// name of a file or a folder at any depth; a '/' last keeps it to folders.
bool walkPattern(const std::string& written, WalkPattern& pattern);

// Whether text matches glob whole, as WalkPattern says. Iterative: a
// mismatch takes back only the last '*', which never reaches past a '/'.
bool globMatches(const std::string& glob, const std::string& text);

// The names a walk leaves out of what it finds, as the line asks; by
// default none.
struct WalkFilter {
    bool hiddenLeftOut = false;         // names that begin with '.' are left out (veltrane's lines, unless --hidden)
    std::vector<WalkPattern> excluded;  // what matches one of these is left out
};

// What a walk leaves out besides: the folder that receives the outputs (what
// it holds is what an earlier run made), and, below a walked folder that is
// that folder itself, the files of the outputs' kind.
struct WalkExclusion {
    bool haveFolder = false;  // the output folder exists, and folder is its identity
    platform::FileId folder;
    std::string extension;  // the outputs' extension, without the '.' (compared in any case)
    WalkFilter names;       // the names left out
};

// The exclusion of a run whose outputs go into the folder at path (as -o
// names it), with that extension; nothing is left out where the folder
// does not exist.
WalkExclusion outputFolderExclusion(const std::string& path, const char* extension);

// Every input of the operands, in order. An operand that names a folder
// without recursive, or names nothing, gives one entry with its failure.
// A walk leaves out what exclusion names; an operand is walked or read
// whatever its name.
std::vector<InputEntry> collectInputs(const std::vector<std::string>& operands, bool recursive,
                                      const WalkExclusion& exclusion = {});
