// SPDX-License-Identifier: Apache-2.0
// The one table of output kinds. A kind is one row: its name as the library,
// the module and `veltrane convert --to` take it, its file's extension, the
// line the help gives it, the form options it takes, what its output needs,
// whether --merge writes it, the export kind of the long option that chooses
// it (standard for the letters' forms), and the makers of its writer for one
// channel and for K channels. Every list of kinds the program shows (the
// help, the usage errors, the library's and the module's kind names, the
// completion through the help) is made from the rows, in their order.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "core/naming.h"
#include "core/settings.h"

struct Conversion;
class OutputWriter;
class MergedWriter;

// The output kinds, in the order of the table.
enum class OutputKind {
    csv,
    npy,
    wav,
    sigrok,
    svg,
    json,
    mat,
#ifdef VELTRANE_HAVE_HDF5
    h5,  // in a build with the HDF5 library only
#endif
    isf,
    wfm,
    raw,
    ascii,
    mathcad,
    pwl
};

// The form options of a conversion, at their defaults.
struct FormOptions {
    int bits = 16;              // 8 or 16
    bool msbFirst = false;      // 16-bit binary samples most significant byte first
    bool asciiSamples = false;  // ISF samples as ASCII decimal text
    bool headerLine = true;     // csv: the header line
    // csv: the character between the columns, ',', ';' or '\t'; '\0' for
    // the default, ',' (';' with a decimal comma, which a comma cannot be
    // both).
    char delimiter = '\0';
    bool decimalComma = false;  // csv: every number's decimal point a ','
};

// The separators of the spreadsheet lines that the form options give.
TextSeparators textSeparators(const FormOptions& form);

// One row of the table: one kind.
struct OutputKindRow {
    OutputKind kind;
    const char* name;       // "csv", "npy", ..., "mathcad", "pwl"
    const char* extension;  // "csv", "npy", "wav", "sr", "svg", "json", "mat", "h5", "isf", "wfm", "raw", "asc", "dat", "pwl"
    const char* text;       // what its file holds, as the help says it
    bool bits;              // takes --bits 8|16
    bool byteOrder;         // takes --byte-order lsb|msb (16-bit binary samples)
    bool encoding;          // takes --encoding binary|ascii
    bool headerLine;        // takes --no-header
    bool separators;        // takes --delimiter and --decimal-comma
    bool seekableOutput;    // needs an output that can seek
    bool wholeFile;         // written through a temporary, whole or not at all, on every line
    bool severalChannels;   // --merge writes it
    ExportKind exportKind;  // the long option that chooses it; standard for the letters' forms
    // The conversion settings that write it with the form options (which
    // fit it), on settings at their defaults: the same as the classic
    // letters (or long option) give.
    void (*settle)(const FormOptions& form, ConversionSettings& settings);
    bool wfmInput;          // a binary waveform file is converted into it
    bool isfInput;          // an ISF file is converted into it
    // Why the waveform (host order) cannot be written in it, e.g. "no
    // sample rate for a sample interval of 0 s"; empty when it can. Null
    // for a kind that takes every waveform.
    std::string (*refusal)(Conversion& c);
    // The writer of one record; makes null where this build has none.
    std::unique_ptr<OutputWriter> (*make)(Conversion&);
    // The writer of K channels; null for a kind that is not merged, makes
    // null where this build has none.
    std::unique_ptr<MergedWriter> (*makeMerged)(const FormOptions&);
    // Needs a named regular file: its writer's library opens the file by
    // its name (a named temporary), so that standard output, a device or
    // a pipe is refused.
    bool namedFile = false;
};

// Every kind, in the order csv npy wav sr svg json mat h5 isf wfm raw ascii
// mathcad pwl (h5 in a build with the HDF5 library only).
struct OutputKindList {
    const OutputKindRow* first;
    std::size_t count;
    const OutputKindRow* begin() const { return first; }
    const OutputKindRow* end() const { return first + count; }
};
OutputKindList outputKindRows();

// The row of a kind.
const OutputKindRow& outputKindRow(OutputKind kind);

// The kind of that name; nullptr when none.
const OutputKindRow* outputKindNamed(const std::string& name);

// The kind whose extension a file name's last extension is, in any case
// ("run.CSV" gives csv); nullptr when none.
const OutputKindRow* outputKindOfName(const std::string& fileName);

// The kind that an export kind stands for; nullptr for standard and info.
const OutputKindRow* exportKindRow(ExportKind kind);

// The names of the kinds that keep() accepts, in the table's order, each
// after the separator but the first, and the last after lastSeparator:
// ("csv", "npy", "wav") with ", " and " or " gives "csv, npy or wav".
std::string kindNameList(bool (*keep)(const OutputKindRow&), const char* separator, const char* lastSeparator);

// Every kind.
bool anyKind(const OutputKindRow& row);

// The kinds --merge writes.
bool mergedKind(const OutputKindRow& row);

// The kinds that --merge writes, for its messages: "csv, npy, wav, sr, svg,
// json or mat".
std::string mergedKindList();
