// SPDX-License-Identifier: Apache-2.0
// The help texts of the convert and info command lines and their overview.
// The kinds are listed from the kinds' table, so that every kind and its
// extension is shown as --to takes it.
#include "cli/command_help.h"

#include <cstring>

#include "cli/options.h"
#include "core/kind_plan.h"

namespace {

// What each kind's file holds, by the kind's name.
struct KindText {
    // Matched exactly, case included, against the name of a row from outputKindRows(); an entry
    // whose name matches no row is never shown.
    const char* name;
    // Printed after 18 columns of indent, name and extension, so at most 62 characters keep the
    // line within 80. The csv text, with 61, ends in column 79.
    const char* text;
};

// The order here has no effect on the help, which follows outputKindRows(). A kind added there
// needs its entry here to be described, but is listed even without one.
constexpr KindText kindTexts[] = {
    {"csv", "spreadsheet lines of time and volts, after a line naming them"},
    {"npy", "time and volts as a NumPy array"},
    {"wav", "the samples as WAV audio"},
    {"sr", "a sigrok session file for PulseView"},
    {"svg", "a picture of the waveform"},
    {"json", "the waveform described as a JSON object"},
    {"isf", "an ISF file (from a binary waveform file)"},
    {"wfm", "a binary waveform file (from an ISF file)"},
    {"raw", "the samples alone, as binary numbers"},
    {"ascii", "the samples alone, as decimal text"},
    {"mathcad", "the timing of the record, then the volts, for Mathcad"},
};

// The result points to a string literal, so it stays valid for the whole run and is not to be
// freed. name must not be null, since strcmp reads it.
const char* kindText(const char* name)
{
    // strcmp compares the characters; == would compare addresses, which may differ for equal names
    // held in two tables.
    for (const KindText& k : kindTexts)
        if (std::strcmp(k.name, name) == 0)
            return k.text;
    // No entry matched. The result must still be a non-null string, because convertHelpText
    // appends it to a std::string.
    return "";
}

// text padded with spaces to width columns (at least one space after it).
std::string padded(const std::string& text, std::size_t width)
{
    // Sizes are unsigned, so the comparison must come before the subtraction: a text longer than
    // width would otherwise wrap to a huge count. With width 9, "csv" gets 6 spaces and "mathcad"
    // 2, while a text of 9 or more characters gets one and pushes the rest of its line to the
    // right.
    return text + std::string(text.size() < width ? width - text.size() : 1, ' ');
}

}  // namespace

// Built anew on each call in three parts: fixed usage and options, one line per kind, then
// examples and exit status. Both parseConvert, on --help, and runHelp print it.
std::string convertHelpText()
{
    // The options, values and limits are written out by hand and must be changed together with
    // convertRules, mostJobs (1024) and mergedKind in command_line.cpp.
    std::string text =
        "Usage: veltrane convert [OPTIONS] PATH...\n"
        "Convert waveform files (.wfm, .wf1, .isf) into files of another kind.\n"
        "Each output is named as its input without the last extension, plus the\n"
        "kind's, and goes beside the input unless -o says otherwise. An existing\n"
        "output is kept (the input is skipped) unless -f is given. A PATH of '-'\n"
        "is the standard input; it needs -o.\n"
        "\n"
        "Options:\n"
        "  -t, --to KIND          the kind of the outputs (below); without it, the\n"
        "                         extension of a single -o FILE gives the kind\n"
        "  -o, --output PATH      a folder (one that exists, or any PATH ending in\n"
        "                         '/', created) receives the outputs; otherwise\n"
        "                         PATH is the output of a single input file, and\n"
        "                         '-' the standard output\n"
        "  -r, --recursive        walk folder arguments (.wfm .wf1 .isf in any case)\n"
        "  -f, --force            replace existing outputs\n"
        "  -j, --jobs N           files converted at once, 1 to 1024 (default: the\n"
        "                         number of processors)\n"
        "  -v, --verbose          say \"IN -> OUT\" for each converted file\n"
        "  -q, --quiet            print failures only; no count line\n"
        "      --bits 8|16        bits of a sample (isf, raw, ascii; default 16)\n"
        "      --byte-order lsb|msb\n"
        "                         byte order of 16-bit binary samples (isf, raw;\n"
        "                         default lsb)\n"
        "      --encoding binary|ascii\n"
        "                         the samples of an ISF file (isf; default binary)\n"
        "      --no-header        no line naming the columns (csv)\n"
        "      --merge            one file holding every input as a channel, in\n"
        "                         the order given (csv, npy, wav, sr, svg, json,\n"
        "                         mat); needs -o FILE or -o -\n"
        "  -h, --help             show this help and exit\n"
        "\n"
        "Kinds:\n";
    // Two spaces, 9 columns of name and 7 of dot and extension start the description in column 19,
    // as long as the name has at most 8 characters and the extension at most 5.
    for (const OutputKindRow& kind : outputKindRows())
        text += "  " + padded(kind.name, 9) + padded(std::string(".") + kind.extension, 7) + kindText(kind.name) +
                "\n";
    // The leading line break leaves a blank line after the last kind. The statuses repeat what
    // parseConvert and runConvert return, so they change together.
    text +=
        "\n"
        "Examples:\n"
        "  veltrane convert -t csv run1.wfm\n"
        "      writes run1.csv beside run1.wfm\n"
        "  veltrane convert -r -t npy -o out/ captures/\n"
        "      converts every capture in the tree captures/ into the same tree\n"
        "      under out/\n"
        "\n"
        "Exit status: 0 when every input was converted or skipped, 1 when any\n"
        "failed, 2 for a usage error.\n";
    return text;
}

// Nothing here is derived from infoRules, so an option added to that table must be described here
// by hand.
std::string infoHelpText()
{
    // Adjacent literals join into one string, so each line needs its own \n; without it two lines
    // of help would run together.
    return "Usage: veltrane info [OPTIONS] PATH...\n"
           "Describe waveform files (.wfm, .wf1, .isf), one block per file: the\n"
           "kind, source, number of points, seconds per point and sample rate, the\n"
           "time the record spans, its first and last sample's time, the trigger,\n"
           "V/div and s/div, coupling, acquisition mode and, for a binary file,\n"
           "whether its checksum matches. A PATH of '-' is the standard input.\n"
           "\n"
           "Options:\n"
           "      --json             one JSON object per line (JSON Lines)\n"
           "  -r, --recursive        walk folder arguments (.wfm .wf1 .isf in any case)\n"
           "  -h, --help             show this help and exit\n"
           "\n"
           "Examples:\n"
           "  veltrane info run1.wfm\n"
           "  veltrane info -r --json captures/ > captures.jsonl\n"
           "\n"
           "Exit status: 0 when every input was described, 1 when any failed, 2 for\n"
           "a usage error.\n";
}

// runHelp prints this when no topic is given, and for the topics help, -h and --help.
std::string commandsHelpText()
{
    return std::string(bannerLine) +
           "\n"
           "Usage:\n"
           "  veltrane convert [OPTIONS] PATH...\n"
           "      converts waveform files, or folders of them, into another kind\n"
           "  veltrane info [OPTIONS] PATH...\n"
           "      describes waveform files, for a person or as JSON Lines\n"
           "  veltrane help [convert|info]\n"
           "      shows this overview, or the help of one command\n"
           "  veltrane [flags] files\n"
           "      the classic command line, as it always was (veltrane --help)\n"
           "\n"
           "'veltrane help convert' and 'veltrane help info' (the same as\n"
           "'veltrane convert --help' and 'veltrane info --help') give each\n"
           "command's options and examples.\n";
}
