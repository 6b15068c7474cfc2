// SPDX-License-Identifier: Apache-2.0
// The table of output kinds and the choice of a conversion's writer; the
// binary waveform file writer driven through the writer interface, part by
// part, with the samples of every stored layout.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/conversion.h"
#include "core/kind_plan.h"
#include "core/naming.h"
#include "cli/options.h"
#include "core/settings.h"
#include "header/byte_order.h"
#include "support/export_kinds.h"
#include "support/harness.h"
#include "support/streams.h"
#include "writers/csv_writer.h"
#include "writers/merged_writer.h"
#include "writers/output_writer.h"

namespace {

// Applies the letters one by one, in the order given, to settings that start as
// default-constructed. A letter that is refused fails the test by name but does not stop it, so
// the settings returned then lack that option and later comparisons may fail as well.
ConversionSettings lettered(const std::vector<const char*>& letters)
{
    ConversionSettings s;
    for (const char* letter : letters)
        EXPECT_TRUE(applyOption(letter, s)) << letter;
    return s;
}

// The names are written out here in the order of the table, so adding, removing or moving a row
// means changing this list too. h5 stands between mat and isf, and only in a build that has it.
TEST(OutputKindTable, EveryKindItsOwnRowAndName)
{
    std::vector<std::string> names = {"csv", "npy", "wav", "sr", "svg", "json", "mat"};
    if (h5Built)
        names.push_back("h5");
    names.insert(names.end(), {"isf", "wfm", "raw", "ascii", "mathcad", "pwl"});
    OutputKindList rows = outputKindRows();
    // Stops the test on a wrong count, because the loop below indexes names by the row number.
    ASSERT_EQ(names.size(), rows.count);
    std::set<ExportKind> exportKinds;
    for (std::size_t i = 0; i < rows.count; ++i) {
        const OutputKindRow& row = rows.first[i];
        EXPECT_EQ(names[i], row.name);
        // Addresses are compared, not contents: the lookups by kind and by name must both lead
        // back to this very row of the table, so two rows that share a kind or a name fail here.
        EXPECT_EQ(&row, &outputKindRow(row.kind));
        EXPECT_EQ(&row, outputKindNamed(row.name));
        // Rows with the standard export kind are left out because several of them share it (csv
        // and isf, for example), so that value cannot lead back to a single row.
        if (row.exportKind != ExportKind::standard) {
            // The second member of the result of insert is false when the value was already in the
            // set, which catches two rows with the same export kind.
            EXPECT_TRUE(exportKinds.insert(row.exportKind).second) << row.name;
            EXPECT_EQ(&row, exportKindRow(row.exportKind));
            EXPECT_STREQ(exportExtension(row.exportKind), row.extension);
        }
    }
    // Seven kinds have an export kind of their own: npy, wav, sr, svg, json, mat and pwl. h5 is
    // the eighth where it is built.
    EXPECT_EQ(h5Built ? 8u : 7u, exportKinds.size());
    EXPECT_EQ(nullptr, exportKindRow(ExportKind::info));
    // The list for merged output ends before isf and joins its last two names with "or", so the
    // expected text changes in two places when h5 is built: mat then gets a comma and h5 the "or".
    EXPECT_EQ(h5Built ? "csv, npy, wav, sr, svg, json, mat or h5" : "csv, npy, wav, sr, svg, json or mat",
              mergedKindList());
    EXPECT_EQ("csv npy wav sr svg json mat " + h5Listed(" ") + "isf wfm raw ascii mathcad pwl",
              kindNameList(anyKind, " ", " "));
}

// The settings each kind's row makes with every combination of the form
// options that fit it are the settings its classic letters (or long option
// on the settings of -l) give.
// The separators of csv from its form options, and their refusals, as the
// command line, the library and the module get them.
TEST(OutputKindTable, SeparatorsAreCsvsAlone)
{
    // A delimiter of '\0' stands for none chosen. The planned separators are compared only where
    // the refusal is empty, so the refused cases leave them as {}.
    struct Case {
        const char* kind;
        char delimiter;
        bool decimalComma;
        std::string refusal;     // empty when planned
        TextSeparators planned;  // then
    };
    // With no delimiter chosen, the decimal comma moves the default from ',' to ';', so that
    // fields and numbers stay apart. An explicit ',' is not moved in this way but refused. A kind
    // without the choice refuses even the ',' that csv would use by default, as the npy case
    // shows.
    const Case cases[] = {
        {"csv", '\0', false, "", {',', '.'}},
        {"csv", ',', false, "", {',', '.'}},
        {"csv", ';', false, "", {';', '.'}},
        {"csv", '\t', false, "", {'\t', '.'}},
        {"csv", '\0', true, "", {';', ','}},
        {"csv", ';', true, "", {';', ','}},
        {"csv", '\t', true, "", {'\t', ','}},
        {"csv", ',', true, "a comma cannot be both the delimiter and the decimal point", {}},
        {"csv", '|', false, "the delimiter is ',', ';' or a tab", {}},
        {"csv", '.', true, "the delimiter is ',', ';' or a tab", {}},
        {"npy", ',', false, "a npy file has no choice of delimiter", {}},
        {"mathcad", '\0', true, "a mathcad file has no choice of decimal comma", {}},
    };
    for (const Case& c : cases) {
        // The delimiter appears in the trace as its character code, since to_string takes the char
        // as an integer: ';' reads as 59 and a tab as 9. That keeps '\0' and the tab readable.
        SCOPED_TRACE(std::string(c.kind) + " delimiter " + std::to_string(c.delimiter) +
                     (c.decimalComma ? " decimal comma" : ""));
        FormOptions form;
        form.delimiter = c.delimiter;
        form.decimalComma = c.decimalComma;
        KindPlan plan;
        // planKind returns the text of the refusal, or an empty string once it has filled the
        // plan. The plan is therefore read only after an empty result.
        EXPECT_EQ(c.refusal, planKind(*outputKindNamed(c.kind), form, plan));
        if (c.refusal.empty()) {
            EXPECT_EQ(c.planned.delimiter, plan.settings.separators.delimiter);
            EXPECT_EQ(c.planned.decimalPoint, plan.settings.separators.decimalPoint);
        }
    }
}

// The csv header line quotes a name that holds the delimiter, a '"' or a
// line end, and only such a name.
TEST(CsvHeaderLine, QuotesANameOnlyWhereItNeedsIt)
{
    // One name for each character that matters, so that a change of delimiter alters only the
    // quoting of the names holding ';', a tab or ','. The names with '"', a line feed or a
    // carriage return are quoted in all three lines.
    const std::vector<std::string> names = {"Time (s)", "b;c", "d\"e", "f\ng", "h\ri", "j\tk", "l,m"};
    // A '"' inside a quoted name is doubled, so d"e becomes "d""e". The line itself ends in a
    // carriage return and a line feed, while the single line ends inside names stay as they are.
    EXPECT_EQ("Time (s);\"b;c\";\"d\"\"e\";\"f\ng\";\"h\ri\";j\tk;l,m\r\n", csvColumnsLine(names, ';'));
    EXPECT_EQ("Time (s)\tb;c\t\"d\"\"e\"\t\"f\ng\"\t\"h\ri\"\t\"j\tk\"\tl,m\r\n", csvColumnsLine(names, '\t'));
    EXPECT_EQ("Time (s),b;c,\"d\"\"e\",\"f\ng\",\"h\ri\",j\tk,\"l,m\"\r\n", csvColumnsLine(names, ','));
}

// Tries all sixteen combinations of bits, byte order, sample form and header line on each kind.
// Those that planKind refuses are skipped, and the rest must match settings built from the
// letters.
TEST(OutputKindTable, SettingsAreThoseOfTheLetters)
{
    struct Case {
        const char* kind;
        // The letters for 8-bit samples, the least significant byte first and
        // binary samples; those added for 16 bits, the other byte order and
        // ASCII samples.
        std::vector<const char*> letters;
        const char* sixteen;
        const char* msb;
        const char* ascii;
        ExportKind exportKind;
        // Keeps the skipping of refused combinations honest. For npy the 1 means that fifteen of
        // the sixteen must be refused; a kind that suddenly refused everything would otherwise
        // pass without a single comparison.
        unsigned fits;  // the combinations of the form options that fit
    };
    // isf has no letters because it is what the default settings give. The export kinds all start
    // from -l and differ only in the export kind set on top of it.
    const Case cases[] = {
        {"csv", {"-l"}, nullptr, nullptr, nullptr, ExportKind::standard, 2},
        {"npy", {"-l"}, nullptr, nullptr, nullptr, ExportKind::npy, 1},
        {"wav", {"-l"}, nullptr, nullptr, nullptr, ExportKind::wav, 1},
        {"sr", {"-l"}, nullptr, nullptr, nullptr, ExportKind::sigrok, 1},
        {"svg", {"-l"}, nullptr, nullptr, nullptr, ExportKind::svg, 1},
        {"json", {"-l"}, nullptr, nullptr, nullptr, ExportKind::json, 1},
        {"mat", {"-l"}, nullptr, nullptr, nullptr, ExportKind::mat, 1},
#if VELTRANE_H5_BUILT
        {"h5", {"-l"}, nullptr, nullptr, nullptr, ExportKind::h5, 1},
#endif
        {"isf", {}, "-8-", "-s-", "-b-", ExportKind::standard, 5},
        {"wfm", {"-w"}, nullptr, nullptr, nullptr, ExportKind::standard, 1},
        {"raw", {"-r"}, "-8-", "-s-", nullptr, ExportKind::standard, 3},
        {"ascii", {"-b-", "-p-"}, "-8-", nullptr, nullptr, ExportKind::standard, 2},
        {"mathcad", {"-m"}, nullptr, nullptr, nullptr, ExportKind::standard, 1},
        {"pwl", {"-l"}, nullptr, nullptr, nullptr, ExportKind::pwl, 1},
    };
    // A kind added to the table without a case here fails at this line instead of going untested.
    ASSERT_EQ(outputKindRows().count, sizeof cases / sizeof cases[0]);
    for (const Case& c : cases) {
        const OutputKindRow* row = outputKindNamed(c.kind);
        ASSERT_NE(nullptr, row) << c.kind;
        unsigned fitted = 0;
        for (int bits : {8, 16})
            for (bool msb : {false, true})
                for (bool ascii : {false, true})
                    for (bool header : {true, false}) {
                        FormOptions form;
                        form.bits = bits;
                        form.msbFirst = msb;
                        form.asciiSamples = ascii;
                        form.headerLine = header;
                        KindPlan plan;
                        if (!planKind(*row, form, plan).empty())
                            continue;
                        ++fitted;
                        std::vector<const char*> letters = c.letters;
                        // A kind may have no letter for 16 bits. The two additions after this one
                        // have no such check, so a kind whose ascii or msb entry is null must have
                        // refused that option in planKind; otherwise a null letter would reach
                        // applyOption.
                        if (bits == 16 && c.sixteen != nullptr)
                            letters.push_back(c.sixteen);
                        if (ascii)
                            letters.push_back(c.ascii);
                        if (msb)
                            letters.push_back(c.msb);
                        ConversionSettings s = lettered(letters);
                        // The export kind comes from a long option, not from a letter, so it is
                        // set by hand.
                        s.exportKind = c.exportKind;
                        SCOPED_TRACE(std::string(c.kind) + " bits " + std::to_string(bits) + (msb ? " msb" : "") +
                                     (ascii ? " ascii" : "") + (header ? "" : " no header"));
                        const ConversionSettings& p = plan.settings;
                        // The settings are compared field by field. A field added to
                        // ConversionSettings is covered only once it gets a line of its own here.
                        EXPECT_EQ(s.header, p.header);
                        EXPECT_EQ(s.wave, p.wave);
                        EXPECT_EQ(s.eight, p.eight);
                        EXPECT_EQ(s.bin, p.bin);
                        EXPECT_EQ(s.swap, p.swap);
                        EXPECT_EQ(s.info, p.info);
                        EXPECT_EQ(s.raw, p.raw);
                        EXPECT_EQ(s.spreadSheet, p.spreadSheet);
                        EXPECT_EQ(s.mathCad, p.mathCad);
                        EXPECT_EQ(s.wfm, p.wfm);
                        EXPECT_EQ(s.newWfm, p.newWfm);
                        EXPECT_EQ(s.debug, p.debug);
                        EXPECT_EQ(s.vertDiv, p.vertDiv);
                        EXPECT_EQ(s.exportKind, p.exportKind);
                        EXPECT_EQ(s.textThreads, p.textThreads);
                        EXPECT_EQ(s.writeThread, p.writeThread);
                        // No combination in these loops sets a delimiter or the decimal comma, so
                        // the separators must stay plain for csv too.
                        EXPECT_TRUE(p.separators.plain());
                        // These three are members of the plan itself and have no counterpart in
                        // the lettered settings, so they are checked against the kind. wfm is
                        // planned for ISF input only, and isf for binary waveform input only.
                        EXPECT_EQ(std::string(c.kind) == "csv" && header, plan.csvHeaderLine);
                        EXPECT_EQ(std::string(c.kind) == "wfm", plan.isfInputOnly);
                        EXPECT_EQ(std::string(c.kind) == "isf", plan.wfmInputOnly);
                    }
        EXPECT_EQ(c.fits, fitted) << c.kind;
    }
}

TEST(OutputKindChoice, LongOptionThenWfmForIsfInputThenTheLetters)
{
    struct Case {
        std::vector<const char*> letters;
        ExportKind exportKind;
        InputKind input;
        OutputKind kind;
    };
    // The cases fix which option wins when several are given: -b- over -r, -m over -l, and an
    // export kind over any letter, even over -w with an ISF input. The same -w gives wfm or raw
    // depending on the input alone.
    const Case cases[] = {
        {{}, ExportKind::standard, InputKind::wfm, OutputKind::isf},
        {{"-8-"}, ExportKind::standard, InputKind::wfm, OutputKind::isf},
        {{"-p-"}, ExportKind::standard, InputKind::isf, OutputKind::isf},
        {{"-r"}, ExportKind::standard, InputKind::wfm, OutputKind::raw},
        {{"-b-"}, ExportKind::standard, InputKind::wfm, OutputKind::ascii},
        {{"-b-", "-r"}, ExportKind::standard, InputKind::isf, OutputKind::ascii},
        {{"-l"}, ExportKind::standard, InputKind::wfm, OutputKind::csv},
        {{"-m"}, ExportKind::standard, InputKind::isf, OutputKind::mathcad},
        {{"-l", "-m"}, ExportKind::standard, InputKind::wfm, OutputKind::mathcad},
        {{"-w"}, ExportKind::standard, InputKind::isf, OutputKind::wfm},
        {{"-x"}, ExportKind::standard, InputKind::isf, OutputKind::wfm},
        // A binary waveform input with -w: raw samples after the preamble.
        {{"-w"}, ExportKind::standard, InputKind::wfm, OutputKind::raw},
        {{"-l"}, ExportKind::npy, InputKind::wfm, OutputKind::npy},
        {{"-l"}, ExportKind::wav, InputKind::isf, OutputKind::wav},
        {{"-l"}, ExportKind::sigrok, InputKind::wfm, OutputKind::sigrok},
        {{"-l"}, ExportKind::svg, InputKind::wfm, OutputKind::svg},
        {{"-w"}, ExportKind::json, InputKind::isf, OutputKind::json},
    };
    for (const Case& c : cases) {
        ConversionSettings s = lettered(c.letters);
        s.exportKind = c.exportKind;
        SCOPED_TRACE(std::string(outputKindRow(c.kind).name) + " from " +
                     std::to_string(c.letters.size()) + " letters");
        EXPECT_EQ(c.kind, outputKind(s, c.input));
    }
}

TEST(OutputKindChoice, EveryKindHasAWriterButInfoNone)
{
    SilentMessages messages;
    for (const OutputKindRow& row : outputKindRows()) {
        ConversionSettings s;
        Conversion c(s, messages, "in");
        // The sr row is in the table of every build, but its factory returns null where that
        // writer is not built. h5 differs: without it the whole row is missing, so it needs no
        // exception here.
        bool built = row.kind != OutputKind::sigrok || VELTRANE_SIGROK_BUILT;
        EXPECT_EQ(built, row.make(c) != nullptr) << row.name;
        // The flag and the factory for merged output must agree, so that code which tests one of
        // them can rely on the other.
        EXPECT_EQ(row.severalChannels, row.makeMerged != nullptr) << row.name;
        if (row.makeMerged != nullptr) {
            EXPECT_EQ(built, row.makeMerged(FormOptions{}) != nullptr) << row.name;
        }
    }
    // info has no row in the table, so the choice of a writer must give null for it instead of
    // falling back to the kind that the default letters mean.
    ConversionSettings info;
    info.exportKind = ExportKind::info;
    Conversion c(info, messages, "in");
    EXPECT_EQ(nullptr, makeOutputWriter(c, InputKind::wfm));
}

// The binary waveform file that an ISF input becomes: header image, charge
// block, the samples as big-endian words, charge block, and the checksum of
// the image and the samples (of the samples read, for a cut input).
TEST(WfmFileWriter, PartsInOrderWithTheChecksumOfImageAndSamples)
{
    // points is the count that the header declares and stays at 3 even where stored holds less;
    // words is what must reach the file.
    struct Case {
        const char* what;
        SampleBytes bytes;
        std::string stored;   // the samples as the input stores them
        std::uint32_t points; // declared
        Bytes words;          // written
        bool complete;
    };
    // The stored strings are given with their length because they may hold a zero byte, which
    // would end a plain literal early. A one-byte sample becomes the high byte of its word, so
    // 0x7F is written as 7F 00. In the cut case five of six bytes are there: two whole samples are
    // written, the odd byte is dropped, and the run is reported as not complete.
    const Case cases[] = {
        {"high byte first", SampleBytes::mostFirst, std::string("\x12\x34\xFF\x01\x00\x80", 6), 3,
         {0x12, 0x34, 0xFF, 0x01, 0x00, 0x80}, true},
        {"low byte first", SampleBytes::leastFirst, std::string("\x12\x34\xFF\x01\x00\x80", 6), 3,
         {0x34, 0x12, 0x01, 0xFF, 0x80, 0x00}, true},
        {"one byte", SampleBytes::one, std::string("\x7F\x80\x01", 3), 3, {0x7F, 0x00, 0x80, 0x00, 0x01, 0x00}, true},
        {"cut inside the third sample", SampleBytes::mostFirst, std::string("\x12\x34\xFF\x01\x00", 5), 3,
         {0x12, 0x34, 0xFF, 0x01}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ConversionSettings s = lettered({"-w"});
        SilentMessages messages;
        Conversion c(s, messages, "in.isf");
        // No input header is read in this test, so the fields that it would supply are filled in
        // by hand before the writer is made and started.
        c.header.recordLength = k.points;
        c.header.vertGain = 1.0;
        std::unique_ptr<OutputWriter> writer = makeOutputWriter(c, InputKind::isf);
        ASSERT_NE(nullptr, writer);

        FilePtr out(tempStream());
        ASSERT_TRUE(writer->start(out, WriterInput{"in.isf", "out.wfm", InputKind::isf, k.points}).ok());
        // Read back right after the start, so that the length of everything before the first
        // charge block is known. The offsets below are counted from it.
        std::string head = readBack(out.get());
        ASSERT_TRUE(writer->preamble().ok());
        ASSERT_TRUE(writer->samplesHead().ok());
        FilePtr in(streamOf(k.stored));
        SampleSource source{in.get(), k.points, k.bytes, false, 0};
        SampleRun run = writer->samples(source);
        EXPECT_EQ(k.complete, run.complete);
        // An input that ends early is not a write failure: the cut case must report 0 here as
        // well, and finish must still succeed and complete the file.
        EXPECT_EQ(0, run.writeFailure);
        ASSERT_TRUE(writer->finish(nullptr).ok());
        std::string all = readBack(out.get());

        const std::size_t image = static_cast<std::size_t>(shortImageLength);
        ASSERT_GE(head.size(), image);
        // The image is compared with the last bytes of the head, since other bytes may come before
        // it in the file.
        EXPECT_EQ(0, std::memcmp(head.data() + head.size() - image, c.image, image));
        const std::size_t charge = 32;
        // For three whole samples this is the head plus 32 + 6 + 32 + 2 = 72 bytes, and for the
        // cut case 70. It is an assertion because the ranges taken below would run past the end of
        // a shorter file.
        ASSERT_EQ(head.size() + charge + k.words.size() + charge + 2, all.size());
        Bytes bytes = textBytes(all);
        EXPECT_EQ(Bytes(charge, 0), Bytes(bytes.begin() + head.size(), bytes.begin() + head.size() + charge));
        std::size_t at = head.size() + charge;
        EXPECT_EQ(k.words, Bytes(bytes.begin() + at, bytes.begin() + at + k.words.size()));
        at += k.words.size();
        EXPECT_EQ(Bytes(charge, 0), Bytes(bytes.begin() + at, bytes.begin() + at + charge));

        // Worked out again from the expected words, not from the file. In the first case the
        // samples add 0x1234 + 0xFF01 + 0x0080 = 0x111B5 to the sum of the image, and only the low
        // 16 bits of the total are kept.
        unsigned sum = static_cast<unsigned>(chksumBlock(c.image, shortImageLength));
        for (std::size_t i = 0; i + 1 < k.words.size(); i += 2)
            sum += (static_cast<unsigned>(k.words[i]) << 8) | k.words[i + 1];
        sum &= 0xFFFFu;
        // The checksum is stored high byte first, like the samples, whatever the byte order of the
        // input was.
        EXPECT_EQ((Bytes{static_cast<unsigned char>(sum >> 8), static_cast<unsigned char>(sum & 0xFF)}),
                  Bytes(bytes.end() - 2, bytes.end()));
    }
}

}  // namespace
