// SPDX-License-Identifier: Apache-2.0
// The option passes of `veltrane convert` and `veltrane info`, and
// `veltrane help`: what each line asks for, each usage error's text, and
// which help answers.
#include "support/arguments.h"
#include "support/export_kinds.h"
#include "support/harness.h"

#include <string>
#include <vector>

#include "cli/command_help.h"
#include "cli/commands.h"

namespace {

// What one pass over a command line gives back: its status and the whole text it sent to each
// standard stream. The tests below expect -1 for a line taken in full, 0 for one that help
// answered and 2 for a usage error.
struct PassResult {
    int status;
    std::string out;
    std::string err;
};

// Runs one option pass with both standard streams captured. Request is deduced from the pass, so
// parseConvert and parseInfo share this function, and the caller keeps the filled request for its
// own checks.
template <typename Request>
PassResult runPass(int (*pass)(const std::vector<std::string>&, Request&), const std::vector<std::string>& args,
                   Request& request)
{
    // Both captures start before the pass, since text printed earlier would reach the real streams
    // and be lost to the checks.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = pass(args, request);
    std::string out = testing::internal::GetCapturedStdout();
    // Fetching the text also ends the capture. GoogleTest allows one capture per stream at a time,
    // so both streams must be fetched here before runPass can be called again.
    return {status, out, testing::internal::GetCapturedStderr()};
}

// A request as one short text: the kind, then only what differs from the
// defaults, then the paths ("csv -o=out/ -r -j=4 [a b]").
std::string described(const ConvertRequest& r)
{
    // A null kind is written as "none", so a pass that leaves the kind unset fails the comparison
    // instead of crashing it.
    std::string text = r.kind ? r.kind->name : "none";
    const FormOptions defaults;
    // Compared with a default-constructed FormOptions, not with a number: "--bits 8 --bits 16"
    // ends at the default again, and its expected text is "raw msb" with no bits in it.
    if (r.form.bits != defaults.bits)
        text += " bits=" + std::to_string(r.form.bits);
    if (r.form.msbFirst)
        text += " msb";
    if (r.form.asciiSamples)
        text += " ascii";
    if (!r.form.headerLine)
        text += " no-header";
    // A tab is spelled out to stay readable in a failure. A comma given with --delimiter is
    // expected to show as "delimiter=,", so the default held in the request is not a comma but a
    // value that marks the option as not given.
    if (r.form.delimiter != defaults.delimiter)
        text += r.form.delimiter == '\t' ? std::string(" delimiter=tab") : std::string(" delimiter=") + r.form.delimiter;
    if (r.form.decimalComma)
        text += " decimal-comma";
    // The flag and the path are checked against each other. If a pass cleared haveOutput but kept
    // an old path, the text would gain "output without -o: stale" and the case would fail.
    if (r.haveOutput)
        text += " -o=" + r.output;
    else if (!r.output.empty())
        text += " output without -o: " + r.output;
    if (r.recursive)
        text += " -r";
    if (r.force)
        text += " -f";
    if (r.verbose)
        text += " -v";
    if (r.quiet)
        text += " -q";
    // Zero stands for no -j on the line. It cannot be mistaken for a given value, because -j0 is
    // refused as a usage error.
    if (r.jobs != 0)
        text += " -j=" + std::to_string(r.jobs);
    // The brackets are always written, so an empty list of paths shows as "[]" and the operands
    // stay apart from the options before them.
    return text + " [" + joined(r.paths) + "]";
}

// The same kind of short text for an info request. The output form comes first and is always
// named, as "json" or "text"; --table and -r follow only when set.
std::string described(const InfoRequest& r)
{
    std::string text = r.json ? "json" : "text";
    if (r.table)
        text += " --table";
    if (r.recursive)
        text += " -r";
    return text + " [" + joined(r.paths) + "]";
}

// A request left from an earlier line, which every pass starts over from.
ConvertRequest staleConvert()
{
    // The values set here differ from the defaults, so that one surviving the pass shows up in
    // described(). With jobs left at 3, for example, "-t csv run1.wfm" would read "csv ... -j=3
    // [...]" instead of "csv [run1.wfm]".
    ConvertRequest r;
    r.kind = outputKindNamed("svg");
    r.form.bits = 8;
    r.form.msbFirst = true;
    r.form.headerLine = false;
    r.form.delimiter = ';';
    r.form.decimalComma = true;
    // Flag and path are set together, as a line with -o would leave them; a pass has to clear
    // both, since described() reports either one alone.
    r.haveOutput = true;
    r.output = "stale";
    r.recursive = r.force = r.verbose = true;
    r.jobs = 3;
    // A pass that appended to this list without emptying it would put "stale.wfm" in front of the
    // expected operands.
    r.paths = {"stale.wfm"};
    return r;
}

// The info counterpart of staleConvert(). It sets json and table together, a pair parseInfo
// refuses on a line, so a pass that did not start over would fail even for the plain line "a".
InfoRequest staleInfo()
{
    InfoRequest r;
    r.json = r.table = r.recursive = true;
    r.paths = {"stale.wfm"};
    return r;
}

// A line that must be accepted, as the arguments after the command's name, and the request it must
// lead to.
struct RequestCase {
    std::vector<std::string> args;
    std::string request;  // as described() gives it
};

// A line that must be refused. Only the part that differs is kept here; the loops add the
// command's name in front and the "Try ..." line after it.
struct ErrorCase {
    std::vector<std::string> args;
    std::string problem;  // the first line after "veltrane COMMAND: "
};

}  // namespace

// Accepted convert lines, each checked through the text of described() so that one comparison
// covers the kind, the form options, the flags and the paths.
TEST(ConvertOptions, FillTheRequest)
{
    // Some rows pin rules that are easy to break. In "-rftnpy" r and f are flags and t takes the
    // rest, "npy", as its value. "0016" is read as decimal 16, not as octal 14. A repeated -j or
    // -o keeps the last value. An option that needs a value takes the next argument whatever it
    // looks like, so after "-o --" the path is "--" and "-t csv" is still read as an option.
    const RequestCase cases[] = {
        // The kind, every way it is written.
        {{"-t", "csv", "run1.wfm"}, "csv [run1.wfm]"},
        {{"-tcsv", "run1.wfm"}, "csv [run1.wfm]"},
        {{"--to", "csv", "run1.wfm"}, "csv [run1.wfm]"},
        {{"--to=csv", "run1.wfm"}, "csv [run1.wfm]"},
        {{"run1.wfm", "-t", "npy", "run2.wfm"}, "npy [run1.wfm run2.wfm]"},
        {{"-t", "csv", "-t", "csv", "a"}, "csv [a]"},
        {{"-t", "sr", "a"}, "sr [a]"},
        {{"-t", "mathcad", "a"}, "mathcad [a]"},
        {{"-t", "CSV", "a"}, "csv [a]"},
        {{"--to=Npy", "a"}, "npy [a]"},
        {{"-tMathCad", "a"}, "mathcad [a]"},
        // Or the extension of a single -o FILE, in any case; --to wins over it.
        {{"-o", "out.npy", "a.wfm"}, "npy -o=out.npy [a.wfm]"},
        {{"--output=sub/OUT.CSV", "a.wfm"}, "csv -o=sub/OUT.CSV [a.wfm]"},
        {{"-o", "x.asc", "a"}, "ascii -o=x.asc [a]"},
        {{"-o", "x.dat", "a"}, "mathcad -o=x.dat [a]"},
        {{"-t", "svg", "-o", "picture.csv", "a"}, "svg -o=picture.csv [a]"},
        {{"-o", "x.xls", "-o", "y.wav", "a"}, "wav -o=y.wav [a]"},
        {{"-t", "csv", "-o", "out/", "a", "b"}, "csv -o=out/ [a b]"},
        {{"-t", "csv", "-o", ".", "a"}, "csv -o=. [a]"},
        {{"-t", "csv", "-o", "-", "a"}, "csv -o=- [a]"},
        {{"-t", "csv", "-o-", "-"}, "csv -o=- [-]"},
        {{"-t", "csv", "-", "-o", "out.csv"}, "csv -o=out.csv [-]"},
        // Flags, alone and in clusters; a value ends a cluster.
        {{"-rf", "-t", "npy", "a"}, "npy -r -f [a]"},
        {{"--recursive", "--force", "--verbose", "-tcsv", "a"}, "csv -r -f -v [a]"},
        {{"-q", "--quiet", "-t", "csv", "a"}, "csv -q [a]"},
        {{"-rft", "npy", "a"}, "npy -r -f [a]"},
        {{"-rftnpy", "a"}, "npy -r -f [a]"},
        {{"-vj4", "-t", "csv", "a"}, "csv -v -j=4 [a]"},
        {{"-j", "1", "-t", "csv", "a"}, "csv -j=1 [a]"},
        {{"--jobs=1024", "-t", "csv", "a"}, "csv -j=1024 [a]"},
        {{"--jobs", "0016", "-t", "csv", "a"}, "csv -j=16 [a]"},
        {{"-j", "8", "-j", "2", "-t", "csv", "a"}, "csv -j=2 [a]"},
        // The form options where they apply, at their defaults too.
        {{"-t", "isf", "--bits", "8", "a"}, "isf bits=8 [a]"},
        {{"-t", "isf", "--byte-order", "msb", "a"}, "isf msb [a]"},
        {{"-t", "isf", "--encoding=ascii", "a"}, "isf ascii [a]"},
        {{"-t", "isf", "--bits=16", "--byte-order", "lsb", "--encoding", "binary", "a"}, "isf [a]"},
        {{"-t", "isf", "--bits", "8", "--byte-order", "lsb", "a"}, "isf bits=8 [a]"},
        {{"-t", "isf", "--encoding", "ascii", "--byte-order", "lsb", "a"}, "isf ascii [a]"},
        {{"-t", "raw", "--bits", "8", "a"}, "raw bits=8 [a]"},
        {{"-t", "raw", "--byte-order", "msb", "a"}, "raw msb [a]"},
        {{"-t", "raw", "--bits", "8", "--bits", "16", "--byte-order", "msb", "a"}, "raw msb [a]"},
        {{"-t", "ascii", "--bits", "8", "a"}, "ascii bits=8 [a]"},
        {{"-t", "csv", "--no-header", "a"}, "csv no-header [a]"},
        {{"-o", "x.csv", "--no-header", "a"}, "csv no-header -o=x.csv [a]"},
        {{"-t", "csv", "--delimiter", ";", "a"}, "csv delimiter=; [a]"},
        {{"-t", "csv", "--delimiter=,", "a"}, "csv delimiter=, [a]"},
        {{"-t", "csv", "--delimiter", "tab", "a"}, "csv delimiter=tab [a]"},
        {{"-t", "csv", "--delimiter", "\t", "a"}, "csv delimiter=tab [a]"},
        {{"-t", "csv", "--delimiter", ";", "--delimiter", "tab", "a"}, "csv delimiter=tab [a]"},
        {{"-o", "x.csv", "--decimal-comma", "a"}, "csv decimal-comma -o=x.csv [a]"},
        {{"--decimal-comma", "-t", "csv", "--delimiter=tab", "a"}, "csv delimiter=tab decimal-comma [a]"},
        // Operands: "-" and anything after "--".
        {{"-t", "csv", "-o", "out/", "--", "-r", "--to", "-"}, "csv -o=out/ [-r --to -]"},
        {{"-o", "--", "-t", "csv", "a"}, "csv -o=-- [a]"},
        {{"-o", "-r", "-t", "csv", "a"}, "csv -o=-r [a]"},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(joined(c.args));
        // Made anew for each case, so that each pass has leftovers to clear and no case depends on
        // the one before it.
        ConvertRequest request = staleConvert();
        PassResult result = runPass(parseConvert, c.args, request);
        // The pass returns -1 when the command is to go on with the request; 0 and 2 are exit
        // statuses of lines that end here. An accepted line prints nothing on either stream.
        EXPECT_EQ(-1, result.status);
        EXPECT_EQ("", result.err);
        EXPECT_EQ("", result.out);
        EXPECT_EQ(c.request, described(request));
    }
}

// Refused convert lines with the exact wording of each problem. Several rows have more than one
// fault, which fixes the order in which the checks are made.
TEST(ConvertOptions, UsageErrorsNameTheProblem)
{
    // The kinds in the order the messages list them. The h5 entry comes from a helper because that
    // kind is not in every build, and the expected text has to follow the build under test.
    const std::string kinds = "csv, npy, wav, sr, svg, json, mat, " + h5Listed(", ") + "isf, wfm, raw, ascii, mathcad or pwl";
    // Problems met while reading the arguments come first, from left to right: with "-t csv -t npy
    // --bits 12" the second kind is reported and the bad bits are not. Checks on the whole line
    // come after that, and missing input precedes a missing kind, as the empty line shows. An -o
    // that names no single file ("-", ".", or a path ending in a slash) gets the message without a
    // path, while "x.xls" is quoted because its extension was looked at and not known.
    const ErrorCase cases[] = {
        {{"-x", "a"}, "unknown option '-x'"},
        {{"--csv", "a"}, "unknown option '--csv'; did you mean '-t csv'?"},
        {{"--csv=1", "a"}, "unknown option '--csv'; did you mean '-t csv'?"},
        {{"--CSV", "a"}, "unknown option '--CSV'; did you mean '-t csv'?"},
        {{"--Sr", "-t", "csv", "a"}, "unknown option '--Sr'; did you mean '-t sr'?"},
        {{"--xls", "a"}, "unknown option '--xls'"},
        {{"--To=csv", "a"}, "unknown option '--To'"},
        {{"--t", "csv", "a"}, "unknown option '--t'"},
        {{"--recursiv", "-t", "csv", "a"}, "unknown option '--recursiv'"},
        {{"-rx", "-t", "csv", "a"}, "unknown option '-x'"},
        {{"-r-", "-t", "csv", "a"}, "unknown option '-r-'"},
        {{"---to", "csv", "a"}, "unknown option '---to'"},
        {{"-x", "--bogus"}, "unknown option '-x'"},
        {{"-t"}, "option '-t' needs a value"},
        {{"a", "--to"}, "option '--to' needs a value"},
        {{"-t", "csv", "a", "-j"}, "option '-j' needs a value"},
        {{"-t", "isf", "a", "--bits"}, "option '--bits' needs a value"},
        {{"-t", "csv", "-o"}, "option '-o' needs a value"},
        {{"--force=yes", "-t", "csv", "a"}, "option '--force' takes no value"},
        {{"-t", "csv", "--no-header=", "a"}, "option '--no-header' takes no value"},
        {{"--to", "xls", "a"}, "'--to' takes " + kinds + ", not 'xls'"},
        {{"-txls", "a"}, "'-t' takes " + kinds + ", not 'xls'"},
        {{"--to=CSVX", "a"}, "'--to' takes " + kinds + ", not 'CSVX'"},
        {{"--to=", "a"}, "'--to' takes " + kinds + ", not ''"},
        {{"-t", "isf", "--bits", "12", "a"}, "'--bits' takes 8 or 16, not '12'"},
        {{"-t", "isf", "--bits=08", "a"}, "'--bits' takes 8 or 16, not '08'"},
        {{"-t", "isf", "--byte-order", "MSB", "a"}, "'--byte-order' takes lsb or msb, not 'MSB'"},
        {{"-t", "isf", "--encoding", "text", "a"}, "'--encoding' takes binary or ascii, not 'text'"},
        {{"-j0", "-t", "csv", "a"}, "'-j' takes a whole number from 1 to 1024, not '0'"},
        {{"--jobs", "1025", "-t", "csv", "a"}, "'--jobs' takes a whole number from 1 to 1024, not '1025'"},
        {{"--jobs=99999999999999999999", "a"},
         "'--jobs' takes a whole number from 1 to 1024, not '99999999999999999999'"},
        {{"-j", "-1", "a"}, "'-j' takes a whole number from 1 to 1024, not '-1'"},
        {{"-j", "4x", "a"}, "'-j' takes a whole number from 1 to 1024, not '4x'"},
        {{"--jobs=", "a"}, "'--jobs' takes a whole number from 1 to 1024, not ''"},
        {{"-t", "csv", "-o", "", "a"}, "'-o' takes a file or a folder, not ''"},
        {{"-t", "csv", "-t", "npy", "a"}, "two output kinds: 'csv' and 'npy'; give --to once"},
        // The first problem is the one named.
        {{"-t", "xls", "-x"}, "'-t' takes " + kinds + ", not 'xls'"},
        {{"-t", "csv", "-t", "npy", "--bits", "12", "a"}, "two output kinds: 'csv' and 'npy'; give --to once"},
        // The whole line.
        {{}, "no input: give a file or a folder"},
        {{"-t", "csv"}, "no input: give a file or a folder"},
        {{"-t", "csv", "--"}, "no input: give a file or a folder"},
        {{"-t", "csv", "-v", "-q", "a"}, "'--verbose' and '--quiet' exclude each other"},
        {{"--quiet", "-t", "csv", "--verbose", "a"}, "'--verbose' and '--quiet' exclude each other"},
        {{"a.wfm"}, "no output kind: give --to KIND"},
        {{"-o", "-", "a.wfm"}, "no output kind: give --to KIND"},
        {{"-o", "out.csv/", "a.wfm"}, "no output kind: give --to KIND"},
        {{"-o", ".", "a.wfm"}, "no output kind: give --to KIND"},
        {{"-o", "x.xls", "a"}, "no output kind for 'x.xls': give --to KIND"},
        {{"-o", "run1", "a"}, "no output kind for 'run1': give --to KIND"},
        {{"-o", "sub.csv/x", "a"}, "no output kind for 'sub.csv/x': give --to KIND"},
        {{"-t", "csv", "-"}, "standard input ('-') needs -o"},
        {{"-t", "csv", "a", "-", "b"}, "standard input ('-') needs -o"},
        // A form option where it does not apply, even at its default.
        {{"-t", "wfm", "--byte-order", "lsb", "a"}, "'--byte-order' does not apply to wfm"},
        {{"-t", "csv", "--encoding", "binary", "a"}, "'--encoding' does not apply to csv"},
        {{"-t", "csv", "--bits", "16", "a"}, "'--bits' does not apply to csv"},
        {{"-t", "ascii", "--byte-order", "msb", "a"}, "'--byte-order' does not apply to ascii"},
        {{"-t", "raw", "--encoding", "ascii", "a"}, "'--encoding' does not apply to raw"},
        {{"-t", "npy", "--no-header", "a"}, "'--no-header' does not apply to npy"},
        {{"-t", "isf", "--no-header", "a"}, "'--no-header' does not apply to isf"},
        {{"-t", "mathcad", "--bits", "8", "a"}, "'--bits' does not apply to mathcad"},
        {{"-o", "x.raw", "--no-header", "a"}, "'--no-header' does not apply to raw"},
        // And combinations that have no meaning.
        {{"-t", "isf", "--bits", "8", "--byte-order", "msb", "a"},
         "'--byte-order msb': 8-bit samples have no byte order"},
        {{"-t", "raw", "--byte-order=msb", "--bits=8", "a"}, "'--byte-order msb': 8-bit samples have no byte order"},
        {{"-t", "isf", "--encoding", "ascii", "--byte-order", "msb", "a"},
         "'--byte-order msb': ASCII samples have no byte order"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(joined(c.args));
        // A default request is enough here, because what a refused line leaves in it is not
        // checked.
        ConvertRequest request;
        PassResult result = runPass(parseConvert, c.args, request);
        EXPECT_EQ(2, result.status);
        EXPECT_EQ("", result.out);
        // The whole of standard error is compared, so a second message for the same line would
        // fail the case too: one problem, then the pointer to the command's help.
        EXPECT_EQ("veltrane convert: " + c.problem + "\nTry 'veltrane convert --help'.\n", result.err);
    }
}

// Accepted info lines. Unlike convert, info takes "-" for standard input without any further
// option, and a repeated --json is harmless.
TEST(InfoOptions, FillTheRequest)
{
    const RequestCase cases[] = {
        {{"a"}, "text [a]"},
        {{"--json", "a", "b"}, "json [a b]"},
        {{"a", "-r", "--json", "--json"}, "json -r [a]"},
        {{"--recursive", "-"}, "text -r [-]"},
        {{"--", "--json", "-r"}, "text [--json -r]"},
        {{"a", "--table", "-r"}, "text --table -r [a]"},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(joined(c.args));
        // Starts from a request with everything switched on, so "text [a]" can only come out if
        // the pass switched json, table and recursive off again.
        InfoRequest request = staleInfo();
        PassResult result = runPass(parseInfo, c.args, request);
        EXPECT_EQ(-1, result.status);
        EXPECT_EQ("", result.err);
        EXPECT_EQ("", result.out);
        EXPECT_EQ(c.request, described(request));
    }
}

// Refused info lines. An option named after an output kind draws a hint towards convert, as
// "--npy" does, but "--Json" draws none although convert matches kinds in any case: json is an
// option of info itself.
TEST(InfoOptions, UsageErrorsNameTheProblem)
{
    // In the cluster "-rq" the r is accepted and only the q is named. The last row has no input
    // either, which shows that the clash of --json and --table is reported before the missing
    // input.
    const ErrorCase cases[] = {
        {{"--jsonl", "a"}, "unknown option '--jsonl'"},
        {{"--npy", "a"}, "unknown option '--npy'; did you mean 'veltrane convert -t npy'?"},
        {{"--Json", "a"}, "unknown option '--Json'"},
        {{"-j", "a"}, "unknown option '-j'"},
        {{"-t", "csv", "a"}, "unknown option '-t'"},
        {{"-rq", "a"}, "unknown option '-q'"},
        {{"--json=1", "a"}, "option '--json' takes no value"},
        {{}, "no input: give a file or a folder"},
        {{"--json", "-r"}, "no input: give a file or a folder"},
        {{"--table", "a", "--json"}, "'--json' and '--table' exclude each other"},
        {{"--json", "--table"}, "'--json' and '--table' exclude each other"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(joined(c.args));
        InfoRequest request;
        PassResult result = runPass(parseInfo, c.args, request);
        EXPECT_EQ(2, result.status);
        EXPECT_EQ("", result.out);
        // The same two-line form as for convert, but with info named in both lines.
        EXPECT_EQ("veltrane info: " + c.problem + "\nTry 'veltrane info --help'.\n", result.err);
    }
}

// --help answers wherever it stands among the options, unless a problem
// comes before it.
TEST(CommandHelp, AnswersInItsTurn)
{
    // One row serves both commands, so its arguments must mean the same to each of them; "-rh"
    // works because both have -r.
    struct Case {
        std::vector<std::string> args;
        int status;
        bool help;  // the command's help on standard output, else nothing
    };
    // Reading stops at the first thing that settles the line. "--help -x --bogus" is answered with
    // status 0 before the unknown options are seen, while "-x --help" ends at -x with status 2.
    // "--help=1" is an error because the option takes no value.
    const Case cases[] = {
        {{"--help"}, 0, true},
        {{"-h"}, 0, true},
        {{"-rh"}, 0, true},
        {{"a.wfm", "--help"}, 0, true},
        {{"--help", "-x", "--bogus"}, 0, true},
        {{"--help=1"}, 2, false},
        {{"-x", "--help"}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        ConvertRequest convert;
        PassResult result = runPass(parseConvert, c.args, convert);
        EXPECT_EQ(c.status, result.status);
        // Help goes to standard output and must be exactly the command's own text; when a problem
        // came first, standard output stays empty.
        EXPECT_EQ(c.help ? convertHelpText() : "", result.out);
        // Holds in both directions: help leaves standard error empty, and a usage error must leave
        // some message there. The wording is covered by the usage error tests.
        EXPECT_EQ(c.help, result.err.empty());
        InfoRequest info;
        result = runPass(parseInfo, c.args, info);
        EXPECT_EQ(c.status, result.status);
        EXPECT_EQ(c.help ? infoHelpText() : "", result.out);
        EXPECT_EQ(c.help, result.err.empty());
    }
}

// The topics of "veltrane help", with both streams compared in full.
TEST(CommandHelp, TopicsOfVeltraneHelp)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    const std::string tryHelp = "Try 'veltrane help'.\n";
    // No topic and the topic "help" give the same list of commands. Topics are matched exactly, so
    // "Convert" is refused, and an empty argument counts as an unknown topic, not as a missing
    // one. With two topics the message names the second, even though both exist.
    const Case cases[] = {
        {{}, 0, commandsHelpText(), ""},
        {{"help"}, 0, commandsHelpText(), ""},
        {{"convert"}, 0, convertHelpText(), ""},
        {{"info"}, 0, infoHelpText(), ""},
        {{"x"}, 2, "", "veltrane help: no help on 'x'\n" + tryHelp},
        {{"Convert"}, 2, "", "veltrane help: no help on 'Convert'\n" + tryHelp},
        {{""}, 2, "", "veltrane help: no help on ''\n" + tryHelp},
        {{"convert", "info"}, 2, "", "veltrane help: one topic at a time, not 'info'\n" + tryHelp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        // Captured by hand, because runHelp fills no request and so does not fit runPass. Both
        // streams are fetched in every round, or the next capture could not start.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int status = runHelp(c.args);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.err, testing::internal::GetCapturedStderr());
        EXPECT_EQ(c.status, status);
        EXPECT_EQ(c.out, out);
    }
}

// The parts of the convert help made from the table of kinds read as they
// were written by hand: the form options with the kinds that take them,
// --merge with the kinds it writes, and the list of kinds.
TEST(CommandHelp, ConvertHelpListsTheKindsOfTheTable)
{
    // One unbroken piece of the help, from the first form option to the heading of the examples,
    // with its spacing and line breaks. The two h5 parts appear only in a build with that kind; in
    // the --merge entry it joins the list on the same line, and under "Kinds:" it adds a line
    // between mat and isf. A kind added to the table, or a change in how the list is wrapped,
    // needs the same change here.
    const std::string fromTable =
        "      --bits 8|16        bits of a sample (isf, raw, ascii; default 16)\n"
        "      --byte-order lsb|msb\n"
        "                         byte order of 16-bit binary samples (isf, raw;\n"
        "                         default lsb)\n"
        "      --encoding binary|ascii\n"
        "                         the samples of an ISF file (isf; default binary)\n"
        "      --no-header        no line naming the columns (csv)\n"
        "      --delimiter ;|,|tab\n"
        "                         the character between the columns (csv; default\n"
        "                         ',', or ';' with --decimal-comma)\n"
        "      --decimal-comma    numbers with a decimal comma, 0,5 for 0.5 (csv)\n"
        "      --merge            one file holding every input as a channel, in\n"
        "                         the order given (csv, npy, wav, sr, svg, json,\n"
        "                         mat" + std::string(h5Built ? ", h5" : "") + "); needs -o FILE or -o -\n"
        "  -h, --help             show this help and exit\n"
        "\n"
        "Kinds:\n"
        "  csv      .csv   spreadsheet lines of time and volts, after a line naming them\n"
        "  npy      .npy   time and volts as a NumPy array\n"
        "  wav      .wav   the samples as WAV audio\n"
        "  sr       .sr    a sigrok session file for PulseView\n"
        "  svg      .svg   a picture of the waveform\n"
        "  json     .json  the waveform described as a JSON object\n"
        "  mat      .mat   time, volts, codes and the header as a MATLAB/Octave file\n"
        + std::string(h5Built ? "  h5       .h5    time, volts, codes and the header as an HDF5 file\n" : "") +
        "  isf      .isf   an ISF file (from a binary waveform file)\n"
        "  wfm      .wfm   a binary waveform file (from an ISF file)\n"
        "  raw      .raw   the samples alone, as binary numbers\n"
        "  ascii    .asc   the samples alone, as decimal text\n"
        "  mathcad  .dat   the timing of the record, then the volts, for Mathcad\n"
        "  pwl      .pwl   time and volts as a piecewise-linear source for SPICE\n"
        "\n"
        "Examples:\n";
    // The line for --quiet is put in front of the expected piece, so the search also fixes where
    // the generated part begins: nothing may stand between that line and --bits. The text before
    // it and the examples after it are left free to change. A failure prints the whole help, since
    // a search that finds nothing cannot show where the texts part.
    const std::string help = convertHelpText();
    EXPECT_NE(std::string::npos, help.find("  -q, --quiet            print failures only; no count line\n" + fromTable))
        << help;
}
