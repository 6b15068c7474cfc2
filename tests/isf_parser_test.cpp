// SPDX-License-Identifier: Apache-2.0
// The ISF preamble parser: every keyword's effect and failure, the search for
// the preamble, the curve block header, the fixed values set at "CURVE", the
// image the record packs to and the per-preamble flags.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "core/settings.h"
#include "header/waveform_header.h"
#include "readers/isf_parser.h"
#include "support/harness.h"
#include "support/streams.h"

namespace {

// Drives parseIsfWfmpre with preamble text and compares its return value, its debug output and the
// fields it leaves in conversion->header and conversion->isf. The text becomes a stream, the parse
// runs with standard output captured, and one more character is read to show where the parser
// stopped. The table tests call resetState() before each parse because the parser keeps some flags
// from one preamble to the next. Values a test wants to see overwritten or preserved are therefore
// set after the reset and before the parse. The flag tests near the end leave out the reset on
// purpose, to show what carries over.
struct Parsed {
    int result;
    std::string out;  // standard output during the parse
    int next;         // the character read right after the parse
};

// Opens the stream before the capture starts, so the captured text covers the parser call alone.
// The conversion is changed in place, and the caller inspects it after the return.
Parsed parse(Conversion& c, const std::string& text)
{
    std::FILE* f = streamOf(text);
    testing::internal::CaptureStdout();
    int result = parseIsfWfmpre(c, f);
    // Pushes buffered text into the capture before it is read back.
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    // Has to come after the parse and before fclose. fgetc returns the byte as a value from 0 to
    // 255, so a sample byte 0x80 arrives as 128 and cannot be confused with EOF.
    int next = std::fgetc(f);
    std::fclose(f);
    return {result, out, next};
}

// A whole preamble around keyword text.
std::string pre(const std::string& body)
{
    // The added semicolon ends the last value, since a name or number that runs into the end of
    // the input is lost. CURVE then ends the keyword loop, and "#0" is a block header with no
    // count digits. So pre("NR_PT 4") is ":WFMPRE:NR_PT 4;:CURVE #0".
    return ":WFMPRE:" + body + ";:CURVE #0";
}

// The member hides the free function of the same name, so the call inside it needs the "::".
// Without it the name would find the member itself, which takes one argument.
class ParseIsfWfmpre : public StateTest {
protected:
    // Parses text with the conversion of the test.
    Parsed parse(const std::string& text) { return ::parse(*conversion, text); }
};

}  // namespace

// Each row is one preamble with its expected result, debug text and field check. A value that is
// missing because the input ends right after the keyword's blank gives that keyword's own message,
// while an end of input where the next keyword is expected gives the early EOF message. Fields are
// checked on failing rows too, because a failure does not undo earlier keywords.
TEST_F(ParseIsfWfmpre, EachKeywordSucceedsOrFailsWithItsMessage)
{
    using Check = std::function<void()>;
    struct Case {
        std::string text;
        int result;
        std::string debug;  // what debug mode prints
        Check check;        // on the record in host order
        // Runs between the reset and the parse. Rows use it to plant a value that the parser must
        // overwrite, such as recordLength 9 before "NR_PT 0", or must leave alone, such as trigPos
        // 77 when no record length is known yet. Rows that need no planting omit it and get the
        // empty default.
        Check before = [&] {};
    };
    // The lambdas in the table capture this reference once, before the loop calls resetState().
    // The reset must therefore clear the same header object in place, or the checks would look at
    // the wrong one.
    WaveformHeader& h = conversion->header;
    const std::string eofMsg = "Parse Error early EOF\n";
    // Worked values: YMULT is multiplied by 25, and by a further 256 for two-byte samples, so
    // 0.004 gives 0.1 or 25.6. YOFF is divided by the same factors, so 50 gives 2 or 2/256. The
    // width counts at the moment the keyword is read, so a later BYT_NR does not rescale. PT_OFF
    // becomes offset * 100 / NR_PT: 250 of 500 gives 50, and -123 of 1000 gives -12.3, cut to -12.
    // Results outside the 16-bit range stop at 32767 or -32768, even when the offset itself is too
    // large for 64 bits.
    const Case cases[] = {
        // finding the preamble
        {":WFMPRE:;:CURVE #0", 0, "", [&] { EXPECT_EQ(0, conversion->isf.secondWfmpre); }},
        {":DATA:SOURCE CH1;:WFMPRE:;:CURVE #0", 0,
         "Skipping Symbol DATA\nSkipping Symbol SOURCE\nSkipping Symbol CH1\n", [&] { EXPECT_EQ(0, h.sourceWfm); }},
        {"\"quoted\" 12 WF:;CURVE #0", 0, "Skipping Symbol quoted\nSkipping Symbol 12\n", [&] {}},
        {"BYT_NR 1;CURVE #0;", -1,
         "Skipping Symbol BYT_NR\nSkipping Symbol 1\nSkipping Symbol CURVE\nSkipping Symbol 0\n"
         "Parse Error at WFMPRE\n",
         [&] {}},
        {"", -1, "Parse Error at WFMPRE\n", [&] {}},
        // WFMPRE again
        {pre(":WFMPRE:NR_PT 4"), 0, "", [&] { EXPECT_EQ(1, conversion->isf.secondWfmpre); }},
        // BYT_NR
        {pre("BYT_NR 1"), 0, "", [&] { EXPECT_EQ(0, conversion->isf.twoByteSamples); }, [&] { conversion->isf.twoByteSamples = 1; }},
        {pre("BYT_NR 2"), 0, "", [&] { EXPECT_EQ(1, conversion->isf.twoByteSamples); }},
        {pre("BYT_NR +2"), 0, "", [&] { EXPECT_EQ(1, conversion->isf.twoByteSamples); }},
        {pre("BYT_NR \" 2\""), 0, "", [&] { EXPECT_EQ(1, conversion->isf.twoByteSamples); }},  // leading blank, like strtol
        {pre("BYT_NR \"2 bytes\""), 0, "", [&] { EXPECT_EQ(1, conversion->isf.twoByteSamples); }},
        {pre("BYT_NR 3"), -1, "Parse Error at BYT_NR\n", [&] { EXPECT_EQ(0, conversion->isf.twoByteSamples); }},
        {pre("BYT_NR 0"), -1, "Parse Error at BYT_NR\n", [&] {}},
        {pre("BYT_NR -1"), -1, "Parse Error at BYT_NR\n", [&] {}},
        {pre("BYT_NR 65537"), -1, "Parse Error at BYT_NR\n", [&] { EXPECT_EQ(0, conversion->isf.twoByteSamples); }},
        {pre("BYT_NR 4294967298"), -1, "Parse Error at BYT_NR\n", [&] {}},
        {pre("BYT_NR \"one\""), -1, "Parse Error at BYT_NR\n", [&] {}},
        {":WFMPRE:BYT_NR ", -1, "Parse Error at BYT_NR\n", [&] {}},
        {":WFMPRE:BYT_NR", -1, eofMsg, [&] {}},  // the name itself is lost at the end
        // BIT_NR
        {pre("BIT_NR 8"), 0, "", [&] {}},
        {pre("BYT_NR 2;BIT_NR 16"), 0, "", [&] {}},
        {pre("BYT_NR 1;BIT_NR 16"), -1, "Parse Error at BIT_NR\n", [&] {}},
        {pre("BIT_NR 16"), -1, "Parse Error at BIT_NR\n", [&] {}},
        {pre("BYT_NR 2;BIT_NR 8"), -1, "Parse Error at BIT_NR\n", [&] {}},
        {pre("BIT_NR 65544"), -1, "Parse Error at BIT_NR\n", [&] {}},  // low 16 bits are 8
        {pre("BIT_NR 16"), 0, "", [&] {}, [&] { conversion->isf.twoByteSamples = 1; }},
        {":WFMPRE:BIT_NR ", -1, "Parse Error at BIT_NR\n", [&] {}},
        // ENCDG
        {pre("ENCDG BIN"), 0, "", [&] {}},
        {pre("ENCDG BINARY"), 0, "", [&] {}},
        {pre("ENCDG ASC"), -1, "Parse Error at ENCDG ASC\n", [&] {}},
        {pre("ENCDG BI"), -1, "Parse Error at ENCDG BI\n", [&] {}},
        {pre("ENCDG bin"), -1, "Parse Error at ENCDG bin\n", [&] {}},
        {":WFMPRE:ENCDG ", -1, "Parse Error at ENCDG\n", [&] {}},
        // BN_FMT
        {pre("BN_FMT RI"), 0, "", [&] {}},
        {pre("BN_FMT R"), 0, "", [&] {}},
        {pre("BN_FMT RP"), -1, "Parse Error at BN_FMT\n", [&] {}},
        {pre("BN_FMT RIX"), -1, "Parse Error at BN_FMT\n", [&] {}},
        {":WFMPRE:BN_FMT ", -1, "Parse Error at BN_FMT\n", [&] {}},
        // BYT_OR
        {pre("BYT_OR LSB"), 0, "", [&] { EXPECT_EQ(1, conversion->isf.leastFirst); }},
        {pre("BYT_OR MSB"), 0, "", [&] { EXPECT_EQ(0, conversion->isf.leastFirst); }, [&] { conversion->isf.leastFirst = 1; }},
        {pre("BYT_OR L"), 0, "", [&] { EXPECT_EQ(1, conversion->isf.leastFirst); }},
        {pre("BYT_OR LSBX"), -1, "Parse Error at BYT_OR\n", [&] { EXPECT_EQ(0, conversion->isf.leastFirst); }},
        {pre("BYT_OR lsb"), -1, "Parse Error at BYT_OR\n", [&] {}},
        {":WFMPRE:BYT_OR ", -1, "Parse Error at BYT_OR\n", [&] {}},
        // source names
        {pre("CH2"), 0, "", [&] { EXPECT_EQ(108, h.sourceWfm); }},
        {pre("REF12"), 0, "", [&] { EXPECT_EQ(1147, h.sourceWfm); }},
        {pre("NETWORK"), 0, "", [&] { EXPECT_EQ(976, h.sourceWfm); }},
        {pre("MATH5"), 0, "", [&] { EXPECT_EQ(973, h.sourceWfm); }},
        {pre("Ch2"), 0, "Skipping Symbol Ch2\n", [&] { EXPECT_EQ(0, h.sourceWfm); }},
        // WFID
        {pre("WFID \"Ch1, AC coupling, 1 Volts/div, 10ms/div, 500 points, Hi Res mode\""), 0, "",
         [&] {
             // The mode and the coupling are found inside the longer description: "Hi Res" gives 3
             // and "AC" gives 566.
             EXPECT_EQ(3, h.acqMode);
             EXPECT_EQ(566, h.vertCpl);
         }},
        {pre("WFID \"Ch1, DC coupling, RMS Average mode\""), 0, "",
         [&] {
             // "Average" is recognised although "RMS" stands before it, and "DC" gives 565.
             EXPECT_EQ(4, h.acqMode);
             EXPECT_EQ(565, h.vertCpl);
         }},
        {pre("WFID \"nothing known\""), 0, "",
         [&] {
             // Text with no known phrase writes 0 to both fields instead of keeping what was
             // there.
             EXPECT_EQ(0, h.acqMode);
             EXPECT_EQ(0, h.vertCpl);
         },
         [&] {
             // Nonzero starting values, so that the zeros expected above can only come from the
             // parse.
             h.acqMode = 285;
             h.vertCpl = 565;
         }},
        {":WFMPRE:WFID ", -1, "Parse Error at WFID\n", [&] {}},
        // NR_PT
        {pre("NR_PT 500"), 0, "", [&] { EXPECT_EQ(500u, h.recordLength); }},
        {pre("NR_PT 4294967295"), 0, "", [&] { EXPECT_EQ(4294967295u, h.recordLength); }},
        {pre("NR_PT 0"), 0, "", [&] { EXPECT_EQ(0u, h.recordLength); }, [&] { h.recordLength = 9; }},
        {pre("NR_PT 4294967296"), -1, "Parse Error at NR_PT\n", [&] { EXPECT_EQ(9u, h.recordLength); },
         [&] { h.recordLength = 9; }},
        {pre("NR_PT -1"), -1, "Parse Error at NR_PT\n", [&] {}},
        {pre("NR_PT 99999999999999999999"), -1, "Parse Error at NR_PT\n", [&] {}},
        {":WFMPRE:NR_PT ", -1, "Parse Error at NR_PT\n", [&] {}},
        // PT_FMT
        {pre("PT_FMT Y"), 0, "", [&] {
             // PT_FMT sets two things together, the code in the header and the envelope flag, and
             // they have to agree: 98 goes with 0 and 97 with 1.
             EXPECT_EQ(98, h.minMaxFormat);
             EXPECT_EQ(0, conversion->isf.envelope);
         }},
        {pre("PT_FMT ENV"), 0, "", [&] {
             EXPECT_EQ(97, h.minMaxFormat);
             EXPECT_EQ(1, conversion->isf.envelope);
         }},
        {pre("PT_FMT E"), 0, "", [&] {
             // One letter is enough: "E" has the same effect as "ENV", just as "R" passes for "RI"
             // and "L" for "LSB" in the rows above. Extra letters are refused, as in "RIX" and
             // "LSBX".
             EXPECT_EQ(97, h.minMaxFormat);
             EXPECT_EQ(1, conversion->isf.envelope);
         }},
        {pre("PT_FMT Q"), 0, "", [&] { EXPECT_EQ(0, h.minMaxFormat); }},
        {":WFMPRE:PT_FMT ", -1, "Parse Error at PT_FMT\n", [&] {}},
        // XUNIT, YUNIT
        {pre("XUNIT \"s\""), 0, "", [&] { EXPECT_EQ(610, h.horzUnit); }},
        {pre("XUNIT \"Hz\""), 0, "", [&] { EXPECT_EQ(736, h.horzUnit); }},
        {pre("XUNIT \"sec\""), 0, "", [&] { EXPECT_EQ(0, h.horzUnit); }},
        {":WFMPRE:XUNIT ", -1, "Parse Error at XUNIT\n", [&] {}},
        {pre("YUNIT \"V\""), 0, "", [&] { EXPECT_EQ(609, h.vertUnit); }},
        {pre("YUNIT \"dB\""), 0, "", [&] { EXPECT_EQ(740, h.vertUnit); }},
        {":WFMPRE:YUNIT ", -1, "Parse Error at YUNIT\n", [&] {}},
        // XINCR, XZERO, YZERO
        {pre("XINCR 2.0E-6"), 0, "", [&] { EXPECT_EQ(2.0e-6, h.horzScalePerPoint); }},
        {":WFMPRE:XINCR ", -1, "Parse Error at XINCR\n", [&] {}},
        {pre("XZERO -1.5e-3"), 0, "", [&] { EXPECT_EQ(-1.5e-3, h.horzOffset); }},
        {":WFMPRE:XZERO ", -1, "Parse Error at XZERO\n", [&] {}},
        {pre("YZERO 0.25"), 0, "", [&] { EXPECT_EQ(0.25, h.vertOffset); }},
        {":WFMPRE:YZERO ", -1, "Parse Error at YZERO\n", [&] {}},
        // YMULT and YOFF scale by the sample width in force
        {pre("YMULT 0.004"), 0, "", [&] { EXPECT_DOUBLE_EQ(0.1, h.vertGain); }},
        {pre("BYT_NR 2;YMULT 0.004"), 0, "", [&] { EXPECT_DOUBLE_EQ(25.6, h.vertGain); }},
        {pre("YMULT 0.004;BYT_NR 2"), 0, "", [&] { EXPECT_DOUBLE_EQ(0.1, h.vertGain); }},
        {":WFMPRE:YMULT ", -1, "Parse Error at YMULT\n", [&] {}},
        {pre("YOFF 50"), 0, "", [&] { EXPECT_DOUBLE_EQ(2.0, h.vertPosDiv); }},
        {pre("BYT_NR 2;YOFF 50"), 0, "", [&] { EXPECT_DOUBLE_EQ(2.0 / 256, h.vertPosDiv); }},
        {":WFMPRE:YOFF ", -1, "Parse Error at YOFF\n", [&] {}},
        // PT_OFF: percent of the record, exact, truncating toward zero, clamped
        {pre("NR_PT 500;PT_OFF 250"), 0, "", [&] { EXPECT_EQ(50, h.trigPos); }},
        {pre("NR_PT 3;PT_OFF 1"), 0, "", [&] { EXPECT_EQ(33, h.trigPos); }},
        {pre("NR_PT 3;PT_OFF 2"), 0, "", [&] { EXPECT_EQ(66, h.trigPos); }},
        {pre("NR_PT 1000;PT_OFF -123"), 0, "", [&] { EXPECT_EQ(-12, h.trigPos); }},
        {pre("NR_PT 100;PT_OFF 32767"), 0, "", [&] { EXPECT_EQ(32767, h.trigPos); }},
        {pre("NR_PT 100;PT_OFF 32768"), 0, "", [&] { EXPECT_EQ(32767, h.trigPos); }},
        {pre("NR_PT 100;PT_OFF -32768"), 0, "", [&] { EXPECT_EQ(-32768, h.trigPos); }},
        {pre("NR_PT 100;PT_OFF -32769"), 0, "", [&] { EXPECT_EQ(-32768, h.trigPos); }},
        {pre("NR_PT 1;PT_OFF 1000"), 0, "", [&] { EXPECT_EQ(32767, h.trigPos); }},
        {pre("NR_PT 100000000;PT_OFF 50000000"), 0, "", [&] { EXPECT_EQ(50, h.trigPos); }},
        {pre("NR_PT 4294967295;PT_OFF 4294967294"), 0, "", [&] { EXPECT_EQ(99, h.trigPos); }},
        {pre("NR_PT 4294967295;PT_OFF 2147483648"), 0, "", [&] { EXPECT_EQ(50, h.trigPos); }},
        {pre("NR_PT 7;PT_OFF 99999999999999999999"), 0, "", [&] { EXPECT_EQ(32767, h.trigPos); }},
        {pre("NR_PT 4294967295;PT_OFF 9223372036854775807"), 0, "", [&] { EXPECT_EQ(32767, h.trigPos); }},
        {pre("NR_PT 4294967295;PT_OFF -99999999999999999999"), 0, "", [&] { EXPECT_EQ(-32768, h.trigPos); }},
        {pre("NR_PT 0;PT_OFF 5"), 0, "", [&] { EXPECT_EQ(77, h.trigPos); }, [&] { h.trigPos = 77; }},
        {pre("PT_OFF 5"), 0, "", [&] { EXPECT_EQ(77, h.trigPos); }, [&] { h.trigPos = 77; }},
        {pre("PT_OFF 5;NR_PT 10"), 0, "", [&] { EXPECT_EQ(77, h.trigPos); }, [&] { h.trigPos = 77; }},
        {":WFMPRE:NR_PT 10;PT_OFF ", -1, "Parse Error at PT_OFF\n", [&] {}},
        // other tokens in the keyword loop
        {pre("PT_ORDER LINEAR;COMPOSITION COMPOSITE_YT"), 0,
         "Skipping Symbol PT_ORDER\nSkipping Symbol LINEAR\nSkipping Symbol COMPOSITION\n"
         "Skipping Symbol COMPOSITE_YT\n",
         [&] {}},
        {pre("\"text\";42"), 0, "Skipping Symbol text\nSkipping Symbol 42\n", [&] {}},
        // a keyword without its value takes the next token
        {pre("NR_PT;YMULT 2"), 0, "Skipping Symbol 2\n", [&] {
             // The token YMULT is consumed as the value of NR_PT. It holds no digits, so the
             // length becomes 0 in place of the planted 5. YMULT then never acts as a keyword,
             // which leaves vertGain at 0 and the "2" to be skipped as a stray token.
             EXPECT_EQ(0u, h.recordLength);
             EXPECT_EQ(0.0, h.vertGain);
         }, [&] { h.recordLength = 5; }},
        {pre("PT_FMT Y;Y \"Volts\""), 0, "", [&] {
             // The first Y is the value of PT_FMT. The second one is read as a keyword and, being
             // an abbreviation, resolves to YUNIT, which takes "Volts" and gives the same code as
             // "V".
             EXPECT_EQ(98, h.minMaxFormat);
             EXPECT_EQ(609, h.vertUnit);
         }},
        // a later occurrence overwrites an earlier one
        {pre("NR_PT 4;NR_PT 6"), 0, "", [&] { EXPECT_EQ(6u, h.recordLength); }},
        // end of input in the keyword loop
        {":WFMPRE:BYT_NR 1;", -1, eofMsg, [&] { EXPECT_EQ(0, conversion->isf.twoByteSamples); }, [&] { conversion->isf.twoByteSamples = 1; }},
        {":WFMPRE:NR_PT 5;CURVE", -1, eofMsg, [&] { EXPECT_EQ(5u, h.recordLength); }},
        {":WFMPRE:", -1, eofMsg, [&] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "preamble '" << c.text << "'");
        // Both passes expect the same result and the same fields, so debug mode may add output but
        // must not change the parse.
        for (int debug : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "debug " << debug);
            // Needed for every pass, not just every row. If twoByteSamples stayed 1 after a
            // "BYT_NR 2" row, the plain "BIT_NR 16" row would succeed instead of failing.
            resetState();
            // Set after the reset, so that the value for this pass is the one in force during the
            // parse.
            settings.debug = debug;
            c.before();
            Parsed p = parse(c.text);
            EXPECT_EQ(c.result, p.result);
            EXPECT_EQ(debug ? c.debug : "", p.out);
            c.check();
        }
    }
}

// The texts are built with an explicit length because a string made from a plain literal would end
// at its first NUL. For NR_PT the literal is also split after the NUL, since "\034" would be read
// as a single octal escape. The 13 characters there are the keyword, a blank, two quotes, "12",
// the NUL and "34".
TEST_F(ParseIsfWfmpre, TextsEndAtANulByteInsideAQuotedString)
{
    struct Case {
        std::string text;
        std::function<void()> check;
    };
    WaveformHeader& h = conversion->header;
    const Case cases[] = {
        // with the whole text "Sample", which stands first in the table, would win
        {pre(std::string("WFID \"Average\0Sample AC coupling\"", 33)), [&] {
             // Only "Average" is seen. The coupling stands after the NUL, so vertCpl is 0 although
             // the quoted string contains "AC".
             EXPECT_EQ(4, h.acqMode);
             EXPECT_EQ(0, h.vertCpl);
         }},
        {pre(std::string("NR_PT \"12\0" "34\"", 13)), [&] { EXPECT_EQ(12u, h.recordLength); }},
        {pre(std::string("XUNIT \"\0Hz\"", 11)), [&] { EXPECT_EQ(609, h.horzUnit); }},  // empty text: first row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(asText(Bytes(c.text.begin(), c.text.end())));
        resetState();
        Parsed p = parse(c.text);
        // Stops the test on a failed parse, since the field checks assume the whole preamble was
        // read.
        ASSERT_EQ(0, p.result);
        c.check();
    }
    // ENCDG has no field to inspect, so this case is checked by its failure. The message shows
    // "ASC" alone, so the "BIN" behind the NUL neither makes the value acceptable nor gets
    // printed.
    resetState();
    settings.debug = 1;
    Parsed p = parse(pre(std::string("ENCDG \"ASC\0BIN\"", 15)));
    EXPECT_EQ(-1, p.result);
    EXPECT_EQ("Parse Error at ENCDG ASC\n", p.out);
}

// After CURVE the parser expects exactly one blank, a '#', one digit giving the number of count
// digits, and then those digits. For " #250XY" the digit 2 covers "50", and the stream is left at
// 'X', the first sample. A tab, a second blank or a missing '#' fails, and so does an end of input
// before the last count digit. The count is not compared with the record length: NR_PT is 2 in all
// rows, yet a count of 50 is accepted.
TEST_F(ParseIsfWfmpre, ChecksAndSkipsTheCurveBlockHeader)
{
    struct Case {
        std::string after;  // what follows the letters CURVE
        int result;
        int next;  // the first character after the parse
    };
    const Case cases[] = {
        {" #250XY", 0, 'X'},
        {" #0Q", 0, 'Q'},
        {" #3500\x80", 0, 0x80},
        {" #/Z", 0, 'Z'},             // a count below zero skips nothing
        {" #9123456789W", 0, 'W'},
        {" #250", 0, EOF},            // no samples: still a sound header
        {"#250XY", -1, 0},
        {"  #250XY", -1, 0},
        {" 250XY", -1, 0},
        {"\t#250XY", -1, 0},
        {" ", -1, 0},
        {" #", -1, 0},
        {" #3", -1, 0},
        {" #35", -1, 0},
        {" #350", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "after CURVE '" << c.after << "'");
        resetState();
        settings.debug = 1;
        // The row's text follows the letters directly, so a row without a leading blank yields
        // "CURVE#250XY". The tokenizer still returns CURVE there and pushes the '#' back, which
        // lets the parser notice that the blank is missing.
        Parsed p = parse(":WFMPRE:NR_PT 2;:CURVE" + c.after);
        EXPECT_EQ(c.result, p.result);
        // Debug mode is on here, so an empty output shows that these failures are silent, unlike a
        // bad keyword value.
        EXPECT_EQ("", p.out);  // no message for the curve header
        // After a failure the stream position is left unspecified. Rows with result -1 carry 0 in
        // next, and it is not compared.
        if (c.result == 0) {
            EXPECT_EQ(c.next, p.next);
        }
    }
}

// Runs the same preamble as Y and as ENV, because four of the filled fields depend on the envelope
// flag while the others are the same for both.
TEST_F(ParseIsfWfmpre, FillsTheFieldsAPreambleDoesNotCarry)
{
    for (const char* format : {"Y", "ENV"}) {
        SCOPED_TRACE(format);
        bool envelope = std::string(format) == "ENV";
        resetState();
        WaveformHeader& h = conversion->header;
        // These three get nonzero values after the reset, so that a parser which cleared or filled
        // them would be caught at the end of the loop.
        h.acqLength = 1234;
        h.acqTrigPos = 0.25;
        h.acqCharge = 32;
        Parsed p = parse(std::string(":WFMPRE:NR_PT 500;XINCR 2.0E-4;PT_FMT ") + format + ";:CURVE #0");
        ASSERT_EQ(0, p.result);
        EXPECT_EQ(0.0, h.vertPos);
        EXPECT_EQ(0.496, h.horzPos);
        EXPECT_EQ(1.0, h.vertZoom);
        EXPECT_EQ(1.0, h.horzZoom);
        // NR_PT times XINCR, here 0.1. The product is computed the same way as a double, so an
        // exact comparison is fair.
        EXPECT_EQ(500.0 * 2.0E-4, h.duration);
        EXPECT_EQ(98, h.invertState);
        EXPECT_EQ(50, h.sampleDensity);
        EXPECT_EQ(500, h.burstSegmentLength);
        EXPECT_EQ(2, h.videoTrigLineNumber);
        EXPECT_EQ(1, h.field);
        EXPECT_EQ(525, h.frameSize);
        EXPECT_EQ(6.3556e-05, h.lineWidth);
        EXPECT_EQ(936, h.standard);
        // From here to acqModeAndDigInfo the expected value follows PT_FMT.
        EXPECT_EQ(envelope ? 2 : 1, h.cHeaderIndex);
        EXPECT_EQ(envelope ? 0x4000 : 0, h.interpType);
        EXPECT_EQ(envelope ? 0 : 14252, h.ttOffset);
        // The cast turns 0xAA00 into -22016. Without it the expected value would be 43520, which a
        // signed 16-bit field can never equal.
        EXPECT_EQ(envelope ? static_cast<std::int16_t>(0xAA00) : 0, h.acqModeAndDigInfo);
        EXPECT_EQ(0, h.realPointOffset);
        EXPECT_EQ(1, h.realPointSpacing);
        // the extended fields are never touched
        EXPECT_EQ(1234u, h.acqLength);
        EXPECT_EQ(0.25, h.acqTrigPos);
        EXPECT_EQ(32, h.acqCharge);
    }
}

// The expected product is 2147483647.5. A length passed through a signed 32-bit type would become
// -1 and give -0.5.
TEST_F(ParseIsfWfmpre, DurationUsesTheWholeUnsignedLength)
{
    Parsed p = parse(":WFMPRE:NR_PT 4294967295;XINCR 0.5;:CURVE #0");
    ASSERT_EQ(0, p.result);
    EXPECT_EQ(4294967295.0 * 0.5, conversion->header.duration);
}

// Checks byte positions in the packed image as well as values, so it ties the parser's fields to
// encodeShortImage. The parser itself leaves the fields in host order, as the direct comparisons
// before the encoding show.
TEST_F(ParseIsfWfmpre, LeavesTheRecordReadyToPackBigEndian)
{
    conversion->header.acqLength = 7;
    Parsed p = parse(":WFMPRE:NR_PT 500;XZERO 1.0;PT_FMT Y;CH2;:CURVE #0");
    ASSERT_EQ(0, p.result);
    EXPECT_EQ(500u, conversion->header.recordLength);
    EXPECT_EQ(1.0, conversion->header.horzOffset);
    EXPECT_EQ(7u, conversion->header.acqLength);
    unsigned char image[shortImageLength];
    encodeShortImage(conversion->header, image);
    // Takes the width explicitly because the image contains zero bytes, which would end a plain C
    // string. The expected texts that contain zeros are given a length for the same reason.
    auto at = [&](int offset, int width) { return std::string(reinterpret_cast<const char*>(image) + offset, width); };
    // 500 is 0x1F4, stored with the most significant byte first.
    EXPECT_EQ(std::string("\x00\x00\x01\xF4", 4), at(82, 4));                      // recordLength
    EXPECT_EQ(std::string("\x3F\xDF\xBE\x76\xC8\xB4\x39\x58", 8), at(8, 8));  // horzPos 0.496
    EXPECT_EQ(std::string("\x00\x62", 2), at(34, 2));                              // minMaxFormat
    EXPECT_EQ(std::string("\x00\x6C", 2), at(94, 2));                              // sourceWfm
    // 14252 is 0x37AC, the value set for a preamble that is not an envelope.
    EXPECT_EQ(std::string("\x37\xAC", 2), at(116, 2));                             // ttOffset
}

// BYT_NR 3 fails after two good keywords, and their values stay. A caller that gets -1 must
// therefore treat the header as partly filled, not as unchanged.
TEST_F(ParseIsfWfmpre, KeepsWhatTheKeywordsSetOnFailure)
{
    Parsed p = parse(":WFMPRE:NR_PT 500;XZERO 1.0;BYT_NR 3;:CURVE #0");
    ASSERT_EQ(-1, p.result);
    EXPECT_EQ(500u, conversion->header.recordLength);
    EXPECT_EQ(1.0, conversion->header.horzOffset);
}

// Both flags describe one preamble only, so a value left by the previous one must not leak into
// the next. No reset is made between the parses here, which is what gives the test its meaning.
TEST_F(ParseIsfWfmpre, ClearsTheTavrinelAndEnvelopeFlagsForEveryPreamble)
{
    conversion->isf.secondWfmpre = 1;
    conversion->isf.envelope = 1;
    ASSERT_EQ(0, parse(":WFMPRE:PT_FMT Y;:CURVE #0").result);
    EXPECT_EQ(0, conversion->isf.secondWfmpre);
    EXPECT_EQ(0, conversion->isf.envelope);

    // Cleared even when the preamble then fails.
    conversion->isf.secondWfmpre = 1;
    conversion->isf.envelope = 1;
    // This preamble has no PT_FMT and never reaches CURVE, so neither can be what clears the
    // flags. The clearing has to happen before the keywords are handled.
    ASSERT_EQ(-1, parse(":WFMPRE:BYT_NR 9;").result);
    EXPECT_EQ(0, conversion->isf.secondWfmpre);
    EXPECT_EQ(0, conversion->isf.envelope);

    // First preamble ENV with one WFMPRE, second two WFMPRE and Y.
    ASSERT_EQ(0, parse(":WFMPRE:PT_FMT ENV;:CURVE #0").result);
    EXPECT_EQ(0, conversion->isf.secondWfmpre);
    EXPECT_EQ(1, conversion->isf.envelope);
    // Starts with envelope still 1 from the parse before. The second WFMPRE raises the other flag.
    ASSERT_EQ(0, parse(":WFMPRE:PT_FMT Y;:WFMPRE:NR_PT 1;:CURVE #0").result);
    EXPECT_EQ(1, conversion->isf.secondWfmpre);
    EXPECT_EQ(0, conversion->isf.envelope);
}

// The opposite rule to the test above: twoByteSamples and leastFirst survive into the next
// preamble. Clearing them at the start of a parse would change how samples are described when a
// later preamble omits BYT_NR or BYT_OR.
TEST_F(ParseIsfWfmpre, KeepsTheSampleFormatFlagsWhenTheirKeywordsAreAbsent)
{
    ASSERT_EQ(0, parse(":WFMPRE:BYT_NR 2;BYT_OR LSB;:CURVE #0").result);
    EXPECT_EQ(1, conversion->isf.twoByteSamples);
    EXPECT_EQ(1, conversion->isf.leastFirst);
    // Neither format keyword appears, and no reset comes before this parse.
    ASSERT_EQ(0, parse(":WFMPRE:NR_PT 3;:CURVE #0").result);
    EXPECT_EQ(1, conversion->isf.twoByteSamples);
    EXPECT_EQ(1, conversion->isf.leastFirst);
}

// Ties isfPreamble to the parser, so a change in the text it generates or in the keyword handling
// shows up here. The 16-bit case also switches to least significant byte first.
TEST_F(ParseIsfWfmpre, ReadsTheGeneratorsPreambleInBothSampleWidths)
{
    for (bool twoBytes : {false, true}) {
        SCOPED_TRACE(twoBytes ? "16-bit" : "8-bit");
        resetState();
        // The extra byte plays the first sample. Reading it back as p.next proves that the parser
        // stops exactly where the block header ends.
        Parsed p = parse(isfPreamble(500, twoBytes, twoBytes) + "\x12");
        ASSERT_EQ(0, p.result);
        EXPECT_EQ(0x12, p.next);
        const WaveformHeader& h = conversion->header;
        EXPECT_EQ(twoBytes ? 1 : 0, conversion->isf.twoByteSamples);
        EXPECT_EQ(twoBytes ? 1 : 0, conversion->isf.leastFirst);
        EXPECT_EQ(107, h.sourceWfm);
        EXPECT_EQ(565, h.vertCpl);
        EXPECT_EQ(285, h.acqMode);
        EXPECT_EQ(500u, h.recordLength);
        EXPECT_EQ(98, h.minMaxFormat);
        EXPECT_EQ(610, h.horzUnit);
        EXPECT_EQ(2.0e-4, h.horzScalePerPoint);
        EXPECT_EQ(0.0, h.horzOffset);
        EXPECT_EQ(50, h.trigPos);
        EXPECT_EQ(609, h.vertUnit);
        // The gain is the same for both widths, so the text must carry a YMULT 256 times smaller
        // for 16-bit samples: 0.004 * 25 and 0.000015625 * 25 * 256 are both 0.1.
        EXPECT_DOUBLE_EQ(0.1, h.vertGain);
        EXPECT_EQ(0.0, h.vertPosDiv);
        EXPECT_EQ(0.0, h.vertOffset);
    }
}
