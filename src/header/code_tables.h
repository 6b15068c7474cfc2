// SPDX-License-Identifier: Apache-2.0
// Code tables: the names of the numeric codes in the header record (sources,
// units, couplings, point formats, acquisition modes) and the keywords of the
// ISF preamble. Each table ends with the row {0, "Unknown"}; every lookup
// scans from the first row and the first match wins, so row order is data.
#pragma once

#include <cstdint>

struct CodeEntry {
    std::int32_t code;
    const char* name;
};

using CodeTable = const CodeEntry*;

// The codes of the ISF preamble keywords: the rows of headerTok and
// subHeaderTok, and what the tokenizer returns for a name that begins one.
// Code 11 is not a keyword's: the tokenizer gives it to a source name.
enum IsfKeyword : std::int32_t {
    isfWfmpre = 4,
    isfCurve = 5,
    isfBytNr = 6,
    isfBitNr = 7,
    isfEncdg = 8,
    isfBnFmt = 9,
    isfBytOr = 10,
    isfWfid = 12,
    isfNrPt = 13,
    isfPtFmt = 14,
    isfXunit = 15,
    isfXincr = 16,
    isfPtOff = 17,
    isfYunit = 18,
    isfYmult = 19,
    isfYoff = 20,
    isfYzero = 21,
    isfXzero = 22,
};

extern const CodeEntry headerTok[];
extern const CodeEntry subHeaderTok[];
extern const CodeEntry sourceWfm[];
extern const CodeEntry vertUnit[];
extern const CodeEntry horzUnit[];
extern const CodeEntry vertCpl[];
extern const CodeEntry minMaxFormat[];
extern const CodeEntry acqMode[];

// The name of the first row with this code, or "Unknown".
const char* symbolName(CodeTable table, std::int32_t code);

// The code of the first row whose name begins with the whole of text
// (case counts); 0 when none.
std::int32_t symbolId(CodeTable table, const char* text);

// As symbolId, against the upper-cased row names; text is taken as given.
std::int32_t upperSymbolId(CodeTable table, const char* text);

// The code of the first row whose name occurs anywhere in text; 0 when none.
std::int32_t symbolIdContained(CodeTable table, const char* text);

// Upper-cases the ASCII letters of a NUL-terminated string in place.
void upperCase(char* text);
