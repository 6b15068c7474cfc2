// SPDX-License-Identifier: Apache-2.0
// The ISF preamble tokenizer: splits ":WFMPRE:BYT_NR 1;...;:CURVE #..." into
// names, quoted strings and numbers, one token per call, reading one
// character at a time and pushing back the one character that ends a name
// or number. Names are classified against the header keywords, the preamble
// keywords and the waveform sources.
#pragma once

#include <cstdio>

constexpr int TOKEN_EOF = -1;
constexpr int TOKEN_NAME = 1;
constexpr int TOKEN_STRING = 2;
constexpr int TOKEN_NUMBER = 3;
constexpr int TOKEN_SOURCE = 11;

// Characters kept of a quoted string; the rest up to the closing quote is
// read and dropped.
constexpr int quotedStringLimit = 1024;

// A token buffer that holds any token for a limit of at most 1024.
constexpr int tokenBufferSize = quotedStringLimit + 1;

// Reads the next token into buffer (NUL-terminated) and returns its code: a
// TOKEN_ constant, or the code of the keyword it begins. Names and numbers
// keep at most limit characters (1 to 1024); buffer holds tokenBufferSize.
// TOKEN_EOF at the end of the input, also inside a token.
int gettoken(std::FILE* in, char* buffer, int limit);

int isnamechar(int c);  // a letter, digit or '_'
int isnumchar(int c);   // a digit, '.', 'E', 'e', '-' or '+'
