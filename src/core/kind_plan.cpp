// SPDX-License-Identifier: Apache-2.0
// The output kinds by name and how each is written.
#include "core/kind_plan.h"

#include <cctype>
#include <vector>

#include "cli/options.h"
#include "header/waveform_header.h"
#include "header/code_tables.h"

namespace {

// Turns an output kind's name or a file's extension into the settings that write it. A lookup
// gives a row of this constant table, whose flags say which form options the kind accepts;
// planKind checks the options against them and then builds the settings by applying classic option
// letters. The resulting plan also says which input kind it will not take, which refusedInput puts
// into words once the input's kind is known. The flags in a row stand in the order bits, byte
// order, encoding, header line. A new kind needs both a row here and a branch in planKind.
constexpr OutputKindRow kindRows[] = {
    {"csv", "csv", false, false, false, true},     {"npy", "npy", false, false, false, false},
    {"wav", "wav", false, false, false, false},    {"sr", "sr", false, false, false, false},
    {"svg", "svg", false, false, false, false},    {"json", "json", false, false, false, false},
    {"mat", "mat", false, false, false, false},    {"isf", "isf", true, true, true, false},
    {"wfm", "wfm", false, false, false, false},    {"raw", "raw", true, true, false, false},
    {"ascii", "asc", true, false, false, false},   {"mathcad", "dat", false, false, false, false},
};

bool sameInAnyCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    // The casts matter: tolower is undefined for a negative char, which a byte above 127 can be.
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // Both texts must be used up, so "cs" does not match "csv".
    return i == a.size() && b[i] == '\0';
}

}  // namespace

OutputKindList outputKindRows()
{
    return {kindRows, sizeof kindRows / sizeof kindRows[0]};
}

// Unlike the extension lookup this one minds case: "CSV" finds nothing. The pointer is into the
// constant table and stays valid.
const OutputKindRow* outputKindNamed(const std::string& name)
{
    for (const OutputKindRow& row : kindRows)
        if (name == row.name)
            return &row;
    return nullptr;
}

const OutputKindRow* outputKindOfName(const std::string& fileName)
{
    std::size_t start = lastComponentStart(fileName);
    std::size_t dot = fileName.rfind('.');
    // A dot before the last component belongs to a folder: "data.csv/run" has no extension. A name
    // ending in '.' passes here with an empty extension, which matches no row.
    if (dot == std::string::npos || dot < start)
        return nullptr;
    std::string extension = fileName.substr(dot + 1);
    for (const OutputKindRow& row : kindRows)
        if (sameInAnyCase(extension, row.extension))
            return &row;
    return nullptr;
}

// Every check comes before the plan is touched, so a refusal leaves the caller's plan as it was.
std::string planKind(const OutputKindRow& kind, const FormOptions& options, KindPlan& plan)
{
    // Options are compared with these defaults, so one given explicitly at its default value, such
    // as 16 bits for wav, is accepted like one not given.
    const FormOptions defaults;
    const std::string name = kind.name;
    if (options.bits != 8 && options.bits != 16)
        return "samples have 8 or 16 bits, not " + std::to_string(options.bits);
    if (options.bits != defaults.bits && !kind.bits)
        return "a " + name + " file has no choice of 8-bit samples";
    if (options.asciiSamples != defaults.asciiSamples && !kind.encoding)
        return "a " + name + " file has no choice of ASCII samples";
    if (options.headerLine != defaults.headerLine && !kind.headerLine)
        return "a " + name + " file has no header line to leave out";
    if (options.msbFirst != defaults.msbFirst) {
        if (!kind.byteOrder)
            return "a " + name + " file has no choice of byte order";
        // The kind has a byte order in general, but not with these samples: a single byte has
        // nothing to swap, and ASCII samples are text.
        if (options.bits == 8)
            return "8-bit samples have no byte order";
        if (options.asciiSamples)
            return "ASCII samples have no byte order";
    }

    plan = KindPlan{};
    const bool eight = options.bits == 8;
    std::vector<const char*> letters;
    ExportKind exportKind = ExportKind::standard;
    if (name == "npy")
        exportKind = ExportKind::npy;
    else if (name == "wav")
        exportKind = ExportKind::wav;
    else if (name == "sr")
        exportKind = ExportKind::sigrok;
    else if (name == "svg")
        exportKind = ExportKind::svg;
    else if (name == "json")
        exportKind = ExportKind::json;
    else if (name == "mat")
        exportKind = ExportKind::mat;
    else if (name == "csv") {
        letters = {"-l"};
        plan.csvHeaderLine = options.headerLine;
    } else if (name == "isf") {
        plan.wfmInputOnly = true;
        // 16-bit samples have to be asked for with "-8-", so an isf plan at the defaults has that
        // letter alone; ASCII samples add "-b-" to it.
        if (!eight)
            letters.push_back("-8-");
        if (options.asciiSamples)
            letters.push_back("-b-");
        if (options.msbFirst)
            letters.push_back("-s-");
    } else if (name == "wfm") {
        plan.isfInputOnly = true;
        letters = {"-w"};
    } else if (name == "raw") {
        letters = {"-r"};
        if (!eight)
            letters.push_back("-8-");
        if (options.msbFirst)
            letters.push_back("-s-");
    } else if (name == "ascii") {
        letters = {"-b-", "-p-"};
        if (!eight)
            letters.push_back("-8-");
    } else if (name == "mathcad") {
        letters = {"-m"};
    }
    // The export kinds as their long options set them: on the settings of
    // -l, which they replace.
    if (exportKind != ExportKind::standard)
        letters = {"-l"};
    for (const char* letter : letters)
        applyOption(letter, plan.settings);
    // Comes after the letters, so that the kind chosen here is the one that stands whatever they
    // set.
    plan.settings.exportKind = exportKind;
    return std::string();
}

// At most one of the two flags is set by planKind; with neither, as for raw or csv, both input
// kinds are taken.
std::string refusedInput(const KindPlan& plan, InputKind input)
{
    if (plan.isfInputOnly && input == InputKind::wfm)
        return "a binary waveform file is not converted into one again";
    if (plan.wfmInputOnly && input == InputKind::isf)
        return "an ISF file is not converted into one again";
    return std::string();
}

std::string csvHeaderLine(const WaveformHeader& header)
{
    // In each lookup the first argument is a code table and the second the header's code in it,
    // though both go by the same name.
    return std::string("Time (") + symbolName(horzUnit, header.horzUnit) + ")," +
           symbolName(sourceWfm, header.sourceWfm) + " (" + symbolName(vertUnit, header.vertUnit) + ")\r\n";
}
