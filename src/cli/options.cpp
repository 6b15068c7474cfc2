// SPDX-License-Identifier: Apache-2.0
// The option pass and the usage text, both driven by the table of options.
#include "cli/options.h"

#include <cstdio>
#include <cstring>

#include "cli/command_help.h"
#include "veltrane_version.h"

// Reads the command line into the conversion settings and run options, and prints the usage and
// help, all from one table. optionPass looks each option up by long name, then by letter, and
// either ends the pass there or applies the row. Letters act in command-line order, so a later one
// can override an earlier one. Repeats are reported after the walk, and an output kind then
// replaces what most letters set.
const char* const bannerLine = "VELTRANE Version " VELTRANE_VERSION_MAJOR_MINOR " - waveform file converter";

namespace {

using Effect = void (*)(ConversionSettings& s, bool on);

// name and flag are null in a letter's row, so its kind must be checked before either is used. The
// lambdas capture nothing, which lets them convert to a plain function pointer.
constexpr CommandOption letterOption(char letter, const char* onText, const char* offText, Effect apply)
{
    return {CommandOption::optionLetter, letter, nullptr, onText, offText, apply, ExportKind::standard, nullptr};
}

constexpr CommandOption kindOption(const char* name, ExportKind kind, const char* text)
{
    return {CommandOption::outputKind, '\0', name, text, nullptr, nullptr, kind, nullptr};
}

// flag points to a member of RunOptions, so the pass sets whichever run option the row names with
// one statement.
constexpr CommandOption flagOption(const char* name, bool RunOptions::*flag, const char* text)
{
    return {CommandOption::runFlag, '\0', name, text, nullptr, nullptr, ExportKind::standard, flag};
}

constexpr CommandOption endingOption(CommandOption::Kind kind, const char* name, const char* text)
{
    return {kind, '\0', name, text, nullptr, nullptr, ExportKind::standard, nullptr};
}

// The letters in the order of the usage text, each with its two lines and
// what its on and off form do to the settings; -x and -~ are not shown. The
// off forms of l, m, r, w and x change only their own setting. Then the long
// options in the order of the help; an output kind replaces the letters'
// output.
constexpr CommandOption optionTable[] = {
    letterOption('p', "include waveform preamble/header (default)", "exclude waveform preamble/header",
                 [](ConversionSettings& s, bool on) { s.header = on ? 1 : 0; }),
    letterOption('d', "include waveform data (default)", "exclude waveform data",
                 [](ConversionSettings& s, bool on) { s.wave = on ? 1 : 0; }),
    letterOption('8', "output 8 bit data (default)", "output 16 bit data",
                 [](ConversionSettings& s, bool on) {
                     s.eight = on ? 1 : 0;
                     s.vertDiv = on ? 1.0 : 256.0;
                 }),
    letterOption('b', "output binary data (default)", "output ascii data",
                 [](ConversionSettings& s, bool on) {
                     if (on) {
                         s.bin = 1;
                     } else {
                         // ASCII output turns swap on, which undoes an earlier -s-; after -b-, the
                         // row for s keeps it on. Either order ends with swap 1 and bin 0.
                         s.swap = 1;
                         s.bin = 0;
                     }
                 }),
    letterOption('s', "swap binary data bytes, Intel (default)", "don't swap binary data bytes",
                 [](ConversionSettings& s, bool on) {
                     if (on)
                         s.swap = 1;
                     else
                         s.swap = s.bin == 0 ? 1 : 0;  // ASCII samples keep it on
                 }),
    letterOption('i', "show file info", "don't show file info (default)",
                 [](ConversionSettings& s, bool on) { s.info = on ? 1 : 0; }),
    letterOption('r', "output raw data only", "don't output raw data (default)",
                 [](ConversionSettings& s, bool on) {
                     if (on) {
                         // A later letter still counts: -r -p ends with header 1, -p -r with
                         // header 0.
                         s.header = 0;
                         s.raw = 1;
                     } else {
                         s.raw = 0;
                     }
                 }),
    letterOption('l', "output spreadsheet data only", "don't output spreadsheet data (default)",
                 [](ConversionSettings& s, bool on) {
                     if (on) {
                         s.raw = 1;
                         // Clears what -m sets, so -m -l ends as plain spreadsheet output, while
                         // -l -m ends with both flags set.
                         s.mathCad = 0;
                         s.header = 0;
                         s.spreadSheet = 1;
                         s.swap = 0;
                     } else {
                         s.spreadSheet = 0;
                     }
                 }),
    letterOption('m', "output mathcad data only", "don't output mathcad data (default)",
                 [](ConversionSettings& s, bool on) {
                     if (on) {
                         s.spreadSheet = 1;
                         s.mathCad = 1;
                         s.swap = 0;
                         s.raw = 1;
                     } else {
                         // -m builds on spreadSheet, so its off form clears both flags; -l -m-
                         // ends without spreadsheet output.
                         s.spreadSheet = 0;
                         s.mathCad = 0;
                     }
                 }),
    letterOption('w', "output wfm file", "don't output wfm file(default)",
                 [](ConversionSettings& s, bool on) {
                     if (on) {
                         s.header = 0;
                         s.swap = 0;
                         s.eight = 0;
                         s.raw = 1;
                         s.wfm = 1;
                     } else {
                         s.wfm = 0;
                     }
                 }),
    letterOption('x', nullptr, nullptr,
                 [](ConversionSettings& s, bool on) {
                     if (on) {
                         s.swap = 0;
                         s.eight = 0;
                         s.raw = 1;
                         s.header = 0;
                         s.wfm = 1;
                         s.newWfm = 1;
                     } else {
                         s.wfm = 0;
                     }
                 }),
    letterOption('~', nullptr, nullptr, [](ConversionSettings& s, bool on) { s.debug = on ? 1 : 0; }),

    kindOption("npy", ExportKind::npy, "write time and volts as a NumPy .npy file"),
    kindOption("wav", ExportKind::wav, "write the samples as a WAV audio file"),
    kindOption("sigrok", ExportKind::sigrok, "write a sigrok session file (.sr) for PulseView"),
    kindOption("svg", ExportKind::svg, "draw the waveform as an SVG picture"),
    kindOption("json", ExportKind::json, "describe the waveform as a JSON object"),
    kindOption("mat", ExportKind::mat, "write time, volts, codes and the header as a MATLAB/Octave .mat file"),
    kindOption("info", ExportKind::info, "print NAME: SUMMARY on standard output; write no file"),
    flagOption("verbose", &RunOptions::verbose, "say why a file failed: veltrane: NAME: REASON"),
    flagOption("keep-going", &RunOptions::keepGoing, "after a failed file, go on with the next"),
    flagOption("no-clobber", &RunOptions::noClobber, "never replace an existing output file"),
    endingOption(CommandOption::help, "help", "show this help and exit"),
    endingOption(CommandOption::version, "version", "show the version and exit"),
};

// Sizes the seen array in optionPass, so a new row joins the check for repeats by itself.
constexpr std::size_t optionCount = sizeof optionTable / sizeof optionTable[0];

// The long option that arg names ("--" and the exact name), or null.
const CommandOption* findLongOption(const char* arg)
{
    // An empty argument stops at the first test, before its second character would be read.
    if (arg[0] != '-' || arg[1] != '-')
        return nullptr;
    // The kind is tested before strcmp because a letter's name is null. The whole rest must match:
    // --info is found, --inf is not.
    for (const CommandOption& option : optionTable)
        if (option.kind != CommandOption::optionLetter && std::strcmp(arg + 2, option.name) == 0)
            return &option;
    return nullptr;
}

// The letter that arg's second character names in either case, or null.
const CommandOption* findLetter(const char* arg)
{
    char letter = arg[1];
    if (letter >= 'A' && letter <= 'Z')
        letter = static_cast<char>(letter - 'A' + 'a');
    // A lone - names no letter, so optionPass answers it with the usage and status 1.
    if (letter == '\0')
        return nullptr;
    for (const CommandOption& option : optionTable)
        if (option.kind == CommandOption::optionLetter && option.letter == letter)
            return &option;
    return nullptr;
}

// The commands first, then the usage and the long options.
void showHelp()
{
    std::fputs((commandLines() + "\n").c_str(), stdout);
    showUsage(stdout);
    std::fputs("\t\tLong options:\n", stdout);
    for (const CommandOption& option : optionTable)
        if (option.kind != CommandOption::optionLetter)
            std::printf("\t\t\t--%s\t%s\n", option.name, option.onText);
    std::fputs("\t\tWith an output kind, the letters other than -i and -~ have no effect.\n", stdout);
    std::fputs("\t\tWith --info, only -~ has an effect.\n", stdout);
    std::fputs("\tsee also: veltrane convert, veltrane info (veltrane help)\n", stdout);
}

// What the export kinds convert from: the settings that -l alone gives, so
// that every message and refusal is the spreadsheet form's.
void applyExportSettings(ConversionSettings& s)
{
    // These three outlive the reset below. With --npy -8- -i, eight returns to its default while
    // info stays 1.
    ExportKind kind = s.exportKind;
    int info = s.info;
    int debug = s.debug;
    s = ConversionSettings{};
    // With no third character this is the on form: raw and spreadSheet become 1, header, swap and
    // mathCad 0.
    applyOption("-l", s);
    s.exportKind = kind;
    s.info = kind == ExportKind::info ? 0 : info;  // --info prints its own summary
    s.debug = debug;
}

}  // namespace

// The view points into the static table, so it stays valid for the whole run and owns nothing.
CommandOptionTable commandOptions()
{
    return {optionTable, optionCount};
}

void showUsage(std::FILE* out)
{
    std::fprintf(out, "%s\n", bannerLine);
    std::fputs("\tusage: veltrane [flags] files\n", out);
    std::fputs("\t\tFlags:\n", out);
    for (const CommandOption& option : optionTable) {
        if (option.kind != CommandOption::optionLetter)
            continue;
        // Each form is skipped on its own when its text is null, which hides -x and -~ although
        // the pass accepts them.
        if (option.onText)
            std::fprintf(out, "\t\t\t-%c\t%s\n", option.letter, option.onText);
        if (option.offText)
            std::fprintf(out, "\t\t\t-%c-\t%s\n", option.letter, option.offText);
    }
}

bool applyOption(const char* arg, ConversionSettings& settings)
{
    // A letter found means arg[1] is not the terminator, so arg[2] can be read below; for -p it is
    // the terminator itself.
    const CommandOption* option = findLetter(arg);
    if (!option)
        return false;
    // The off form has '-' as its third character; anything else, or the end
    // of the argument, is the on form. Later characters are ignored.
    option->apply(settings, arg[2] != '-');
    return true;
}

int optionPass(int argc, const char* const* argv, ConversionSettings& settings, RunOptions& options)
{
    settings = ConversionSettings{};
    options = RunOptions{};
    bool seen[optionCount] = {};  // each option may stand once, in either form
    bool seenKind = false;        // and one output kind
    bool duplicate = false;

    if (argc <= 1) {
        showUsage();
        std::fputs("veltrane convert and veltrane info: see 'veltrane help'\n", stderr);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Operands, an empty argument among them, are passed over, so options may stand before,
        // between or after the files.
        if (arg[0] != '-')
            continue;
        // Long names come first. An unknown one is then looked up as the letter '-', which no row
        // has, and ends in the usage.
        const CommandOption* option = findLongOption(arg);
        if (!option)
            option = findLetter(arg);
        if (!option) {
            showUsage();
            return 1;
        }
        switch (option->kind) {
        // Help and version end the pass where they stand: --help -q gives the help and status 0,
        // -q --help the usage and status 1.
        case CommandOption::help:
            showHelp();
            return 0;
        case CommandOption::version:
            std::puts(bannerLine);
            return 0;
        case CommandOption::outputKind:
            // Different kinds sit in different rows, so seen alone would miss --npy --wav.
            if (seenKind)
                duplicate = true;
            seenKind = true;
            settings.exportKind = option->exportKind;
            break;
        case CommandOption::runFlag:
            options.*(option->flag) = true;
            break;
        case CommandOption::optionLetter:
            applyOption(arg, settings);
            break;
        }
        // Both lookups return a pointer into optionTable, so the difference is the row's index. -p
        // and -p- share a row and count as a repeat.
        std::size_t at = static_cast<std::size_t>(option - optionTable);
        if (seen[at])
            duplicate = true;
        seen[at] = true;
    }
    // Checked only after the walk, so -p -p --help still shows the help, and an unknown letter
    // after a repeat gives the usage instead.
    if (duplicate) {
        std::fputs("Error in Flags - Duplicate or Opposing Flags\n", stderr);
        return 1;
    }
    // Done last, so the place of the output kind among the letters makes no difference.
    if (settings.exportKind != ExportKind::standard)
        applyExportSettings(settings);
    return -1;
}
