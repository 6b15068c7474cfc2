// SPDX-License-Identifier: Apache-2.0
// Extensions and output names: which '.' starts the extension, the naming
// rows for both input kinds, the two refusals, and arguments of any length.
#include "support/arguments.h"
#include "support/harness.h"
#include "support/streams.h"

#include <string>
#include <vector>

#include "cli/file_pass.h"
#include "cli/options.h"
#include "core/settings.h"

namespace {

// Defaults, then the options in order, as the option pass applies them.
void applyAll(ConversionSettings& settings, const std::vector<std::string>& options)
{
    // Each row starts from fresh defaults because the callers pass the same settings object for
    // every row; without the reset, a "-w" from one row would still hold in the next.
    settings = ConversionSettings{};
    // Order matters: a later option acts on what the earlier ones left. ASSERT_TRUE returns from
    // this function only, so after a rejected option the caller's row still runs, with the options
    // applied up to that point.
    for (const std::string& o : options)
        ASSERT_TRUE(applyOption(o.c_str(), settings)) << o;
}

// The text serves as trace output and also as the value compared in the InputKindOfName test, so
// it must match the kind column there word for word. Any kind other than wfm reads as ISF.
const char* kindName(InputKind kind)
{
    return kind == InputKind::wfm ? "wfm input" : "isf input";
}

// For "run1.b.wfm" the first '.' is the one after run1, and the three characters from there are
// "b.w", expected as "B.W". A '.' in a directory name doesn't count, so "data.v2/run1" has no
// extension.
TEST(FileExtension, TakesUpToThreeCharactersAfterTheFirstDotOfTheLastComponent)
{
    struct Case {
        const char* name;
        // Upper case and without the leading '.'; empty both when there is no '.' and when nothing
        // follows it.
        const char* ext;
    };
    const Case cases[] = {
        {"run1.wfm", "WFM"},
        {"RUN1.Wf1", "WF1"},
        {"run1.isf", "ISF"},
        {"RUN1.Wfm", "WFM"},
        {"run1.wfmx", "WFM"},
        {"run1.wf", "WF"},
        {"run1.b.wfm", "B.W"},
        {"run1", ""},
        {"run1.", ""},
        {"", ""},
        {".", ""},
        {".wfm", "WFM"},
        {"run1.a~z", "A~Z"},
        {"run1.9z{", "9Z{"},
        // '\' is an ordinary character here; only '/' separates components.
        {"..\\data\\run1.wfm", ".\\D"},
        {".\\run1.wfm", "\\RU"},
        {"scope\\run1.wfm", "WFM"},
        {"./run1.wfm", "WFM"},
        {"../data/run1.wfm", "WFM"},
        {"data.v2/run1.wfm", "WFM"},
        {"data.v2/run1", ""},
        {"a.b/c.d/run1.Isf", "ISF"},
        {"/abs/dir/run1.b.wfm", "B.W"},
        {"run1.wfm/", ""},
        {"dir/.wf1", "WF1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.ext, fileExtension(c.name));
    }
}

TEST(InputKindOfName, TheExtensionsFirstThreeLettersNameTheReader)
{
    struct Case {
        const char* name;
        const char* kind;  // nullptr: no reader
    };
    const Case cases[] = {
        {"run1.wfm", "wfm input"}, {"RUN1.Wf1", "wfm input"}, {"run1.wfmx", "wfm input"},
        {"a.b/run1.Isf", "isf input"}, {"run1.isfx", "isf input"}, {"run1.csv", nullptr},
        {"run1.wf", nullptr},      {"run1", nullptr},          {"run1.wfm/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as wfm, so an ISF row passes only if the call really writes the kind.
        InputKind kind = InputKind::wfm;
        const bool named = inputKindOfName(c.name, kind);
        // "none" stands in for a missing reader on both sides, so one comparison checks the return
        // value and the kind together. When the call returns false, kind is not looked at.
        EXPECT_STREQ(c.kind != nullptr ? c.kind : "none", named ? kindName(kind) : "none");
    }
}

// The settings member that the tests below use comes from StateTest. GoogleTest builds a new
// fixture object for each test, so a change made in one test's member doesn't reach another's.
class OutputName : public StateTest {};

TEST_F(OutputName, FollowsTheNamingRowsForBothInputKinds)
{
    struct Case {
        // Applied from left to right, and the order can decide the outcome: for ISF input "-p",
        // "-w" gives run1.wfm here, while "-w", "-p" is refused in the next test.
        std::vector<std::string> options;
        InputKind kind;
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        // Binary waveform input.
        {{}, InputKind::wfm, "run1.wfm", "run1.isf"},
        {{"-m"}, InputKind::wfm, "run1.wfm", "run1.dat"},  // dat comes before csv
        {{"-m", "-l-"}, InputKind::wfm, "run1.wfm", "run1.dat"},
        {{"-l", "-p"}, InputKind::wfm, "run1.wfm", "run1.isf"},  // isf comes before csv
        {{"-l"}, InputKind::wfm, "Run1.wfm", "Run1.csv"},
        {{"-l", "-b-"}, InputKind::wfm, "run1.wfm", "run1.csv"},  // csv comes before asc
        {{"-m", "-r"}, InputKind::wfm, "run1.wfm", "run1.csv"},
        {{"-p-"}, InputKind::wfm, "run1.wfm", "run1.wav"},
        {{"-r"}, InputKind::wfm, "run1.wfm", "run1.wav"},
        {{"-d-"}, InputKind::wfm, "run1.wfm", "run1.wav"},
        {{"-m", "-d-"}, InputKind::wfm, "run1.wfm", "run1.csv"},
        {{"-b-"}, InputKind::wfm, "run1.WF1", "run1.asc"},
        {{"-r", "-b-"}, InputKind::wfm, "run1.wfm", "run1.asc"},
        {{"-w-"}, InputKind::wfm, "run1.wfm", "run1.isf"},
        // ISF input.
        {{"-w"}, InputKind::isf, "run1.isf", "run1.wfm"},
        {{"-p", "-w"}, InputKind::isf, "run1.isf", "run1.wfm"},
        {{"-x"}, InputKind::isf, "run1.isf", "run1.wfm"},
        {{"-l", "-w"}, InputKind::isf, "run1.isf", "run1.wfm"},  // wfm comes before csv
        {{"-w", "-l"}, InputKind::isf, "run1.isf", "run1.wfm"},
        {{"-w", "-b-"}, InputKind::isf, "run1.isf", "run1.wfm"},
        {{"-l"}, InputKind::isf, "run1.isf", "run1.csv"},
        {{"-m"}, InputKind::isf, "run1.isf", "run1.csv"},  // no dat row for ISF input
        {{"-l", "-b-"}, InputKind::isf, "run1.isf", "run1.csv"},
        {{"-r"}, InputKind::isf, "run1.isf", "run1.wav"},
        {{"-p-"}, InputKind::isf, "run1.isf", "run1.wav"},
        {{"-d-"}, InputKind::isf, "run1.isf", "run1.wav"},
        {{"-b-"}, InputKind::isf, "run1.isf", "run1.asc"},
        {{"-r", "-b-"}, InputKind::isf, "RUN1.ISF", "RUN1.asc"},
        // The stem: the argument as given through the first '.' of its last
        // component; the new extension is always lower case.
        {{}, InputKind::wfm, "RUN1.Wfm", "RUN1.isf"},
        {{}, InputKind::wfm, "run1.wfmx", "run1.isf"},
        {{}, InputKind::wfm, "scope\\run1.wfm", "scope\\run1.isf"},
        {{}, InputKind::wfm, "./run1.wfm", "./run1.isf"},
        {{}, InputKind::wfm, "../data/run1.wfm", "../data/run1.isf"},
        {{}, InputKind::wfm, "data.v2/run1.wfm", "data.v2/run1.isf"},
        {{}, InputKind::wfm, "/abs/a.b/Run.WF1", "/abs/a.b/Run.isf"},
        {{"-w"}, InputKind::isf, "x.y/z/run1.isf", "x.y/z/run1.wfm"},
        {{"-l"}, InputKind::isf, "./data.v2/run1.isf", "./data.v2/run1.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kindName(c.kind)) + " " + c.input + " with options: " + joined(c.options));
        applyAll(settings, c.options);
        // Both calls take the same input, kind and settings. Each row here must pass the refusal
        // check as well as give the right name; the combinations that fail it are in the next
        // test.
        Status refused = refuseOutputForm(c.input, c.kind, settings);
        EXPECT_TRUE(refused.ok()) << "refused: " << classicLine(refused);
        EXPECT_EQ(c.output, outputName(c.input, c.kind, settings));
    }
}

TEST_F(OutputName, RefusesToConvertAFileIntoItsOwnFormat)
{
    struct Case {
        std::vector<std::string> options;
        InputKind kind;
        const char* input;
        const char* message;
    };
    // The text follows the kind of input, not the extension as typed: run1.wf1 and RUN1.WF1 are
    // also reported as .WFM. The newline belongs to the expected line.
    const char* const wfmRefusal = "Can't convert .WFM file to .WFM file\n";
    const char* const isfRefusal = "Can't convert .ISF file to .ISF file\n";
    // ISF input with no options is refused because the defaults already lead to ISF output. "-m"
    // alone would give a .csv name, but "-m-" after it takes that back, so that row ends in the
    // same refusal.
    const Case cases[] = {
        {{"-w"}, InputKind::wfm, "run1.wfm", wfmRefusal},
        {{"-x"}, InputKind::wfm, "run1.wfm", wfmRefusal},
        {{"-w"}, InputKind::wfm, "run1.wf1", wfmRefusal},
        {{"-X"}, InputKind::wfm, "RUN1.WF1", wfmRefusal},
        {{"-w", "-p"}, InputKind::wfm, "run1.wfm", wfmRefusal},
        {{"-m", "-w"}, InputKind::wfm, "run1.wfm", wfmRefusal},
        {{"-x", "-w-", "-w"}, InputKind::wfm, "run1.wfm", wfmRefusal},
        {{}, InputKind::isf, "run1.isf", isfRefusal},
        {{"-w", "-p"}, InputKind::isf, "run1.isf", isfRefusal},  // the refusal row comes before wfm
        {{"-x", "-p"}, InputKind::isf, "run1.isf", isfRefusal},
        {{"-l", "-p"}, InputKind::isf, "run1.isf", isfRefusal},  // and before csv
        {{"-m", "-m-"}, InputKind::isf, "run1.isf", isfRefusal},
        {{"-i", "-8-", "-s-"}, InputKind::isf, "./dir.x/run1.isf", isfRefusal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kindName(c.kind)) + " " + c.input + " with options: " + joined(c.options));
        applyAll(settings, c.options);
        Status refused = refuseOutputForm(c.input, c.kind, settings);
        EXPECT_TRUE(!refused.ok() && refused.saidAll);
        EXPECT_EQ(c.message, classicLine(refused));
        // The status carries the argument as given, directory included, as "./dir.x/run1.isf"
        // shows. The reason only has to be present; its wording is not fixed here.
        EXPECT_EQ(c.input, refused.name);
        EXPECT_FALSE(refused.reason.empty());
    }
}

TEST_F(OutputName, HasNoLengthBound)
{
    const std::string longStem(100000, 'a');
    const std::string longDir(100000, 'd');
    struct Case {
        // Owned strings, unlike the literals in the other tables, because these names are built at
        // run time and a pointer into a temporary would dangle.
        std::string input;
        std::string ext;
        std::string output;
    };
    // In the second row the first '.' ends the stem, so an input of 200,005 characters gives "AAA"
    // and an output of 100,004. In the last row the 50,000 dots stand before the '/' and so don't
    // start an extension.
    const Case cases[] = {
        {longStem + ".wfm", "WFM", longStem + ".isf"},
        {longStem + "." + longStem + ".wfm", "AAA", longStem + ".isf"},
        {"run1.wfm" + longStem, "WFM", "run1.isf"},
        {longDir + ".x/run1.wfm", "WFM", longDir + ".x/run1.isf"},
        {std::string(50000, '.') + "/" + longStem + ".WF1", "WF1", std::string(50000, '.') + "/" + longStem + ".isf"},
    };
    for (const Case& c : cases) {
        // Traces the length rather than the name, which would fill the log.
        SCOPED_TRACE("argument of " + std::to_string(c.input.size()) + " characters");
        EXPECT_EQ(c.ext, fileExtension(c.input.c_str()));
        // These rows rely on the settings as the fixture sets them up, with no option applied,
        // which is why each output ends in .isf.
        std::string name = outputName(c.input.c_str(), InputKind::wfm, settings);
        EXPECT_EQ(c.output.size(), name.size());
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print two huge strings; the size
        // check before it gives the useful numbers.
        EXPECT_TRUE(name == c.output);
    }
    // ISF input needs an option here, since under the defaults it would be converted to its own
    // format. "-l" selects the .csv name.
    applyAll(settings, {"-l"});
    EXPECT_TRUE(outputName((longStem + ".isf").c_str(), InputKind::isf, settings) == longStem + ".csv");
}

}  // namespace
