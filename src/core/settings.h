// SPDX-License-Identifier: Apache-2.0
// What a run converts with: the conversion settings that the option pass
// fixes, and the run options. The option pass makes both and hands them to
// the file pass; every conversion reads its settings through the reference
// it was given.
#pragma once

// The output kinds that a long option chooses in place of the forms the
// letters shape. `standard` is the letters' own output; `info` writes no
// file, only a summary line per input on standard output; `h5` and `pwl`
// have no long option of the classic line (convert's -t chooses them).
enum class ExportKind { standard, npy, wav, sigrok, svg, json, info, mat, h5, pwl };

// What stands between the columns of the spreadsheet lines and in every
// number as its decimal point. The letters' lines, and csv unless its form
// options say otherwise, have ',' and '.'; a spreadsheet set to a decimal
// comma reads ';' and ','.
struct TextSeparators {
    char delimiter = ',';     // ',', ';' or '\t'
    char decimalPoint = '.';  // '.' or ','
    bool plain() const { return delimiter == ',' && decimalPoint == '.'; }
};

struct ConversionSettings {
    int header = 1;       // write a preamble (ISF, or Mathcad with mathCad)
    int wave = 1;         // write the samples
    int eight = 1;        // 8-bit samples; 0 gives 16-bit
    int bin = 1;          // binary samples; 0 gives ASCII decimal text
    int swap = 1;         // binary samples least significant byte first
    int info = 0;         // one-line summary per file
    int raw = 0;          // no curve block header before the samples
    int spreadSheet = 0;  // time and value lines
    int mathCad = 0;      // Mathcad data file
    int wfm = 0;          // ISF input becomes a binary waveform file
    int newWfm = 0;       // written binary waveform file begins with ':'
    int debug = 0;        // header dump and parser messages on stdout
    double vertDiv = 1.0; // scale of a sample step in a written ISF preamble
    ExportKind exportKind = ExportKind::standard;  // --npy, --wav, --sigrok, --svg, --json, --mat; h5 of convert
    TextSeparators separators;  // of the spreadsheet lines: plain but for csv's --delimiter, --decimal-comma
    // The threads of a large record's conversion, given by the caller from
    // the run's budget (threadBudget): those that format its text (1: the
    // converting thread alone), and whether its output is written on a
    // thread of its own.
    unsigned textThreads = 1;
    bool writeThread = false;
};

// How the run treats failures and existing files, chosen by long options.
struct RunOptions {
    bool verbose = false;    // --verbose: say why a file failed
    bool keepGoing = false;  // --keep-going: a failure ends that file only
    bool noClobber = false;  // --no-clobber: an existing output is kept
};

// The extension of an export kind's output file ("npy", "wav", "sr",
// "svg", "json", "mat", "pwl"); null for the standard output and for --info, which
// writes no file.
const char* exportExtension(ExportKind kind);

// Whether a long option chose an export kind.
inline bool exporting(const ConversionSettings& settings)
{
    return settings.exportKind != ExportKind::standard;
}

// Whether --info chose to describe the inputs only.
inline bool describing(const ConversionSettings& settings)
{
    return settings.exportKind == ExportKind::info;
}
