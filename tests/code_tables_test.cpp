// SPDX-License-Identifier: Apache-2.0
// Code tables: every table's rows in order, and the four lookups with their
// ways of comparing (prefix, upper-cased prefix, substring).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "header/code_tables.h"

namespace {

using Rows = std::vector<std::pair<std::int32_t, std::string>>;

// The rows of a table before its terminator; the terminator is checked too.
Rows rowsOf(CodeTable table)
{
    Rows rows;
    const CodeEntry* row = table;
    // A zero code is what ends a table, so a row with code 0 placed any earlier would hide the
    // rows after it, and a table without one would be read past its end.
    for (; row->code != 0; ++row)
        rows.emplace_back(row->code, row->name);
    // The loop leaves row on the terminator, whose name is what symbolName gives for a code it
    // does not find. The check is non-fatal because googletest's ASSERT macros need a function
    // returning void; the rows still go back to the caller for its own comparison.
    EXPECT_STREQ("Unknown", row->name);
    return rows;
}

// Both unit tables are held against this one list. The order is not that of the codes, and it
// matters to the prefix lookups: "V" begins five of these names and gives 609 only because "Volts"
// comes first.
const Rows unitRows = {
    {609, "Volts"}, {610, "s"},   {632, "VV"}, {626, "valid"}, {627, "invalid"}, {631, "unknown"},
    {736, "Hz"},    {740, "dB"},  {766, "Vs"}, {767, "VVs"},   {768, "V/s"},     {920, "V/v"},
};

// Vector equality makes a missing, extra, changed or moved row fail. Order is part of the contract
// because the text lookups return the first row that fits.
TEST(CodeTables, HoldTheirRowsInOrder)
{
    struct Case {
        const char* name;
        CodeTable table;
        Rows rows;
    };
    // In subHeaderTok, XZERO (22) stands between XINCR (16) and PT_OFF (17), and code 11 is not
    // used, so neither sorted nor gapless codes can be assumed. The long sourceWfm table has a
    // test of its own.
    const Case cases[] = {
        {"headerTok", headerTok, {{4, "WFMPRE"}, {5, "CURVE"}}},
        {"subHeaderTok",
         subHeaderTok,
         {{6, "BYT_NR"}, {7, "BIT_NR"}, {8, "ENCDG"}, {9, "BN_FMT"}, {10, "BYT_OR"}, {12, "WFID"},
          {13, "NR_PT"}, {14, "PT_FMT"}, {15, "XUNIT"}, {16, "XINCR"}, {22, "XZERO"}, {17, "PT_OFF"},
          {18, "YUNIT"}, {19, "YMULT"}, {20, "YOFF"}, {21, "YZERO"}}},
        {"vertUnit", vertUnit, unitRows},
        {"horzUnit", horzUnit, unitRows},
        {"vertCpl", vertCpl, {{565, "DC coupling"}, {566, "AC coupling"}, {25, "GND"}, {26, "CAL"}}},
        {"minMaxFormat", minMaxFormat, {{98, "Y"}, {97, "ENV"}}},
        {"acqMode",
         acqMode,
         {{285, "Sample"}, {2, "Pk Detect"}, {3, "Hi Res"}, {4, "Average"}, {187, "Envelope"}, {669, "Normal"},
          {930, "RMS Average"}, {931, "Swept Spectrum"}, {1132, "Transient"}}},
    };
    for (const Case& c : cases) {
        // The trace names the table, since vertUnit and horzUnit expect the same rows and a
        // failure would otherwise not tell them apart.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rows, rowsOf(c.table));
    }
    EXPECT_NE(vertUnit, horzUnit);  // two tables, not one under two names
}

TEST(CodeTables, SourcesAreTheEightyEightNamesInOrder)
{
    // 16 channels, 7 maths waveforms, Network and 64 references make 88. The position in this list
    // pairs each name with the code at the same position in codes.
    const char* const names[] = {
        "Ch1",   "Ch2",   "Ch3",   "Ch4",   "Ch5",   "Ch6",   "Ch7",   "Ch8",   "Ch9",   "Ch10",  "Ch11",
        "Ch12",  "Ch13",  "Ch14",  "Ch15",  "Ch16",  "Math1", "Math2", "Math3", "Math4", "Math5", "Math6",
        "Math7", "Network", "Ref1", "Ref2", "Ref3",  "Ref4",  "Ref5",  "Ref6",  "Ref7",  "Ref8",  "Ref9",
        "Ref10", "Ref11", "Ref12", "Ref13", "Ref14", "Ref15", "Ref16", "Ref17", "Ref18", "Ref19", "Ref20",
        "Ref21", "Ref22", "Ref23", "Ref24", "Ref25", "Ref26", "Ref27", "Ref28", "Ref29", "Ref30", "Ref31",
        "Ref32", "Ref33", "Ref34", "Ref35", "Ref36", "Ref37", "Ref38", "Ref39", "Ref40", "Ref41", "Ref42",
        "Ref43", "Ref44", "Ref45", "Ref46", "Ref47", "Ref48", "Ref49", "Ref50", "Ref51", "Ref52", "Ref53",
        "Ref54", "Ref55", "Ref56", "Ref57", "Ref58", "Ref59", "Ref60", "Ref61", "Ref62", "Ref63", "Ref64",
    };
    // The codes run in blocks, each ascending with the number in the name.
    std::vector<std::int32_t> codes;
    // Both ends are included, so run(107, 110) adds four codes and run(976, 976) adds one.
    auto run = [&codes](std::int32_t first, std::int32_t last) {
        for (std::int32_t c = first; c <= last; ++c)
            codes.push_back(c);
    };
    // The seven runs go with Ch1-Ch4, Ch5-Ch16, Math1-Math3, Math4-Math7, Network, Ref1-Ref4 and
    // Ref5-Ref64, which gives 4 + 12 + 3 + 4 + 1 + 4 + 60 = 88 codes. A code therefore can't be
    // computed from the number in a name across a run's edge: Ch4 is 110, but Ch5 is 907.
    run(107, 110);
    run(907, 918);
    run(111, 113);
    run(972, 975);
    run(976, 976);
    run(114, 117);
    run(1140, 1199);
    // This one is fatal because the loop below indexes names by the size of codes; with more than
    // 88 codes it would read past the end of names.
    ASSERT_EQ(88u, codes.size());
    Rows expected;
    for (std::size_t i = 0; i < codes.size(); ++i)
        expected.emplace_back(codes[i], names[i]);
    EXPECT_EQ(expected, rowsOf(sourceWfm));
}

TEST(SymbolName, GivesTheNameOfTheFirstMatchingCode)
{
    // The first row is already the terminator here, so a lookup has to test for the end before it
    // uses a row.
    const CodeEntry onlyTerminator[] = {{0, "Unknown"}};
    struct Case {
        const char* tableName;
        CodeTable table;
        std::int32_t code;
        const char* name;
    };
    // A code that is not in the table gives the terminator's "Unknown", and so does 0, the
    // terminator's own code. 107 + 65536 has the same low 16 bits as 107, so a comparison cut to
    // 16 bits would wrongly answer "Ch1".
    const Case cases[] = {
        {"vertCpl", vertCpl, 25, "GND"},
        {"vertCpl", vertCpl, 566, "AC coupling"},
        {"vertCpl", vertCpl, 0, "Unknown"},
        {"acqMode", acqMode, 5, "Unknown"},
        {"acqMode", acqMode, 1132, "Transient"},
        {"acqMode", acqMode, -1, "Unknown"},
        {"sourceWfm", sourceWfm, 107, "Ch1"},
        {"sourceWfm", sourceWfm, 918, "Ch16"},
        {"sourceWfm", sourceWfm, 976, "Network"},
        {"sourceWfm", sourceWfm, 1199, "Ref64"},
        {"sourceWfm", sourceWfm, -2, "Unknown"},
        {"sourceWfm", sourceWfm, 107 + 65536, "Unknown"},  // compared as 32-bit integers
        {"vertUnit", vertUnit, 609, "Volts"},
        {"horzUnit", horzUnit, 610, "s"},
        {"minMaxFormat", minMaxFormat, 97, "ENV"},
        {"headerTok", headerTok, 5, "CURVE"},
        {"subHeaderTok", subHeaderTok, 22, "XZERO"},
        {"subHeaderTok", subHeaderTok, 11, "Unknown"},
        {"only the terminator", onlyTerminator, 0, "Unknown"},
        {"only the terminator", onlyTerminator, 609, "Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tableName << " " << c.code);
        EXPECT_STREQ(c.name, symbolName(c.table, c.code));
    }
    // The table's own string, not a copy.
    EXPECT_EQ(vertCpl[2].name, symbolName(vertCpl, 25));
}

// The names the parser's switch uses stand for the codes the tokenizer
// finds for the keywords' full texts.
TEST(CodeTables, KeywordNamesAreTheCodesOfTheirKeywords)
{
    struct Case {
        IsfKeyword keyword;
        const char* text;
        CodeTable table;
    };
    // The cases cover both rows of headerTok and all 16 of subHeaderTok. A keyword added to either
    // table needs a line here too, or its enumerator goes unchecked.
    const Case cases[] = {
        {isfWfmpre, "WFMPRE", headerTok}, {isfCurve, "CURVE", headerTok},
        {isfBytNr, "BYT_NR", subHeaderTok}, {isfBitNr, "BIT_NR", subHeaderTok},
        {isfEncdg, "ENCDG", subHeaderTok}, {isfBnFmt, "BN_FMT", subHeaderTok},
        {isfBytOr, "BYT_OR", subHeaderTok}, {isfWfid, "WFID", subHeaderTok},
        {isfNrPt, "NR_PT", subHeaderTok}, {isfPtFmt, "PT_FMT", subHeaderTok},
        {isfXunit, "XUNIT", subHeaderTok}, {isfXincr, "XINCR", subHeaderTok},
        {isfPtOff, "PT_OFF", subHeaderTok}, {isfYunit, "YUNIT", subHeaderTok},
        {isfYmult, "YMULT", subHeaderTok}, {isfYoff, "YOFF", subHeaderTok},
        {isfYzero, "YZERO", subHeaderTok}, {isfXzero, "XZERO", subHeaderTok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Checked in both directions, text to code and code to text. symbolId matches prefixes, so
        // the first check also shows that no earlier row begins with the keyword's full text.
        EXPECT_EQ(c.keyword, symbolId(c.table, c.text));
        EXPECT_STREQ(c.text, symbolName(c.table, c.keyword));
    }
}

// The name must begin with the text, not the text with the name: "V" finds "Volts", while
// "Voltage" and "Voltss" run past the end of "Volts" and find nothing. Nothing found is reported
// as 0, which no row before the terminator has as its code.
TEST(SymbolId, FindsTheFirstNameThatBeginsWithTheText)
{
    const CodeEntry onlyTerminator[] = {{0, "Unknown"}};
    struct Case {
        const char* tableName;
        CodeTable table;
        const char* text;
        std::int32_t code;
    };
    // An abbreviation goes to the earliest row that fits: "BYT" gives BYT_NR (6) before BYT_OR
    // (10), and "Ref6" gives 1141 because Ref6 stands before Ref60. Empty text is a prefix of any
    // name, so it gives the first row's code, or 0 when only the terminator is there.
    const Case cases[] = {
        {"vertUnit", vertUnit, "V", 609},
        {"vertUnit", vertUnit, "VV", 632},
        {"vertUnit", vertUnit, "VVs", 767},
        {"vertUnit", vertUnit, "V/s", 768},
        {"vertUnit", vertUnit, "s", 610},
        {"vertUnit", vertUnit, "", 609},
        {"vertUnit", vertUnit, "Volts", 609},
        {"vertUnit", vertUnit, "Voltage", 0},
        {"vertUnit", vertUnit, "Voltss", 0},
        {"vertUnit", vertUnit, "volts", 0},
        {"vertUnit", vertUnit, "Unknown", 0},  // the terminator is never compared
        {"vertUnit", vertUnit, "unknown", 631},
        {"horzUnit", horzUnit, "Hz", 736},
        {"horzUnit", horzUnit, "d", 740},
        {"headerTok", headerTok, "CURVE", 5},
        {"headerTok", headerTok, "CUR", 5},
        {"headerTok", headerTok, "WFMPRE", 4},
        {"headerTok", headerTok, "curve", 0},
        {"subHeaderTok", subHeaderTok, "BYT", 6},
        {"subHeaderTok", subHeaderTok, "BYT_OR", 10},
        {"subHeaderTok", subHeaderTok, "X", 15},
        {"subHeaderTok", subHeaderTok, "XZ", 22},
        {"subHeaderTok", subHeaderTok, "Y", 18},
        {"subHeaderTok", subHeaderTok, "YO", 20},
        {"minMaxFormat", minMaxFormat, "ENV", 97},
        {"minMaxFormat", minMaxFormat, "E", 97},
        {"minMaxFormat", minMaxFormat, "Y", 98},
        {"sourceWfm", sourceWfm, "CH1", 0},  // case counts
        {"sourceWfm", sourceWfm, "Ref6", 1141},
        {"only the terminator", onlyTerminator, "", 0},
        {"only the terminator", onlyTerminator, "Unknown", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tableName << " '" << c.text << "'");
        EXPECT_EQ(c.code, symbolId(c.table, c.text));
    }
}

// Only the names are upper-cased for the comparison, not the text, so the caller must pass
// capitals: "CH1" gives 107, but "ch1" and even the table's own spelling "Ch1" give 0.
TEST(UpperSymbolId, ComparesWithTheUpperCasedNames)
{
    const CodeEntry onlyTerminator[] = {{0, "Unknown"}};
    struct Case {
        const char* tableName;
        CodeTable table;
        const char* text;
        std::int32_t code;
    };
    // The match is still by prefix and in row order: "MATH" gives Math1 (111), and "CH1" gives Ch1
    // although Ch10 to Ch16 begin with it too. "UNKNOWN" gives 631 in vertUnit, which has a real
    // row "unknown", but 0 in sourceWfm, where only the terminator would fit.
    const Case cases[] = {
        {"sourceWfm", sourceWfm, "CH1", 107},
        {"sourceWfm", sourceWfm, "CH16", 918},
        {"sourceWfm", sourceWfm, "CH5", 907},
        {"sourceWfm", sourceWfm, "REF6", 1141},
        {"sourceWfm", sourceWfm, "REF60", 1195},
        {"sourceWfm", sourceWfm, "REF64", 1199},
        {"sourceWfm", sourceWfm, "REF65", 0},
        {"sourceWfm", sourceWfm, "MATH", 111},
        {"sourceWfm", sourceWfm, "MATH7", 975},
        {"sourceWfm", sourceWfm, "NETWORK", 976},
        {"sourceWfm", sourceWfm, "ch1", 0},
        {"sourceWfm", sourceWfm, "Ch1", 0},
        {"sourceWfm", sourceWfm, "UNKNOWN", 0},
        {"vertUnit", vertUnit, "VOLTS", 609},
        {"vertUnit", vertUnit, "V/S", 768},
        {"vertUnit", vertUnit, "V/V", 920},  // not "V/s", whose copy reads "V/S"
        {"vertUnit", vertUnit, "UNKNOWN", 631},
        {"only the terminator", onlyTerminator, "UNKNOWN", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tableName << " '" << c.text << "'");
        EXPECT_EQ(c.code, upperSymbolId(c.table, c.text));
    }
    // The table keeps its own spelling.
    EXPECT_STREQ("Ch1", sourceWfm[0].name);
    // Row 23 follows the 16 channels and 7 maths rows. The lookups for REF64 and REF65 above went
    // past it, so upper-casing done in the table itself would show here.
    EXPECT_STREQ("Network", sourceWfm[23].name);
}

// The roles are turned round from symbolId: here the table's name is searched for inside a longer
// text, with case counting and no regard to word edges, so "xCALx" gives CAL (26).
TEST(SymbolIdContained, FindsTheFirstNameInsideTheText)
{
    const CodeEntry onlyTerminator[] = {{0, "Unknown"}};
    struct Case {
        const char* tableName;
        CodeTable table;
        const char* text;
        std::int32_t code;
    };
    // Row order decides even between overlapping names: "RMS Average mode" gives 4, since
    // "Average" stands before "RMS Average" (930) in acqMode and is found inside it.
    const Case cases[] = {
        {"acqMode", acqMode, "Ch1, DC coupling, 100mVolts/div, 10ms/div, 500 points, RMS Average mode", 4},
        {"acqMode", acqMode, "Ch1, Pk Detect mode", 2},
        {"acqMode", acqMode, "Ch1, Swept Spectrum mode", 931},
        {"acqMode", acqMode, "Ch1, 500 points, Sample mode", 285},
        {"acqMode", acqMode, "Ch1, 500 points, Envelope mode, Sample", 285},  // table order, not text order
        {"acqMode", acqMode, "Ch1, 500 points, sample mode", 0},
        {"acqMode", acqMode, "", 0},
        {"acqMode", acqMode, "Unknown", 0},
        {"vertCpl", vertCpl, "Ch1, AC coupling, 1.00V/div", 566},
        {"vertCpl", vertCpl, "Ch1, DC coupling", 565},
        {"vertCpl", vertCpl, "GND", 25},
        {"vertCpl", vertCpl, "xCALx", 26},
        {"vertCpl", vertCpl, "Ch1, ac coupling, 1.00V/div", 0},
        {"only the terminator", onlyTerminator, "Unknown", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tableName << " '" << c.text << "'");
        EXPECT_EQ(c.code, symbolIdContained(c.table, c.text));
    }
}

TEST(UpperCase, ChangesOnlyTheLettersInPlace)
{
    struct Case {
        std::string text;
        std::string upper;
    };
    // The characters `, {, @ and [ lie just outside the two letter ranges in ASCII, so a range one
    // too wide would change them: ` would become @ and { would become [. The byte 0xE9 must stay
    // as it is, being no ASCII letter.
    const Case cases[] = {
        {"Ch1", "CH1"},
        {"Ref64", "REF64"},
        {"", ""},
        {"az AZ 09 _/~{`@[", "AZ AZ 09 _/~{`@["},
        {"dc coupling\xe9", "DC COUPLING\xe9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // upperCase writes into its argument, so it gets a writable copy. The iterator range
        // brings no terminator along, which is why one is added by hand.
        std::vector<char> buffer(c.text.begin(), c.text.end());
        buffer.push_back('\0');
        buffer.push_back('x');  // beyond the terminator: untouched
        upperCase(buffer.data());
        // Building the string from a pointer stops at the first zero byte, so this compares the
        // text alone, and a terminator moved or overwritten would fail it.
        EXPECT_EQ(c.upper, std::string(buffer.data()));
        EXPECT_EQ('x', buffer.back());
    }
}

}  // namespace
