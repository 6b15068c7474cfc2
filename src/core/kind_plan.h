// SPDX-License-Identifier: Apache-2.0
// The output kinds by name, as `veltrane convert --to` and the library's
// convert() take them, with the form options each one takes and the
// classic settings that write it: csv is the spreadsheet lines (-l) after a
// header line naming the columns, isf the default form with 16-bit samples
// (-8-), wfm -w, raw -r -8-, ascii -b- -p- -8-, mathcad -m; npy, wav, sr,
// svg, json and mat the export kinds of the long options.
#pragma once

#include <cstddef>
#include <string>

#include "core/naming.h"
#include "core/settings.h"

struct WaveformHeader;

// One kind: its name, its output file's extension (without the '.') and
// which form options apply to it.
struct OutputKindRow {
    const char* name;       // "csv", "npy", ..., "mathcad"
    const char* extension;  // "csv", "npy", "wav", "sr", "svg", "json", "mat", "isf", "wfm", "raw", "asc", "dat"
    bool bits;              // --bits 8|16
    bool byteOrder;         // --byte-order lsb|msb (16-bit binary samples)
    bool encoding;          // --encoding binary|ascii
    bool headerLine;        // --no-header
};

// Every kind, in the order csv npy wav sr svg json mat isf wfm raw ascii mathcad.
struct OutputKindList {
    const OutputKindRow* first;
    std::size_t count;
    const OutputKindRow* begin() const { return first; }
    const OutputKindRow* end() const { return first + count; }
};
OutputKindList outputKindRows();

// The kind of that name; nullptr when none.
const OutputKindRow* outputKindNamed(const std::string& name);

// The kind whose extension a file name's last extension is, in any case
// ("run.CSV" gives csv); nullptr when none.
const OutputKindRow* outputKindOfName(const std::string& fileName);

// The form options of a conversion, at their defaults.
struct FormOptions {
    int bits = 16;              // 8 or 16
    bool msbFirst = false;      // 16-bit binary samples most significant byte first
    bool asciiSamples = false;  // ISF samples as ASCII decimal text
    bool headerLine = true;     // csv: the header line
};

// How a kind is written with form options.
struct KindPlan {
    ConversionSettings settings;  // as the option pass makes them from the classic letters (or long option)
    bool csvHeaderLine = false;   // the csv header line goes before the -l lines
    bool isfInputOnly = false;    // wfm: a binary waveform input is refused
    bool wfmInputOnly = false;    // isf: an ISF input is refused
};

// The plan of kind with the options. Returns an empty text, or why the
// options do not fit the kind ("a wfm file has no choice of byte order",
// "8-bit samples have no byte order", ...); options at their defaults always
// fit.
std::string planKind(const OutputKindRow& kind, const FormOptions& options, KindPlan& plan);

// The refusal of an input of that kind by the plan, as the classic program
// refuses it: "a binary waveform file is not converted into one again", "an
// ISF file is not converted into one again"; empty when it is taken.
std::string refusedInput(const KindPlan& plan, InputKind input);

// The csv header line, "Time (s),Ch1 (Volts)" with CR LF: the source and
// unit names as the summary line gives them.
std::string csvHeaderLine(const WaveformHeader& header);
