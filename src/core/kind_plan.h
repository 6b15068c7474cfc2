// SPDX-License-Identifier: Apache-2.0
// How an output kind (a row of the table of kinds, writers/output_kinds.h)
// is written with form options: the classic settings that write it, made
// by its row (csv is the spreadsheet lines of -l after a header line naming
// the columns, isf the default form with 16-bit samples as -8- gives them,
// wfm -w, raw -r -8-, ascii -b- -p- -8-, mathcad -m; npy, wav, sr, svg,
// json and mat the export kinds of the long options, pwl the export kind
// that no long option chooses).
#pragma once

#include <cstddef>
#include <string>

#include "core/naming.h"
#include "core/settings.h"
#include "writers/output_kinds.h"

struct WaveformHeader;

// How a kind is written with form options.
struct KindPlan {
    ConversionSettings settings;  // as the classic letters (or long option) make them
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
// unit names as the summary line gives them, the delimiter between them.
std::string csvHeaderLine(const WaveformHeader& header, char delimiter = ',');
