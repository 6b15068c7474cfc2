// SPDX-License-Identifier: Apache-2.0
// The table of output kinds.
#include "writers/output_kinds.h"

#include <cctype>

#include "core/naming.h"
#include "writers/csv_writer.h"
#include "writers/form_writer.h"
#ifdef VELTRANE_HAVE_HDF5
#include "writers/h5_writer.h"
#endif
#include "writers/json_writer.h"
#include "writers/mat_writer.h"
#include "writers/npy_writer.h"
#include "writers/pwl_writer.h"
#include "writers/sigrok_writer.h"
#include "writers/svg_writer.h"
#include "writers/wav_writer.h"

namespace {

// The settings of each kind, as the letters that write it set them: csv
// and the export kinds -l; isf the default form with -8- for 16 bits, -b-
// for ASCII samples and -s- for the high byte first; wfm -w; raw -r, -8-,
// -s-; ascii -b- -p-, -8-; mathcad -m.
void spreadsheetLines(const FormOptions&, ConversionSettings& s)
{
    // Fixed values rather than changes, so this block writes the same four settings whatever the
    // form options say; csvLines builds on it and adds the separators.
    s.raw = 1;
    s.header = 0;
    s.spreadSheet = 1;
    s.swap = 0;
}

// csv: the -l lines with the separators of the form options.
void csvLines(const FormOptions& form, ConversionSettings& s)
{
    spreadsheetLines(form, s);
    s.separators = textSeparators(form);
}

// Any value of bits other than 8 counts as 16. For 8 nothing is written, so eight and vertDiv must
// still hold their defaults when this is called.
void sixteenBits(const FormOptions& form, ConversionSettings& s)
{
    if (form.bits != 8) {
        s.eight = 0;
        s.vertDiv = 256.0;
    }
}

void isfFile(const FormOptions& form, ConversionSettings& s)
{
    sixteenBits(form, s);
    // ASCII samples win over byte order: with both options set, swap keeps its default, since
    // decimal text has no byte order. raw and header stay untouched, and outputKind tells binary
    // ISF from raw samples by raw.
    if (form.asciiSamples)
        s.bin = 0;
    else if (form.msbFirst)
        s.swap = 0;
}

void wfmFile(const FormOptions&, ConversionSettings& s)
{
    s.header = 0;
    s.swap = 0;
    s.eight = 0;
    s.raw = 1;
    // outputKind heeds this flag for ISF input only, which agrees with the row's wfmInput false
    // and isfInput true.
    s.wfm = 1;
}

void rawSamples(const FormOptions& form, ConversionSettings& s)
{
    s.header = 0;
    // For binary samples this is what makes outputKind choose raw instead of isf.
    s.raw = 1;
    sixteenBits(form, s);
    if (form.msbFirst)
        s.swap = 0;
}

void asciiSamples(const FormOptions& form, ConversionSettings& s)
{
    s.bin = 0;
    s.header = 0;
    sixteenBits(form, s);
}

void mathcadFile(const FormOptions&, ConversionSettings& s)
{
    s.spreadSheet = 1;
    s.mathCad = 1;
    s.swap = 0;
    s.raw = 1;
}

// outputKindRow indexes this array by the enum value, so a new kind goes in the same place here
// and in OutputKind, under the same #ifdef. The searches below return the first match, so names,
// extensions and export kinds other than standard must each stay unique. Rows that leave out the
// last field get namedFile false. A row with severalChannels true needs a makeMerged, and one with
// it false has nullptr there.
constexpr OutputKindRow kindRows[] = {
    // kind, name, extension, text,
    // bits, byteOrder, encoding, headerLine, separators, seekableOutput, wholeFile, severalChannels,
    // exportKind, settle, wfmInput, isfInput, refusal, make, makeMerged, namedFile
    {OutputKind::csv, "csv", "csv", "spreadsheet lines of time and volts, after a line naming them",
     false, false, false, true, true, false, false, true,
     ExportKind::standard, csvLines, true, true, nullptr, makeFormWriter, makeMergedCsvWriter},
    {OutputKind::npy, "npy", "npy", "time and volts as a NumPy array",
     false, false, false, false, false, false, true, true,
     ExportKind::npy, spreadsheetLines, true, true, nullptr, makeNpyWriter, makeMergedNpyWriter},
    {OutputKind::wav, "wav", "wav", "the samples as WAV audio",
     false, false, false, false, false, false, true, true,
     ExportKind::wav, spreadsheetLines, true, true, wavRefusal, makeWavWriter, makeMergedWavWriter},
    {OutputKind::sigrok, "sr", "sr", "a sigrok session file for PulseView",
     false, false, false, false, false, false, true, true,
     ExportKind::sigrok, spreadsheetLines, true, true, sigrokRefusal, makeSigrokWriter, makeMergedSigrokWriter},
    {OutputKind::svg, "svg", "svg", "a picture of the waveform",
     false, false, false, false, false, false, true, true,
     ExportKind::svg, spreadsheetLines, true, true, nullptr, makeSvgWriter, makeMergedSvgWriter},
    {OutputKind::json, "json", "json", "the waveform described as a JSON object",
     false, false, false, false, false, false, true, true,
     ExportKind::json, spreadsheetLines, true, true, nullptr, makeJsonWriter, makeMergedJsonWriter},
    {OutputKind::mat, "mat", "mat", "time, volts, codes and the header as a MATLAB/Octave file",
     false, false, false, false, false, true, true, true,
     ExportKind::mat, spreadsheetLines, true, true, matRefusal, makeMatWriter, makeMergedMatWriter},
#ifdef VELTRANE_HAVE_HDF5
    {OutputKind::h5, "h5", "h5", "time, volts, codes and the header as an HDF5 file",
     false, false, false, false, false, true, true, true,
     ExportKind::h5, spreadsheetLines, true, true, nullptr, makeH5Writer, makeMergedH5Writer, true},
#endif
    {OutputKind::isf, "isf", "isf", "an ISF file (from a binary waveform file)",
     true, true, true, false, false, false, false, false,
     ExportKind::standard, isfFile, true, false, nullptr, makeFormWriter, nullptr},
    {OutputKind::wfm, "wfm", "wfm", "a binary waveform file (from an ISF file)",
     false, false, false, false, false, false, false, false,
     ExportKind::standard, wfmFile, false, true, nullptr, makeWfmFileWriter, nullptr},
    {OutputKind::raw, "raw", "raw", "the samples alone, as binary numbers",
     true, true, false, false, false, false, false, false,
     ExportKind::standard, rawSamples, true, true, nullptr, makeFormWriter, nullptr},
    {OutputKind::ascii, "ascii", "asc", "the samples alone, as decimal text",
     true, false, false, false, false, false, false, false,
     ExportKind::standard, asciiSamples, true, true, nullptr, makeFormWriter, nullptr},
    {OutputKind::mathcad, "mathcad", "dat", "the timing of the record, then the volts, for Mathcad",
     false, false, false, false, false, false, false, false,
     ExportKind::standard, mathcadFile, true, true, nullptr, makeFormWriter, nullptr},
    {OutputKind::pwl, "pwl", "pwl", "time and volts as a piecewise-linear source for SPICE",
     false, false, false, false, false, false, true, false,
     ExportKind::pwl, spreadsheetLines, true, true, pwlRefusal, makePwlWriter, nullptr},
};

constexpr std::size_t kindCount = sizeof kindRows / sizeof kindRows[0];

// Evaluated at compile time: npy, with enum value 1, must stand at index 1, and so on. A row put
// in the wrong place stops the build instead of making outputKindRow return another kind's row.
constexpr bool inKindOrder()
{
    for (std::size_t i = 0; i < kindCount; ++i)
        if (static_cast<std::size_t>(kindRows[i].kind) != i)
            return false;
    return true;
}
static_assert(inKindOrder(), "the table of output kinds is in the order of OutputKind");

bool sameInAnyCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    // Stops at the end of the shorter text; the return then demands that both have ended, so "cs"
    // against "csv" stops at 2 and fails. The casts are needed because tolower is undefined for
    // negative char values.
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && b[i] == '\0';
}

}  // namespace

TextSeparators textSeparators(const FormOptions& form)
{
    TextSeparators s;
    // The order matters: the decimal comma first moves the default delimiter to ';', then an
    // explicit delimiter replaces either default. A decimal comma with '\t' thus gives ',' and
    // '\t'.
    if (form.decimalComma) {
        s.decimalPoint = ',';
        s.delimiter = ';';
    }
    if (form.delimiter != '\0')
        s.delimiter = form.delimiter;
    return s;
}

OutputKindList outputKindRows()
{
    return {kindRows, kindCount};
}

const OutputKindRow& outputKindRow(OutputKind kind)
{
    // No range check: kind must be an enumerator, and the static_assert above keeps index and kind
    // in step.
    return kindRows[static_cast<std::size_t>(kind)];
}

const OutputKindRow* outputKindNamed(const std::string& name)
{
    // The match is exact, case included, and on the name, not the enumerator or extension: "sr"
    // finds sigrok, "mathcad" finds the kind whose extension is "dat".
    for (const OutputKindRow& row : kindRows)
        if (name == row.name)
            return &row;
    return nullptr;
}

const OutputKindRow* outputKindOfName(const std::string& fileName)
{
    std::size_t start = lastComponentStart(fileName);
    std::size_t dot = fileName.rfind('.');
    // A dot before the last component belongs to a directory, so "runs.d/out" has no extension. A
    // name ending in a dot gives an empty extension, which matches no row.
    if (dot == std::string::npos || dot < start)
        return nullptr;
    std::string extension = fileName.substr(dot + 1);
    for (const OutputKindRow& row : kindRows)
        if (sameInAnyCase(extension, row.extension))
            return &row;
    return nullptr;
}

const OutputKindRow* exportKindRow(ExportKind kind)
{
    // Several rows carry standard, so without this test the search would return csv, the first of
    // them. An export kind that no row carries falls through to the nullptr below.
    if (kind == ExportKind::standard)
        return nullptr;
    for (const OutputKindRow& row : kindRows)
        if (row.exportKind == kind)
            return &row;
    return nullptr;
}

std::string kindNameList(bool (*keep)(const OutputKindRow&), const char* separator, const char* lastSeparator)
{
    // The names are counted first because the last separator can only be placed once the total is
    // known. keep runs twice on each row and must answer the same both times.
    std::size_t kept = 0;
    for (const OutputKindRow& row : kindRows)
        if (keep(row))
            ++kept;
    std::string names;
    std::size_t written = 0;
    for (const OutputKindRow& row : kindRows) {
        if (!keep(row))
            continue;
        // With three kept, the second name sees 1 + 1 != 3 and takes separator, the third sees 2 +
        // 1 == 3 and takes lastSeparator. With two kept, only lastSeparator appears.
        if (written != 0)
            names += written + 1 == kept ? lastSeparator : separator;
        names += row.name;
        ++written;
    }
    return names;
}

bool anyKind(const OutputKindRow&)
{
    return true;
}

bool mergedKind(const OutputKindRow& row)
{
    return row.severalChannels;
}

std::string mergedKindList()
{
    // The list follows the table, so a build with HDF5 ends in "mat or h5" without a change here.
    return kindNameList(mergedKind, ", ", " or ");
}
