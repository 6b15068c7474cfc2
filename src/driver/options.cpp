// SPDX-License-Identifier: Apache-2.0
// The option pass and the usage text.
#include "driver/options.h"

#include <cstdio>
#include <cstring>

#include "driver/settings.h"

// Turns the dash arguments of a command line into conversion settings and run options, and prints
// the usage, help and version texts. The pass tries each such argument first against a table of
// long names and then as a single letter, whose effect is applied at once, so later letters act on
// what earlier ones left. Repeats are only marked during the scan and reported after it. When an
// export kind was chosen, the settings built from the letters are replaced at the end by a fixed
// set. A result of -1 lets the run go on; 0 or above is an exit status.
const char* const bannerLine = "VELTRANE Version 2.0 - waveform file converter";

void showUsage(std::FILE* out)
{
    static const char* const lines[] = {
        "\tusage: veltrane [flags] files\n",
        "\t\tFlags:\n",
        "\t\t\t-p\tinclude waveform preamble/header (default)\n",
        "\t\t\t-p-\texclude waveform preamble/header\n",
        "\t\t\t-d\tinclude waveform data (default)\n",
        "\t\t\t-d-\texclude waveform data\n",
        "\t\t\t-8\toutput 8 bit data (default)\n",
        "\t\t\t-8-\toutput 16 bit data\n",
        "\t\t\t-b\toutput binary data (default)\n",
        "\t\t\t-b-\toutput ascii data\n",
        "\t\t\t-s\tswap binary data bytes, Intel (default)\n",
        "\t\t\t-s-\tdon't swap binary data bytes\n",
        "\t\t\t-i\tshow file info\n",
        "\t\t\t-i-\tdon't show file info (default)\n",
        "\t\t\t-r\toutput raw data only\n",
        "\t\t\t-r-\tdon't output raw data (default)\n",
        "\t\t\t-l\toutput spreadsheet data only\n",
        "\t\t\t-l-\tdon't output spreadsheet data (default)\n",
        "\t\t\t-m\toutput mathcad data only\n",
        "\t\t\t-m-\tdon't output mathcad data (default)\n",
        "\t\t\t-w\toutput wfm file\n",
        "\t\t\t-w-\tdon't output wfm file(default)\n",
    };
    std::fprintf(out, "%s\n", bannerLine);
    for (const char* line : lines)
        std::fputs(line, out);
}

namespace {

// The long options: a name after "--", matched exactly. An output kind
// replaces the letters' output; only one kind may be chosen.
struct LongOption {
    const char* name;
    enum Action { help, version, outputKind, runFlag } action;
    ExportKind kind;
    const char* text;  // its line in the help
    // A pointer to member, so one action can set different fields of RunOptions. The pass
    // dereferences it without a null check, so every runFlag entry has to supply it.
    bool RunOptions::*flag = nullptr;  // the run option a runFlag sets
};

constexpr LongOption longOptions[] = {
    {"npy", LongOption::outputKind, ExportKind::npy, "write time and volts as a NumPy .npy file"},
    {"wav", LongOption::outputKind, ExportKind::wav, "write the samples as a WAV audio file"},
    {"sigrok", LongOption::outputKind, ExportKind::sigrok, "write a sigrok session file (.sr) for PulseView"},
    {"svg", LongOption::outputKind, ExportKind::svg, "draw the waveform as an SVG picture"},
    {"json", LongOption::outputKind, ExportKind::json, "describe the waveform as a JSON object"},
    {"info", LongOption::outputKind, ExportKind::info, "print NAME: SUMMARY on standard output; write no file"},
    {"verbose", LongOption::runFlag, ExportKind::standard, "say why a file failed: veltrane: NAME: REASON",
     &RunOptions::verbose},
    {"keep-going", LongOption::runFlag, ExportKind::standard, "after a failed file, go on with the next",
     &RunOptions::keepGoing},
    {"no-clobber", LongOption::runFlag, ExportKind::standard, "never replace an existing output file",
     &RunOptions::noClobber},
    {"help", LongOption::help, ExportKind::standard, "show this help and exit"},
    {"version", LongOption::version, ExportKind::standard, "show the version and exit"},
};

// Sizes the seen marks of the long options, so a new table entry gets its mark without another
// edit.
constexpr std::size_t longOptionCount = sizeof longOptions / sizeof longOptions[0];

// The long option that arg names, or null.
const LongOption* findLongOption(const char* arg)
{
    if (arg[0] != '-' || arg[1] != '-')
        return nullptr;
    // Only the whole name matches: "--npy=x" or "--NPY" yields null. The caller then tries the
    // argument as a letter, where the second '-' is no option letter, and the usage text follows.
    for (const LongOption& option : longOptions)
        if (std::strcmp(arg + 2, option.name) == 0)
            return &option;
    return nullptr;
}

void showHelp()
{
    showUsage(stdout);
    std::fputs("\t\tLong options:\n", stdout);
    // The lines come from the table that the parser searches, so a new entry appears in the help
    // by itself.
    for (const LongOption& option : longOptions)
        std::printf("\t\t\t--%s\t%s\n", option.name, option.text);
    std::fputs("\t\tWith an output kind, the letters other than -i and -~ have no effect.\n", stdout);
    std::fputs("\t\tWith --info, only -~ has an effect.\n", stdout);
}

// What the export kinds convert from: the settings that -l alone gives, so
// that every message and refusal is the spreadsheet form's.
void applyExportSettings(ConversionSettings& settings)
{
    // A reference to the caller's object: resetting it below wipes every field, so the values that
    // must survive are copied out first.
    ConversionSettings& s = settings;
    ExportKind kind = s.exportKind;
    int info = s.info;
    int debug = s.debug;
    s = ConversionSettings{};
    // Goes through the same code as the letter on the command line, so a change to -l changes the
    // export kinds too.
    applyOption("-l", s);
    s.exportKind = kind;
    s.info = kind == ExportKind::info ? 0 : info;  // --info prints its own summary
    s.debug = debug;
}

// The twelve letters, upper-cased; a letter's index is its seen mark.
constexpr char optionLetters[] = "8BDILMPRSWX~";

int optionIndex(const char* arg)
{
    char letter = arg[1];
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    // strchr also finds the terminating null, so a lone "-" would give index 12, one past the
    // twelve seen marks.
    if (letter == '\0')
        return -1;
    // For example, "-l" becomes 'L' and gives 4, the same index as "-L-".
    const char* found = std::strchr(optionLetters, letter);
    return found ? static_cast<int>(found - optionLetters) : -1;
}

}  // namespace

bool applyOption(const char* arg, ConversionSettings& settings)
{
    // An index of 0 or more proves that arg[1] is a character, so reading arg[2] below reaches the
    // terminator at worst.
    int index = optionIndex(arg);
    if (index < 0)
        return false;
    // The off form has '-' as its third character; anything else, or the end
    // of the argument, is the on form. Later characters are ignored.
    bool on = arg[2] != '-';
    ConversionSettings& s = settings;
    // Switches on the letter, not on its position, so the letters can be reordered freely. A
    // letter added to the string without a case here would be accepted and do nothing.
    switch (optionLetters[index]) {
    case '8':
        s.eight = on ? 1 : 0;
        s.vertDiv = on ? 1.0 : 256.0;
        break;
    case 'B':
        if (on) {
            s.bin = 1;
        } else {
            // Ascii output forces swap to 1, which undoes an earlier "-s-".
            s.swap = 1;
            s.bin = 0;
        }
        break;
    case 'D':
        s.wave = on ? 1 : 0;
        break;
    case 'I':
        s.info = on ? 1 : 0;
        break;
    case 'L':
        // Several fields change together, so order matters: "-p -l" ends with header 0, "-l -p"
        // with header 1. The off form clears spreadSheet alone and leaves raw and the others as
        // they stand.
        if (on) {
            s.raw = 1;
            s.mathCad = 0;
            s.header = 0;
            s.spreadSheet = 1;
            s.swap = 0;
        } else {
            s.spreadSheet = 0;
        }
        break;
    case 'M':
        if (on) {
            s.spreadSheet = 1;
            s.mathCad = 1;
            s.swap = 0;
            s.raw = 1;
        } else {
            // Clears spreadSheet as well, so "-l -m-" ends with no spreadsheet output.
            s.spreadSheet = 0;
            s.mathCad = 0;
        }
        break;
    case 'P':
        s.header = on ? 1 : 0;
        break;
    case 'R':
        if (on) {
            s.header = 0;
            s.raw = 1;
        } else {
            s.raw = 0;
        }
        break;
    // The off form depends on bin: after "-b-" swap stays 1, and only with binary output does it
    // become 0. "-b- -s-" and "-s- -b-" therefore both end with swap 1.
    case 'S':
        if (on)
            s.swap = 1;
        else
            s.swap = s.bin == 0 ? 1 : 0;
        break;
    case 'W':
        if (on) {
            s.header = 0;
            s.swap = 0;
            s.eight = 0;
            s.raw = 1;
            s.wfm = 1;
        } else {
            s.wfm = 0;
        }
        break;
    case 'X':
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
        break;
    case '~':
        s.debug = on ? 1 : 0;
        break;
    }
    return true;
}

int optionPass(int argc, const char* const* argv, ConversionSettings& settings, RunOptions& options)
{
    settings = ConversionSettings{};
    options = RunOptions{};
    bool seen[sizeof optionLetters - 1] = {};
    bool seenLong[longOptionCount] = {};
    bool seenKind = false;
    bool duplicate = false;

    // No arguments at all shows the usage but counts as success, unlike an unknown option, which
    // returns 1.
    if (argc <= 1) {
        showUsage();
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // File arguments are passed over here, so an option placed after a file name still applies
        // to that file.
        if (arg[0] != '-')
            continue;
        if (const LongOption* option = findLongOption(arg)) {
            switch (option->action) {
            case LongOption::help:
                showHelp();
                return 0;
            case LongOption::version:
                std::puts(bannerLine);
                return 0;
            case LongOption::outputKind:
                // Catches two different kinds, such as "--npy --wav", which the marks per option
                // below would not see as a repeat.
                if (seenKind)
                    duplicate = true;
                seenKind = true;
                settings.exportKind = option->kind;
                break;
            case LongOption::runFlag:
                options.*(option->flag) = true;
                break;
            }
            // findLongOption returns a pointer into the table, so the subtraction gives the
            // entry's index.
            std::size_t at = static_cast<std::size_t>(option - longOptions);
            if (seenLong[at])
                duplicate = true;
            seenLong[at] = true;
            continue;
        }
        int index = optionIndex(arg);
        if (index < 0) {
            showUsage();
            return 1;
        }
        // Both forms share one mark, so "-b -b-" is refused just as "-b -b" is.
        if (seen[index])
            duplicate = true;
        seen[index] = true;
        applyOption(arg, settings);
    }
    // Tested only after the whole line is read: a later "--help" still prints the help and returns
    // 0, and a later unknown option gives the usage text instead of this message.
    if (duplicate) {
        std::fputs("Error in Flags - Duplicate or Opposing Flags\n", stderr);
        return 1;
    }
    // Has to follow the loop, because letters may stand after the export kind and would otherwise
    // alter the fixed settings.
    if (exporting(settings))
        applyExportSettings(settings);
    return -1;
}
