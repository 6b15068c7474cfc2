// SPDX-License-Identifier: Apache-2.0
// Outputs that are the file of one of the program's own standard streams:
// a symbolic link to /dev/stdout while standard output appends to a log, or
// goes into a pipe. Every kind, the classic forms and the exports alike, is
// written through standard output's descriptor: appended after what the log
// held and after the header dump that the run wrote before it, one input
// after the other, never emptied and never renamed over.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/arguments.h"
#include "support/export_kinds.h"
#include "support/harness.h"

namespace {

Bytes wfmOf(std::uint32_t points)
{
    WfmSpec spec;
    spec.header = exampleHeader(points);
    return buildWfm(spec, sineSamples(points, false));
}

Bytes isfOf(std::uint32_t points)
{
    return buildIsf(isfPreamble(points, true, false), sineSamples(points, false), true, false);
}

// Whole-text equality that reports the first difference, not the texts.
testing::AssertionResult sameText(const std::string& expected, const std::string& actual)
{
    auto diff = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    if (diff.first == expected.end() && diff.second == actual.end())
        return testing::AssertionSuccess();
    std::size_t at = static_cast<std::size_t>(diff.first - expected.begin());
    return testing::AssertionFailure() << "expected " << expected.size() << " bytes, got " << actual.size()
                                       << "; from byte " << at << " expected \""
                                       << asText(textBytes(expected.substr(at, 40))) << "\", got \""
                                       << asText(textBytes(actual.substr(at, 40))) << "\"";
}

struct KindCase {
    std::vector<std::string> options;
    const char* inputExtension;  // "wfm" or "isf"
    const char* outputExtension;
};

std::vector<KindCase> kindCases()
{
    std::vector<KindCase> cases = {
        {{}, "wfm", "isf"},      {{"-b-"}, "wfm", "asc"}, {{"-l"}, "wfm", "csv"}, {{"-m"}, "wfm", "dat"},
        {{"-r"}, "wfm", "wav"},  {{"-w"}, "isf", "wfm"},  {{"-l"}, "isf", "csv"}, {{"--svg"}, "wfm", "svg"},
        {{"--json"}, "isf", "json"},
    };
    for (const char* kind : builtExportKinds())
        cases.push_back({{kind}, "wfm", nullptr});
    for (KindCase& c : cases)
        if (c.outputExtension == nullptr)
            c.outputExtension = c.options[0] == "--sigrok" ? "sr" : c.options[0].c_str() + 2;
    return cases;
}

// The header dump on standard output and the output file of one input
// converted alone, in a folder of its own.
struct Reference {
    std::string dump;
    std::string output;
    std::string err;
};

Reference referenceOf(const std::vector<std::string>& args, const std::string& input, const Bytes& bytes,
                      const std::string& output)
{
    TempDir dir;
    writeFileBytes(dir.file(input), bytes);
    std::vector<std::string> line = args;
    line.push_back(input);
    RunResult run = runProgram(dir.path(), line);
    EXPECT_EQ(0, run.status) << run.err;
    return {run.out, readFileText(dir.file(output)), run.err};
}

// Runs the program by a shell that sends its standard output where the
// script says; the script names the program "$0" (replaced by the words
// that start it) and its arguments "$@".
RunResult runRedirected(const std::string& dir, std::string script, const std::vector<std::string>& args)
{
    const std::string name = "\"$0\"";
    const std::string program = targetCommandText(VELTRANE_BINARY);
    for (std::size_t at = script.find(name); at != std::string::npos; at = script.find(name, at + program.size()))
        script.replace(at, name.size(), program);
    std::vector<std::string> line = {"-c", script, "sh"};
    line.insert(line.end(), args.begin(), args.end());
    return runCommand(dir, "/bin/sh", line);
}

TEST(StandardStreamOutput, LinkToStandardOutputAppendsToTheLogOrFeedsThePipe)
{
    struct Route {
        const char* what;
        const char* script;  // standard output into "got"; the status into "status"
        const char* before;  // what "got" holds before the run
    };
    const Route routes[] = {
        {"appended to a log", "\"$0\" \"$@\" >>got; echo $? >status", "earlier lines\n"},
        {"through a pipe", "{ \"$0\" \"$@\"; echo $? >status; } | cat >got", ""},
    };
    for (const Route& route : routes) {
        for (const KindCase& c : kindCases()) {
            SCOPED_TRACE(std::string(route.what) + ", " + joined(c.options) + " " + c.inputExtension);
            std::vector<std::string> args = c.options;
            args.insert(args.begin(), "-~");
            const std::string a = std::string("a.") + c.inputExtension;
            const std::string b = std::string("b.") + c.inputExtension;
            const std::string aOut = std::string("a.") + c.outputExtension;
            const std::string bOut = std::string("b.") + c.outputExtension;
            const bool isf = std::string(c.inputExtension) == "isf";
            const Bytes aBytes = isf ? isfOf(300) : wfmOf(300);
            const Bytes bBytes = isf ? isfOf(700) : wfmOf(700);
            const Reference first = referenceOf(args, a, aBytes, aOut);
            const Reference second = referenceOf(args, b, bBytes, bOut);
            ASSERT_NE("", first.dump);
            ASSERT_NE("", first.output);

            TempDir dir;
            writeFileBytes(dir.file(a), aBytes);
            writeFileBytes(dir.file(b), bBytes);
            writeFileText(dir.file("got"), route.before);
            ASSERT_EQ(0, symlink("/dev/stdout", dir.file(aOut).c_str()));
            ASSERT_EQ(0, symlink("/dev/stdout", dir.file(bOut).c_str()));
            args.push_back(a);
            args.push_back(b);
            RunResult run = runRedirected(dir.path(), route.script, args);
            EXPECT_EQ(0, run.status);
            EXPECT_EQ("0\n", readFileText(dir.file("status")));
            EXPECT_EQ(first.err + second.err, run.err);
            EXPECT_TRUE(sameText(route.before + first.dump + first.output + second.dump + second.output,
                                 readFileText(dir.file("got"))));
            // The links stay; nothing else is left beside them.
            EXPECT_EQ(sortedNames({a, b, aOut, bOut, "got", "status"}), listDir(dir.path()));
            struct stat st;
            ASSERT_EQ(0, lstat(dir.file(aOut).c_str(), &st));
            EXPECT_TRUE(S_ISLNK(st.st_mode));
        }
    }
}

// The output named as the very file that standard output writes to, not
// appending: it is written at standard output's position, after the dump,
// and not emptied under it.
TEST(StandardStreamOutput, OutputNamedAsTheFileStandardOutputWritesTo)
{
    for (const KindCase& c : kindCases()) {
        SCOPED_TRACE(joined(c.options) + " " + c.inputExtension);
        std::vector<std::string> args = c.options;
        args.insert(args.begin(), "-~");
        const std::string input = std::string("a.") + c.inputExtension;
        const std::string output = std::string("a.") + c.outputExtension;
        const Bytes bytes = std::string(c.inputExtension) == "isf" ? isfOf(300) : wfmOf(300);
        const Reference reference = referenceOf(args, input, bytes, output);

        TempDir dir;
        writeFileBytes(dir.file(input), bytes);
        args.push_back(input);
        RunResult run = runRedirected(dir.path(), "exec \"$0\" \"$@\" >" + output, args);
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(reference.err, run.err);
        EXPECT_TRUE(sameText(reference.dump + reference.output, readFileText(dir.file(output))));
        EXPECT_EQ(sortedNames({input, output}), listDir(dir.path()));
    }
}

// The refusal of an input as its output comes first: standard output that
// appends to the input itself, the output a link to /dev/stdout.
TEST(StandardStreamOutput, StandardOutputThatIsTheInputIsRefused)
{
    for (const KindCase& c : kindCases()) {
        SCOPED_TRACE(joined(c.options) + " " + c.inputExtension);
        const std::string input = std::string("a.") + c.inputExtension;
        const std::string output = std::string("a.") + c.outputExtension;
        const Bytes bytes = std::string(c.inputExtension) == "isf" ? isfOf(300) : wfmOf(300);
        TempDir dir;
        writeFileBytes(dir.file(input), bytes);
        ASSERT_EQ(0, symlink("/dev/stdout", dir.file(output).c_str()));
        std::vector<std::string> args = c.options;
        args.push_back(input);
        RunResult run = runRedirected(dir.path(), "exec \"$0\" \"$@\" >>" + input, args);
        EXPECT_EQ(1, run.status);
        const std::string creating = std::string(c.inputExtension) == "isf" ? "Creating2 " : "Creating ";
        EXPECT_EQ(creating + output + "\nveltrane: " + output + ": is the input " + input +
                      "; not written\nError Converting " + input + "\n",
                  run.err);
        EXPECT_TRUE(sameText(std::string(bytes.begin(), bytes.end()), readFileText(dir.file(input))));
    }
}

// Standard input that is a regular file is an input as a named one is:
// every way of writing onto it is refused with the same words, the same
// status, and the file left as it was. A null device is no file to keep.
TEST(StandardStreamOutput, StandardInputThatIsAFileIsRefusedAsTheNamedInputIs)
{
    struct Case {
        std::string fromStandardInput;  // the script, standard input being a.wfm
        std::string named;              // the same with a.wfm named
    };
    const Case cases[] = {
        {"\"$0\" convert -f -t csv -o a.wfm - < a.wfm", "\"$0\" convert -f -t csv -o a.wfm a.wfm"},
        {"\"$0\" convert -t csv -o a.wfm - < a.wfm", "\"$0\" convert -t csv -o a.wfm a.wfm"},
        {"\"$0\" convert -t csv -o /dev/stdin - < a.wfm", "\"$0\" convert -t csv -o /dev/stdin a.wfm < a.wfm"},
        {"\"$0\" convert -t csv -o - - < a.wfm 1<> a.wfm", "\"$0\" convert -t csv -o - a.wfm 1<> a.wfm"},
        {"\"$0\" convert -t csv -o - - < a.wfm >> a.wfm", "\"$0\" convert -t csv -o - a.wfm >> a.wfm"},
        {"\"$0\" convert --merge -f -t csv -o a.wfm - b.wfm < a.wfm",
         "\"$0\" convert --merge -f -t csv -o a.wfm a.wfm b.wfm"},
        {"\"$0\" convert -t csv -o /dev/null - < a.wfm", "\"$0\" convert -t csv -o /dev/null a.wfm"},
    };
    const Bytes bytes = wfmOf(300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fromStandardInput);
        RunResult expected;
        {
            TempDir dir;
            writeFileBytes(dir.file("a.wfm"), bytes);
            writeFileBytes(dir.file("b.wfm"), bytes);
            expected = runRedirected(dir.path(), c.named, {});
        }
        std::string words = expected.err;
        const std::string input = "is the input a.wfm;";
        for (std::size_t at; (at = words.find(input)) != std::string::npos;)
            words.replace(at, input.size(), "is the input -;");
        TempDir dir;
        writeFileBytes(dir.file("a.wfm"), bytes);
        writeFileBytes(dir.file("b.wfm"), bytes);
        RunResult run = runRedirected(dir.path(), c.fromStandardInput, {});
        EXPECT_EQ(expected.status, run.status);
        EXPECT_EQ(words, run.err);
        EXPECT_TRUE(sameText(std::string(bytes.begin(), bytes.end()), readFileText(dir.file("a.wfm"))));
        EXPECT_EQ(sortedNames({"a.wfm", "b.wfm"}), listDir(dir.path()));
    }
}

}  // namespace
