// SPDX-License-Identifier: Apache-2.0
// The option pass: every letter's on and off form and what it implies, case
// and trailing characters, repeated and unknown letters, what the pass
// returns to the run, and that it fills the objects it is given.
#include "support/arguments.h"
#include "support/expected_texts.h"
#include "support/harness.h"

#include <ostream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "core/settings.h"

namespace {

// The settings as one comparable, printable value.
struct Settings {
    // These fields are filled by position, both in currentOf and in the rows of the tables below,
    // so their order must match the column line above each table. All of them are ints: two that
    // changed places would still compile and only show up as puzzling mismatches.
    int header, wave, eight, bin, swap, info, raw, spreadSheet, mathCad, wfm, newWfm, debug;
    // Compared exactly, which is sound because the tables expect only 1.0 and 256.0, and a double
    // holds both without rounding. The value 256.0 appears where -8- was given and no later export
    // kind resets it.
    double vertDiv;
};

// EXPECT_EQ needs this to compare two Settings. A field added to the struct must be added here
// too, or a row with a wrong value in it would still pass.
bool operator==(const Settings& a, const Settings& b)
{
    return a.header == b.header && a.wave == b.wave && a.eight == b.eight && a.bin == b.bin && a.swap == b.swap &&
           a.info == b.info && a.raw == b.raw && a.spreadSheet == b.spreadSheet && a.mathCad == b.mathCad &&
           a.wfm == b.wfm && a.newWfm == b.newWfm && a.debug == b.debug && a.vertDiv == b.vertDiv;
}

// GoogleTest prints both sides of a failed EXPECT_EQ through this operator, which it finds because
// it stands in the same namespace as Settings. Without it a mismatch would be shown as raw bytes.
std::ostream& operator<<(std::ostream& os, const Settings& s)
{
    return os << "header " << s.header << " wave " << s.wave << " eight " << s.eight << " bin " << s.bin << " swap "
              << s.swap << " info " << s.info << " raw " << s.raw << " spreadSheet " << s.spreadSheet << " mathCad "
              << s.mathCad << " wfm " << s.wfm << " new " << s.newWfm << " debug " << s.debug << " vertDiv "
              << s.vertDiv;
}

// Copies the fields in the order Settings declares them. The export kind is not among them, so
// tests that care about it check settings.exportKind on its own.
Settings currentOf(const ConversionSettings& s)
{
    return {s.header, s.wave,    s.eight, s.bin,    s.swap,   s.info,   s.raw,
            s.spreadSheet, s.mathCad, s.wfm, s.newWfm, s.debug, s.vertDiv};
}

// The error text comes before the standard output, and runPassWith fills the struct by position.
// Both are strings, so exchanging them would compile.
struct PassResult {
    // -1 tells the caller to go on with the run. Otherwise the program is to end with this status:
    // 0 after the usage was asked for by giving no arguments, 1 after a refused command line.
    int status;
    std::string err;
    std::string out;
};

// Runs the option pass over args (the program's name is put in front).
PassResult runPassWith(ConversionSettings& settings, RunOptions& options, const std::vector<std::string>& args)
{
    // The array only borrows the characters of args, so args must stay alive and unchanged until
    // the pass has returned.
    std::vector<const char*> argv{"veltrane"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    // Ends the array with a null pointer, as main receives it. The null is not counted: for the
    // one argument "-i" the array has three elements and the pass is told 2.
    argv.push_back(nullptr);
    // GoogleTest allows one capture of a stream at a time, so both captures must be read back
    // before this function is called again. Nothing between here and the two reads returns early.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    int status = optionPass(static_cast<int>(argv.size() - 1), argv.data(), settings, options);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    return {status, err, out};
}

// The settings under test and resetState are not declared here but come from StateTest. Tests that
// loop over rows call resetState before each pass, so that one row's result does not carry over
// into the next.
class OptionPass : public StateTest {
protected:
    PassResult runPass(const std::vector<std::string>& args) { return runPassWith(settings, options, args); }
    Settings current() const { return currentOf(settings); }

    // GoogleTest builds a new fixture for each test, but the rows of one test share this object.
    RunOptions options;
};

// Rows with two letters show which fields a letter leaves alone. Alone, -m keeps header at 1, yet
// "-l", "-m" ends with header 0, because -l cleared it and -m does not touch it. In the other
// order -l also takes mathCad back to 0. Likewise "-m", "-l-" clears spreadSheet but keeps the raw
// 1 and swap 0 that -m brought.
TEST_F(OptionPass, SetsWhatEachCommandLineImplies)
{
    // The expected values are the full state after the whole command line, not just what changed,
    // so a letter with an unwanted side effect fails its row too.
    struct Case {
        std::vector<std::string> args;
        Settings expected;
    };
    // clang-format off
    const Case cases[] = {
        //                                  hdr wav 8 bin swp inf raw lst mcd wfm new dbg vertDiv
        {{"run1.wfm"},                      {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        // Each letter alone, on form then off form.
        {{"-8"},                            {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-8-"},                           {1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 256.0}},
        {{"-b"},                            {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-b-"},                           {1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-d"},                            {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-d-"},                           {1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-i"},                            {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-i-"},                           {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-l"},                            {0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1.0}},
        {{"-l-"},                           {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-m"},                            {1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 1.0}},
        {{"-m-"},                           {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-p"},                            {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-p-"},                           {0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-r"},                            {0, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 1.0}},
        {{"-r-"},                           {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-s"},                            {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-s-"},                           {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-w"},                            {0, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1.0}},
        {{"-w-"},                           {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-x"},                            {0, 1, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 1.0}},
        {{"-x-"},                           {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-~"},                            {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1.0}},
        {{"-~-"},                           {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        // Off forms put back nothing that the on form of another letter implied.
        {{"-m", "-l-"},                     {1, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 1.0}},
        {{"-l", "-m-"},                     {0, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1.0}},
        {{"-l", "-r-"},                     {0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1.0}},
        {{"-w", "-x-"},                     {0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1.0}},
        {{"-x", "-w-"},                     {0, 1, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1.0}},
        {{"-r", "-w-"},                     {0, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 1.0}},
        // W and X clear eight but leave vertDiv alone.
        {{"-8-", "-w"},                     {0, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 256.0}},
        {{"-8-", "-x"},                     {0, 1, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 256.0}},
        {{"-w", "-8"},                      {0, 1, 1, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1.0}},
        // Different letters never clash; the one further right wins.
        {{"-l", "-p"},                      {1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1.0}},
        {{"-p", "-l"},                      {0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1.0}},
        {{"-l", "-m"},                      {0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 1.0}},
        {{"-m", "-l"},                      {0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1.0}},
        {{"-w", "-x"},                      {0, 1, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 1.0}},
        {{"-m", "-r"},                      {0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 1.0}},
        {{"-l", "-s"},                      {0, 1, 1, 1, 1, 0, 1, 1, 0, 0, 0, 0, 1.0}},
        // The off form of S reads bin as the options to its left left it.
        {{"-b", "-s-"},                     {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-b-", "-s-"},                    {1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-s-", "-b-"},                    {1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-l", "-b-", "-s-"},              {0, 1, 1, 0, 1, 0, 1, 1, 0, 0, 0, 0, 1.0}},
        {{"-b-", "-l"},                     {0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1.0}},
        // The letter in either case.
        {{"-P-"},                           {0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-D-"},                           {1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-B-"},                           {1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-I"},                            {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-L"},                            {0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1.0}},
        {{"-M"},                            {1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 1.0}},
        {{"-R"},                            {0, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 1.0}},
        {{"-S-"},                           {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-W"},                            {0, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1.0}},
        {{"-X"},                            {0, 1, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 1.0}},
        // Only the third character decides the form; later ones are ignored.
        {{"-px"},                           {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-p-x"},                          {0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-dx-"},                          {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-8--"},                          {1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 256.0}},
        {{"-8+"},                           {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-iii"},                          {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"-x.wfm"},                        {0, 1, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 1.0}},
        {{"-~-debug"},                      {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        // Options anywhere among the file names.
        {{"run1.wfm", "-b-"},               {1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        {{"a.wfm", "-i", "b.isf", "-8-"},   {1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 256.0}},
        {{"run1", "p", "8-"},               {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}},
        // Every letter once.
        {{"-8-", "-b-", "-d-", "-i", "-l-", "-m-", "-p", "-r-", "-s", "-w-", "-x-", "-~"},
                                            {1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 256.0}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Names the row in any failure below. The checks are EXPECT rather than ASSERT, so one bad
        // row does not hide those after it.
        SCOPED_TRACE("arguments: " + joined(c.args));
        resetState();
        PassResult r = runPass(c.args);
        // An accepted command line must also be silent, hence the two checks for empty streams.
        EXPECT_EQ(-1, r.status);
        EXPECT_EQ("", r.err);
        EXPECT_EQ("", r.out);
        EXPECT_EQ(c.expected, current());
    }
}

TEST_F(OptionPass, StartsFromTheDefaultsEveryTime)
{
    // Every value set by hand here differs from what a pass over "-i" should leave, so a field the
    // pass forgot to reset would be seen.
    settings.header = 0;
    settings.swap = 0;
    settings.debug = 1;
    settings.vertDiv = 256.0;
    settings.exportKind = ExportKind::json;
    options.verbose = true;
    options.keepGoing = true;
    options.noClobber = true;
    // One option is needed: with no arguments the pass shows the usage and returns 0. With -i,
    // info is the only field that differs from the defaults.
    PassResult r = runPass({"-i"});
    EXPECT_EQ(-1, r.status);
    // The extra parentheses keep the macro from taking the commas inside the braces as separators
    // between its own arguments.
    EXPECT_EQ((Settings{1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1.0}), current());
    EXPECT_EQ(ExportKind::standard, settings.exportKind);
    EXPECT_FALSE(options.verbose);
    EXPECT_FALSE(options.keepGoing);
    EXPECT_FALSE(options.noClobber);
}

// An export kind overrides letters on either side of it. In the --npy row -p stands first, yet
// header is 0 as -l has it; in the --json row -w leaves no trace, with eight at 1 and wfm at 0.
// The --info row expects info 0 although -i was given.
TEST_F(OptionPass, FillsTheSettingsAndRunOptionsItIsGiven)
{
    struct Case {
        std::vector<std::string> args;
        Settings expected;
        ExportKind kind;
        bool verbose, keepGoing, noClobber;
    };
    // clang-format off
    const Case cases[] = {
        //                                         hdr wav 8 bin swp inf raw lst mcd wfm new dbg vertDiv
        {{"-8-", "-b-", "-i"},                     {1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 256.0}, ExportKind::standard,
         false, false, false},
        // An export kind converts from -l's settings, with -i and -~ kept.
        {{"-p", "--npy", "-i", "-~", "--verbose"}, {0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 1, 1.0}, ExportKind::npy,
         true, false, false},
        {{"--info", "-i", "--keep-going"},         {0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1.0}, ExportKind::info,
         false, true, false},
        {{"--no-clobber", "-w", "--json"},         {0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1.0}, ExportKind::json,
         false, false, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE("arguments: " + joined(c.args));
        // Leftovers of an earlier run, which the pass must clear.
        ConversionSettings given;
        // This object is separate from the fixture's settings, which lets the end of the loop tell
        // whether the pass wrote to the object it was handed or to another.
        given.header = 0;
        given.debug = 1;
        given.exportKind = ExportKind::wav;
        // Hides the fixture's member of the same name, so each row gets its own run options, all
        // switched on beforehand.
        RunOptions options;
        options.verbose = options.keepGoing = options.noClobber = true;
        std::vector<const char*> argv{"veltrane"};
        for (const std::string& a : c.args)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        // The pass is called directly instead of through runPassWith, so anything it printed would
        // reach the test's own output unchecked.
        int status = optionPass(static_cast<int>(argv.size() - 1), argv.data(), given, options);
        EXPECT_EQ(-1, status);
        EXPECT_EQ(c.expected, currentOf(given));
        EXPECT_TRUE(c.kind == given.exportKind);
        EXPECT_EQ(c.verbose, options.verbose);
        EXPECT_EQ(c.keepGoing, options.keepGoing);
        EXPECT_EQ(c.noClobber, options.noClobber);
        // Other settings are left as they were.
        EXPECT_EQ((Settings{1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}), current());
        // Checked by itself because Settings does not carry the export kind.
        EXPECT_TRUE(settings.exportKind == ExportKind::standard);
    }
}

// Only the program's name is passed here, so the count is 1. This is the one case where the pass
// ends the run with status 0, and the one where commandsLine follows the usage.
TEST_F(OptionPass, NoArgumentShowsTheUsageAndEndsWell)
{
    PassResult r = runPass({});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(std::string(usageText) + commandsLine, r.err);
    EXPECT_EQ("", r.out);
}

// Called directly, the usage comes without commandsLine, which the pass without arguments adds
// after it.
TEST_F(OptionPass, ShowUsageWritesTheWholeText)
{
    testing::internal::CaptureStderr();
    showUsage();
    EXPECT_EQ(usageText, testing::internal::GetCapturedStderr());
}

// A repeat is judged by the letter alone: neither its case, nor the on or off form, nor trailing
// characters make it a different option. So "-px" repeats "-p", even with file names and other
// options between them.
TEST_F(OptionPass, RefusesALetterGivenTwice)
{
    const std::vector<std::vector<std::string>> lines = {
        {"-p", "-P"},
        {"-p", "-p-"},
        {"-p-", "-P-"},
        {"-p", "-p"},
        {"-8", "-8-"},
        {"-b-", "-B"},
        {"-d", "-d"},
        {"-i", "-I-"},
        {"-l", "-L-x"},
        {"-m-", "-m"},
        {"-r", "-R"},
        {"-s-", "-s"},
        {"-w", "-W-"},
        {"-x", "-x.wfm"},
        {"-~", "-~-"},
        {"-p", "run1.wfm", "-d", "run2.isf", "-px"},
        {"run1.wfm", "-i", "-i", "-i"},
        {"-l", "-m", "-l-"},
    };
    for (const auto& args : lines) {
        SCOPED_TRACE("arguments: " + joined(args));
        resetState();
        PassResult r = runPass(args);
        EXPECT_EQ(1, r.status);
        // The whole text is compared, so the message must appear once, even for "-i", "-i", "-i"
        // with its two repeats.
        EXPECT_EQ(duplicateFlagsText, r.err);
        EXPECT_EQ("", r.out);
    }
}

// An unknown letter outranks a duplicate wherever the two stand. For "-p", "-p", "-q" the pass
// must not report the repeated -p before it has looked at the rest, since the usage alone is
// expected.
TEST_F(OptionPass, RefusesAnUnknownLetterAnywhereAtOnce)
{
    // The second character is what counts: "-" has only the terminating null there, "- p" a space,
    // and "-qp" fails on q despite the known letter after it. The byte in "-\xe9" lies outside
    // ASCII and is negative where char is signed.
    const std::vector<std::vector<std::string>> lines = {
        {"-q"},
        {"-"},
        {"--"},
        {"-9"},
        {"-a"},
        {"-Q-"},
        {"-z"},
        {"-0"},
        {"-7"},
        {"-."},
        {"- p"},
        {"-qp"},
        {"-\xe9"},
        {"run1.wfm", "-q"},
        {"-p", "-q", "run1.wfm"},
        {"-i", "-b-", "-8-", "--"},
        // An unknown letter after a duplicate: the usage alone.
        {"-p", "-p", "-q"},
        {"-p", "-P-", "-"},
        {"-9", "-d", "-d"},
        {"-8", "-8", "--", "-8"},
        {"-w", "-w-", "run1.wfm", "-9"},
    };
    for (const auto& args : lines) {
        SCOPED_TRACE("arguments: " + joined(args));
        resetState();
        PassResult r = runPass(args);
        EXPECT_EQ(1, r.status);
        // No commandsLine is expected here, unlike the pass without arguments. An exact match also
        // rules out a duplicate message before or after the usage.
        EXPECT_EQ(usageText, r.err);
        EXPECT_EQ("", r.out);
    }
}

// Tests the step for a single option without the pass around it. Upper and lower case are mixed in
// the first list because the function itself has to accept both.
TEST_F(OptionPass, ApplyOptionKnowsTheTwelveLettersOnly)
{
    for (const char* arg : {"-8", "-b", "-D", "-i", "-L", "-m", "-P", "-r", "-S", "-w", "-X", "-~"}) {
        SCOPED_TRACE(arg);
        // Only the return value matters here; the settings pile up from one letter to the next
        // without being looked at.
        EXPECT_TRUE(applyOption(arg, settings));
    }
    // Clears what the accepted letters left behind, so that the last check sees only the effect of
    // the refused ones.
    resetState();
    // In ASCII the backquote stands just before a and the brace just after z, which catches a
    // range check that is off by one at either end.
    for (const char* arg : {"-", "--", "-q", "-9", "-a", "-{", "-`"}) {
        SCOPED_TRACE(arg);
        EXPECT_FALSE(applyOption(arg, settings));
    }
    // A refused option must leave the settings untouched, so after all the refusals they still
    // equal the defaults.
    EXPECT_EQ((Settings{1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1.0}), current());
}

}  // namespace
