// SPDX-License-Identifier: Apache-2.0
// The help texts of the convert and info command lines and their overview.
// The kinds are listed from the kinds' table, so that every kind and its
// extension is shown as --to takes it.
#include "cli/command_help.h"

#include "cli/options.h"
#include "core/kind_plan.h"

namespace {

// text padded with spaces to width columns (at least one space after it).
std::string padded(const std::string& text, std::size_t width)
{
    // A text that fills or passes width still gets one space, so it never runs into what follows
    // but pushes it to the right. With width 9, "csv" gets six spaces, while a name of nine
    // letters gets one and ends at column 10.
    return text + std::string(text.size() < width ? width - text.size() : 1, ' ');
}

// An option's lines of the help: its name padded to the column of the
// texts (a name too long for it on a line of its own), then the words of
// text in lines of at most 48 columns, each in that column.
std::string optionLines(const std::string& name, const std::string& text)
{
    // The hand-written option lines in the help texts below start their words at this same column,
    // so a change here means realigning those literals too.
    const std::size_t column = 25;
    const std::size_t width = 48;
    // The name includes its leading spaces. "      --exclude GLOB" has 20 characters and is padded
    // with five; "      --delimiter ;|,|tab" has exactly 25, which would leave no gap, so its text
    // starts on the next line.
    std::string lines = name.size() < column ? padded(name, column) : name + "\n" + std::string(column, ' ');
    // used counts the characters of text on the current line, without the indent, and at is where
    // the next word starts.
    std::size_t used = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t space = text.find(' ', at);
        std::string word = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
        // The last word has no space after it, so at jumps to the end and stops the loop;
        // otherwise it steps over the one space found.
        at = space == std::string::npos ? text.size() : space + 1;
        // The 1 is the space that would join the word to the line. After 40 characters a word of 7
        // still fits, making 48, while one of 8 starts a new line. The test of used keeps a first
        // word longer than 48 on its line, unsplit, instead of leaving an empty line before it.
        if (used != 0 && used + 1 + word.size() > width) {
            lines += "\n" + std::string(column, ' ');
            // Only a word that follows another on the same line gets a joining space; after a
            // break the indent already separates it.
            used = 0;
        } else if (used != 0) {
            lines += ' ';
            ++used;
        }
        lines += word;
        used += word.size();
    }
    return lines + "\n";
}

// The lines of the options that say what a walk leaves out, for convert
// and info alike.
std::string walkOptionLines()
{
    // optionLines decides the line breaks, not the way the literals are split in the source.
    // Literals next to each other join with nothing between them, so each piece but the last has
    // to end in its own space.
    return optionLines("      --hidden", "walk the names that begin with '.' too (left out otherwise)") +
           optionLines("      --exclude GLOB",
                       "leave out what the walk finds whose name matches GLOB, or, for a GLOB with '/', whose path "
                       "below the folder does (* and ? within a name, [...] a class; a folder with all below it); "
                       "repeatable");
}

}  // namespace

std::string convertHelpText()
{
    // The fixed parts are literals broken by hand, each line with its own newline. The parts that
    // name kinds are built from the kinds' table and wrapped by optionLines, since their length
    // changes with the table.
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
        "  -r, --recursive        walk folder arguments (.wfm .wf1 .isf in any case)\n";
    // Placed directly after --recursive, whose walk these options narrow or widen; the literal
    // before it must end in a newline for the first name to start a line.
    text += walkOptionLines();
    text +=
        "  -f, --force            replace existing outputs\n"
        "  -n, --dry-run          say what would be converted (\"IN -> OUT\") and\n"
        "                         skipped (\"OUT: exists; would skip\"), then the\n"
        "                         counts; read no samples, write nothing\n"
        "  -j, --jobs N           files converted at once, 1 to 1024 (default: the\n"
        "                         number of processors)\n"
        "  -v, --verbose          say \"IN -> OUT\" for each converted file\n"
        "  -q, --quiet            print failures only; no count line\n";
    // The form options, each with the kinds that take it.
    text += optionLines("      --bits 8|16",
                        "bits of a sample (" + kindNameList([](const OutputKindRow& k) { return k.bits; }, ", ", ", ") +
                            "; default 16)");
    // kindNameList takes a test on a table row, here the row's byteOrder flag, so a kind that
    // gains the flag shows up in this text without an edit. The name has 26 characters and
    // therefore stands on a line of its own.
    text += optionLines("      --byte-order lsb|msb",
                        "byte order of 16-bit binary samples (" +
                            kindNameList([](const OutputKindRow& k) { return k.byteOrder; }, ", ", ", ") +
                            "; default lsb)");
    text += optionLines("      --encoding binary|ascii",
                        "the samples of an ISF file (" +
                            kindNameList([](const OutputKindRow& k) { return k.encoding; }, ", ", ", ") +
                            "; default binary)");
    // The flag tested says that a kind has a line of column names, which is the line this option
    // leaves out.
    text += optionLines("      --no-header", "no line naming the columns (" +
                                                  kindNameList([](const OutputKindRow& k) { return k.headerLine; },
                                                               ", ", ", ") +
                                                  ")");
    // Kept in a variable because --delimiter and --decimal-comma apply to the same kinds, and both
    // texts list them.
    const std::string separatorKinds =
        kindNameList([](const OutputKindRow& k) { return k.separators; }, ", ", ", ");
    // The default changes with --decimal-comma because a comma inside a number such as 0,5 could
    // not be told from a comma between columns. This text states the rule by hand, so it has to
    // follow the defaults the conversion applies.
    text += optionLines("      --delimiter ;|,|tab", "the character between the columns (" + separatorKinds +
                                                       "; default ',', or ';' with --decimal-comma)");
    text += optionLines("      --decimal-comma",
                        "numbers with a decimal comma, 0,5 for 0.5 (" + separatorKinds + ")");
    // mergedKind is a named test instead of a lambda on one flag, but it picks the rows in the
    // same way.
    text += optionLines("      --merge", "one file holding every input as a channel, in the order given (" +
                                              kindNameList(mergedKind, ", ", ", ") + "); needs -o FILE or -o -");
    text +=
        "  -h, --help             show this help and exit\n"
        "\n"
        "Kinds:\n";
    // Two spaces, the name in 9 columns and the extension with its dot in 7 put the description at
    // column 18. For csv that is six spaces after the name and three after ".csv". A longer name
    // or extension shifts the rest of its own row only.
    for (const OutputKindRow& kind : outputKindRows())
        text += "  " + padded(kind.name, 9) + padded(std::string(".") + kind.extension, 7) + kind.text + "\n";
    // The #ifdef sits between literals of one expression, which works because the preprocessor
    // runs before neighbouring literals are joined. The day1.h5 example thus appears only in a
    // build with HDF5, and the text stays one string either way.
    text +=
        "\n"
        "Examples:\n"
        "  veltrane convert -t csv run1.wfm\n"
        "      writes run1.csv beside run1.wfm\n"
        "  veltrane convert -r -t npy -o out/ captures/\n"
        "      converts every capture in the tree captures/ into the same tree\n"
        "      under out/\n"
#ifdef VELTRANE_HAVE_HDF5
        "  veltrane convert -r -t h5 -o day1.h5 captures/\n"
        "      writes every capture in the tree into day1.h5, a group each\n"
#endif
        "\n"
        "Exit status: 0 when every input was converted or skipped, 1 when any\n"
        "failed, 2 for a usage error.\n";
    return text;
}

// Unlike the help of convert, this text names no output kinds, so apart from walkOptionLines it is
// fixed and wrapped by hand to the same column 25. The walk options again follow --recursive.
std::string infoHelpText()
{
    return std::string("Usage: veltrane info [OPTIONS] PATH...\n"
           "Describe waveform files (.wfm, .wf1, .isf), one block per file: the\n"
           "kind, source, number of points, seconds per point and sample rate, the\n"
           "time the record spans, its first and last sample's time, the trigger,\n"
           "V/div and s/div, coupling, acquisition mode and, for a binary file,\n"
           "whether its checksum matches. A PATH of '-' is the standard input.\n"
           "\n"
           "Options:\n"
           "      --json             one JSON object per line (JSON Lines)\n"
           "      --table            one aligned line per file under a line of\n"
           "                         headings: name, kind, points, sample rate,\n"
           "                         seconds, V/div, source; printed at the end, once\n"
           "                         every file is read\n"
           "      --measure          measure each record too: min, max, peak-to-peak,\n"
           "                         mean, rms, ac rms, the low and high levels,\n"
           "                         amplitude, overshoot, undershoot, the edges,\n"
           "                         rise and fall time, period, frequency, the\n"
           "                         widths and duty cycle (in --table: frequency,\n"
           "                         peak-to-peak and rise time)\n"
           "  -r, --recursive        walk folder arguments (.wfm .wf1 .isf in any case)\n") +
           walkOptionLines() +
           "  -h, --help             show this help and exit\n"
           "\n"
           "Examples:\n"
           "  veltrane info run1.wfm\n"
           "  veltrane info -r --json captures/ > captures.jsonl\n"
           "  veltrane info --table *.wfm\n"
           "  veltrane info --measure --table *.wfm\n"
           "\n"
           "Exit status: 0 when every input was described, 1 when any failed, 2 for\n"
           "a usage error.\n";
}

// A fragment and not a whole help text: it has no heading and ends in a newline, so that it can be
// set between other usage lines, as commandsHelpText does.
std::string commandLines()
{
    return "  veltrane convert [OPTIONS] PATH...\n"
           "      converts waveform files, or folders of them, into another kind\n"
           "  veltrane info [OPTIONS] PATH...\n"
           "      describes waveform files, for a person or as JSON Lines\n"
           "  veltrane help [convert|info]\n"
           "      shows this overview, or the help of one command\n";
}

std::string commandsHelpText()
{
    // Starting with a std::string makes each + that follows a string join. The literal after
    // commandLines() continues the list under "Usage:", so its two-space and six-space indents
    // have to match those of that fragment.
    return std::string(bannerLine) +
           "\n"
           "Usage:\n" +
           commandLines() +
           "  veltrane [flags] files\n"
           "      the classic command line, as it always was (veltrane --help)\n"
           "\n"
           "'veltrane help convert' and 'veltrane help info' (the same as\n"
           "'veltrane convert --help' and 'veltrane info --help') give each\n"
           "command's options and examples.\n";
}
