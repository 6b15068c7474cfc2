// SPDX-License-Identifier: Apache-2.0
// The picture export (--svg) run by the built program, checked by the real
// readers: xmllint for well-formedness, rsvg-convert and headless Chromium
// for what the picture shows, read back pixel by pixel from their PNGs.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/picture_layout.h"
#include "support/png_image.h"

namespace {

// The picture of a single record is this high, in pixels.
constexpr int pictureHeight = 788;

// The trace is drawn in a strong blue (#1565c0), the trigger mark in
// orange; the graticule and the text are neutral greys. A pixel blended
// from either with the light background keeps its hue.
bool isTrace(const std::array<int, 4>& p)
{
    return p[2] >= p[0] + 60 && p[2] >= p[1] + 30;
}

bool isTrigger(const std::array<int, 4>& p)
{
    return p[0] >= p[2] + 80 && p[0] >= p[1] + 40;
}

struct Pixel {
    int x;
    int y;
};

std::vector<Pixel> pixelsWhere(const RgbaImage& image, bool (*test)(const std::array<int, 4>&))
{
    std::vector<Pixel> found;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (test(image.at(x, y)))
                found.push_back({x, y});
    return found;
}

int medianY(std::vector<Pixel> pixels)
{
    if (pixels.empty())
        return -1;
    std::vector<int> ys;
    for (const Pixel& p : pixels)
        ys.push_back(p.y);
    std::nth_element(ys.begin(), ys.begin() + ys.size() / 2, ys.end());
    return ys[ys.size() / 2];
}

void writeWfmFile(const std::string& path, const WfmSpec& spec, const SampleFn& sample)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, out) << path;
    emitWfm(spec, sample, fileSink(out));
    ASSERT_EQ(0, std::fclose(out));
}

void writeIsfFile(const std::string& path, std::uint32_t points, bool twoBytes, const SampleFn& sample)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, out) << path;
    emitIsf(isfPreamble(points, twoBytes, false), points, twoBytes, false, sample, fileSink(out));
    ASSERT_EQ(0, std::fclose(out));
}

// The kinds of input, each holding the sample's own value v as its form
// stores it: the short form and 16-bit ISF the whole word, the extended form
// and 8-bit ISF its high byte.
enum class Input { shortForm, extendedForm, isf8, isf16 };

std::string inputName(Input kind)
{
    switch (kind) {
    case Input::shortForm:
        return "in.wfm";
    case Input::extendedForm:
        return "in.wf1";
    case Input::isf8:
    case Input::isf16:
        break;
    }
    return "in.isf";
}

// Writes an input of the kind with `points` samples of value(i) (a v whose
// low byte is 0 for the 8-bit kinds); returns its name.
std::string writeInput(const TempDir& dir, Input kind, std::uint32_t points,
                       const std::function<std::int16_t(std::uint64_t)>& value)
{
    std::string name = inputName(kind);
    auto word = [value](std::uint64_t i) { return static_cast<std::uint16_t>(value(i)); };
    auto high = [value](std::uint64_t i) { return static_cast<std::uint16_t>(static_cast<std::uint16_t>(value(i)) >> 8); };
    WfmSpec spec;
    spec.header = exampleHeader(points);
    switch (kind) {
    case Input::shortForm:
        writeWfmFile(dir.file(name), spec, word);
        break;
    case Input::extendedForm:
        spec.extended = true;
        spec.header.acqLength = points;
        spec.header.acqTrigPos = 0.5;
        spec.header.acqCharge = 16;
        writeWfmFile(dir.file(name), spec, high);
        break;
    case Input::isf8:
        writeIsfFile(dir.file(name), points, false, high);
        break;
    case Input::isf16:
        writeIsfFile(dir.file(name), points, true, word);
        break;
    }
    return name;
}

// Converts name with --svg in dir; returns the picture's name.
std::string makePicture(const TempDir& dir, const std::string& name)
{
    RunResult run = runProgram(dir.path(), {"--svg", name});
    EXPECT_EQ(0, run.status) << run.err;
    std::string svg = name.substr(0, name.find('.') + 1) + "svg";
    EXPECT_TRUE(fileExists(dir.file(svg))) << svg;
    return svg;
}

// Checks the picture with xmllint and renders it with rsvg-convert, both
// without a word on either stream.
RgbaImage render(const TempDir& dir, const std::string& svg)
{
    RunResult lint = runCommand(dir.path(), "/usr/bin/xmllint", {"--noout", svg});
    EXPECT_EQ(0, lint.status) << lint.err;
    EXPECT_EQ("", lint.err);
    std::string png = svg + ".png";
    RunResult draw = runCommand(dir.path(), "/usr/bin/rsvg-convert", {"-o", png, svg});
    EXPECT_EQ(0, draw.status) << draw.err;
    EXPECT_EQ("", draw.err);
    EXPECT_EQ("", draw.out);
    std::string why;
    RgbaImage image = readPng(dir.file(png), &why);
    EXPECT_EQ(pictureWidth, image.width) << why;
    EXPECT_EQ(pictureHeight, image.height);
    return image;
}

// The trace's pixels, none of which may lie outside the frame (give or
// take the line's width).
std::vector<Pixel> traceInFrame(const RgbaImage& image)
{
    std::vector<Pixel> trace = pixelsWhere(image, isTrace);
    for (const Pixel& p : trace) {
        EXPECT_TRUE(p.x >= frameLeft - 3 && p.x <= frameLeft + frameWidth + 3 && p.y >= frameTop - 3 &&
                    p.y <= frameTop + frameHeight + 3)
            << "trace at " << p.x << "," << p.y;
        if (testing::Test::HasFailure())
            break;
    }
    return trace;
}

// The text elements of a picture, whole.
std::vector<std::string> textElementsOf(const std::string& svg)
{
    std::vector<std::string> elements;
    static const std::regex element("<text[^>]*>.*?</text>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it)
        elements.push_back(it->str());
    return elements;
}

// What each text element says, its tspans run in.
std::vector<std::string> textsOf(const std::string& svg)
{
    std::vector<std::string> texts;
    static const std::regex tag("<[^>]*>");
    for (const std::string& element : textElementsOf(svg))
        texts.push_back(std::regex_replace(element, tag, ""));
    return texts;
}

struct Box {
    int left;
    int top;
    int right;  // inclusive
    int bottom;
};

// Where the ink of each text element lies: each is drawn alone on a clear
// picture of the same size, and its opaque pixels bounded.
std::vector<Box> textBoxes(const TempDir& dir, const std::string& svg)
{
    std::vector<Box> boxes;
    const std::string root = svg.substr(0, svg.find('>', svg.find("<svg")) + 1);
    int n = 0;
    for (const std::string& element : textElementsOf(svg)) {
        std::string name = "text" + std::to_string(n++) + ".svg";
        writeFileText(dir.file(name), root + "\n" + element + "\n</svg>\n");
        RunResult draw = runCommand(dir.path(), "/usr/bin/rsvg-convert", {"-o", name + ".png", name});
        EXPECT_EQ(0, draw.status) << draw.err;
        std::string why;
        RgbaImage image = readPng(dir.file(name + ".png"), &why);
        EXPECT_EQ(pictureWidth, image.width) << why;
        Box box{image.width, image.height, -1, -1};
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (image.at(x, y)[3] > 64)
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
        EXPECT_GE(box.right, 0) << element << " shows nothing";
        boxes.push_back(box);
    }
    return boxes;
}

}  // namespace

TEST(SvgExport, ExamplesAreWellFormedAndShowTheirTrace)
{
    struct Case {
        const char* example;
        const char* messages;
    };
    const Case cases[] = {
        {"sine.wfm", "Creating sine.svg\n"},
        {"burst.wf1", "Creating burst.svg\n"},
        {"capture.isf", "Creating2 capture.svg\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.example);
        TempDir dir;
        writeFileBytes(dir.file(c.example), readFileBytes(std::string(VELTRANE_SOURCE_DIR) + "/examples/" + c.example));
        RunResult run = runProgram(dir.path(), {"--svg", c.example});
        EXPECT_EQ(0, run.status);
        EXPECT_EQ(c.messages, run.err);
        EXPECT_EQ("", run.out);
        std::string svg = std::string(c.example).substr(0, std::string(c.example).find('.')) + ".svg";
        RgbaImage image = render(dir, svg);
        // A sine of three periods across the record: the trace reaches
        // nearly every column and rises and falls about three divisions.
        std::vector<Pixel> trace = traceInFrame(image);
        std::set<int> columns;
        int highest = pictureHeight;
        int lowest = 0;
        for (const Pixel& p : trace) {
            columns.insert(p.x);
            highest = std::min(highest, p.y);
            lowest = std::max(lowest, p.y);
        }
        EXPECT_GE(columns.size(), 780u);
        EXPECT_NEAR(centreY - 3 * 80, highest, 8);
        EXPECT_NEAR(centreY + 3 * 80, lowest, 8);
    }
}

TEST(SvgExport, OneSampleSpikeInMillionsOfPointsShows)
{
    struct Case {
        Input kind;
        std::uint32_t points;
        std::uint32_t spikeAt;
    };
    const Case cases[] = {
        {Input::shortForm, 4000000, 2345678},
        {Input::isf8, 3000000, 1000001},
        {Input::extendedForm, 3000000, 2999999},  // the very last sample
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        TempDir flatDir;
        TempDir spikeDir;
        std::string flat = writeInput(flatDir, c.kind, c.points, [](std::uint64_t) { return 0; });
        std::string spike = writeInput(spikeDir, c.kind, c.points, [&](std::uint64_t i) {
            return static_cast<std::int16_t>(i == c.spikeAt ? 100 * 256 : 0);
        });
        std::string flatSvg = makePicture(flatDir, flat);
        std::string spikeSvg = makePicture(spikeDir, spike);
        EXPECT_LT(readFileBytes(flatDir.file(flatSvg)).size(), 400000u);
        EXPECT_LT(readFileBytes(spikeDir.file(spikeSvg)).size(), 400000u);

        // Flat: the trace stays on the centre line.
        for (const Pixel& p : traceInFrame(render(flatDir, flatSvg)))
            ASSERT_LE(std::abs(p.y - centreY), 3) << p.x << "," << p.y;
        // The spike: a stroke up to four divisions (100 steps of the high
        // byte) in the spike's column, and nowhere else above the line.
        int column = frameLeft + static_cast<int>(std::uint64_t{c.spikeAt} * frameWidth / c.points);
        int top = centreY;
        for (const Pixel& p : traceInFrame(render(spikeDir, spikeSvg))) {
            if (p.y >= centreY - 3)
                continue;
            ASSERT_LE(std::abs(p.x - column), 2) << p.x << "," << p.y;
            top = std::min(top, p.y);
        }
        EXPECT_NEAR(centreY - 4 * 80, top, 3);
    }
}

TEST(SvgExport, HeldValuesAreDrawnAtTheirDivisionAndClippedAtTheEdges)
{
    struct Level {
        std::int16_t v;
        int y;  // where the trace must lie
    };
    const Level levels[] = {
        {2 * 6400, centreY - 2 * 80},
        {-2 * 6400, centreY + 2 * 80},
        {static_cast<std::int16_t>(127 * 256), frameTop},  // beyond four divisions: the top line
        {static_cast<std::int16_t>(-128 * 256), frameTop + frameHeight},
        {0, centreY},
    };
    const Input kinds[] = {Input::shortForm, Input::extendedForm, Input::isf8, Input::isf16};
    const std::uint32_t lengths[] = {300, 20000};  // a line through the points; strokes per column
    for (Input kind : kinds) {
        for (std::uint32_t points : lengths) {
            std::vector<int> drawnAt;
            for (const Level& level : levels) {
                SCOPED_TRACE(testing::Message() << "input " << static_cast<int>(kind) << ", " << points
                                                << " points, v " << level.v);
                TempDir dir;
                std::string name = writeInput(dir, kind, points, [&](std::uint64_t) { return level.v; });
                std::vector<Pixel> trace = traceInFrame(render(dir, makePicture(dir, name)));
                ASSERT_FALSE(trace.empty());
                drawnAt.push_back(medianY(trace));
                EXPECT_NEAR(level.y, drawnAt.back(), 2);
            }
            // +2 divisions above -2 divisions.
            EXPECT_LT(drawnAt[0], drawnAt[1]);
        }
    }
}

TEST(SvgExport, TriggerIsMarkedWhereTimeZeroLies)
{
    struct Case {
        const char* what;
        bool extended;
        std::int16_t trigPos;
        double acqTrigPos;
        double horzOffset;  // an ISF XZERO cannot reach a binary waveform file: 0
        int x;              // -1: no mark
    };
    const Case cases[] = {
        {"short form, trigger at 50 %", false, 50, 0, 0, frameLeft + 400},
        {"short form, trigger at 25 %", false, 25, 0, 0, frameLeft + 200},
        {"short form, trigger at 0 %", false, 0, 0, 0, frameLeft},
        {"short form, trigger after the record", false, 150, 0, 0, -1},
        {"short form, trigger before the record", false, -10, 0, 0, -1},
        {"extended form, trigger at 75 %", true, 0, 0.75, 0, frameLeft + 600},
        {"extended form, trigger after the record", true, 0, 1.5, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WfmSpec spec;
        spec.header = exampleHeader(1000);
        spec.header.trigPos = c.trigPos;
        std::string name = "t.wfm";
        if (c.extended) {
            spec.extended = true;
            spec.header.acqLength = 1000;
            spec.header.acqTrigPos = c.acqTrigPos;
            spec.header.acqCharge = 16;
            name = "t.wf1";
        }
        writeWfmFile(dir.file(name), spec, [](std::uint64_t i) { return static_cast<std::uint16_t>(i % 7 * 256); });
        std::vector<Pixel> mark = pixelsWhere(render(dir, makePicture(dir, name)), isTrigger);
        if (c.x < 0) {
            EXPECT_TRUE(mark.empty());
            continue;
        }
        ASSERT_FALSE(mark.empty());
        int flag = 0;
        for (const Pixel& p : mark) {
            EXPECT_LE(std::abs(p.x - c.x), 8) << p.x << "," << p.y;
            if (p.y < frameTop)
                ++flag;
        }
        EXPECT_GT(flag, 40);  // the flag above the frame
    }
}

TEST(SvgExport, LabelsGiveTheScalesTheLinesAndTheEdges)
{
    TempDir dir;
    WfmSpec spec;
    spec.header = exampleHeader(1000);
    spec.header.vertGain = 0.5;        // a division is 0.5 V
    spec.header.vertPosDiv = 1;        // the centre line at -0.5 V
    spec.header.horzScalePerPoint = 1e-6;
    spec.header.trigPos = 20;          // the record from -200 us to 800 us
    spec.header.sourceWfm = 108;
    writeWfmFile(dir.file("lab.wfm"), spec, [](std::uint64_t) { return 0; });
    std::string svg = readFileText(dir.file(makePicture(dir, "lab.wfm")));
    render(dir, "lab.svg");
    std::vector<std::string> texts = textsOf(svg);
    const char* const expected[] = {
        "lab.wfm",
        "Ch2, DC coupling, 500mVolts/div, 50us/div, 1000 points, Sample mode",
        "1.5 Volts",      // the top line: 4 divisions above the centre
        "-500 mVolts",    // the centre line
        "-2.5 Volts",     // the bottom line
        "500 mVolts/div",
        // 1000 points of 1 us across 10 divisions
        "100 \xC2\xB5s/div (record spread over 10 div)",
        "-200 \xC2\xB5s",   // the left edge
        "800 \xC2\xB5s",    // the right edge
    };
    for (const char* text : expected)
        EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), text)) << text;
}

TEST(SvgExport, LabelsKeepToOneStyleAndSayWhenTheRecordIsSpread)
{
    struct Case {
        const char* what;
        const char* example;        // from examples/, or else built
        std::uint32_t points;       // of the built record
        double horzScalePerPoint;   // of the built record
        std::vector<std::string> labels;  // the lines, the scales and the edges
    };
    const std::string spread = " (record spread over 10 div)";
    const Case cases[] = {
        // 500 points: 50 a division, as the summary counts them.
        {"sine.wfm", "sine.wfm", 0, 0,
         {"400 mVolts", "0 Volts", "-400 mVolts", "100 mVolts/div", "10 ms/div", "-50 ms", "50 ms"}},
        {"burst.wf1, 400 points", "burst.wf1", 0, 0,
         {"400 mVolts", "0 Volts", "-400 mVolts", "100 mVolts/div", "8 ms/div" + spread, "-40 ms", "40 ms"}},
        {"20 M points", nullptr, 20000000, 2e-4,
         {"400 mVolts", "0 Volts", "-400 mVolts", "100 mVolts/div", "400 s/div" + spread, "-2 ks", "2 ks"}},
        // Just under a second a division: the next prefix, not "1000 ms".
        {"rounding up to the next prefix", nullptr, 500, 0.9999999 / 50,
         {"100 mVolts/div", "1 s/div", "-5 s", "5 s"}},
    };
    // Every label but the name, the summary and the note on the drawing:
    // a number, a space, the prefixed unit.
    const std::regex style("-?([0-9.]+(e[-+][0-9]+)?|nan|inf) (f|p|n|\xC2\xB5|m|k|M|G|T|P)?(Volts|s)(/div)?"
                           "( \\(record spread over 10 div\\))?");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string name;
        if (c.example != nullptr) {
            name = c.example;
            writeFileBytes(dir.file(name), readFileBytes(std::string(VELTRANE_SOURCE_DIR) + "/examples/" + name));
        } else {
            name = "built.wf1";
            WfmSpec spec;
            spec.extended = true;
            spec.header = exampleHeader(c.points);
            spec.header.horzScalePerPoint = c.horzScalePerPoint;
            spec.header.acqLength = c.points;
            spec.header.acqTrigPos = 0.5;
            spec.header.acqCharge = 16;
            writeWfmFile(dir.file(name), spec, [](std::uint64_t i) { return static_cast<std::uint16_t>(i % 50); });
        }
        RunResult info = runProgram(dir.path(), {"-i", "--svg", name});
        ASSERT_EQ(0, info.status) << info.err;
        std::string svgName = name.substr(0, name.find('.')) + ".svg";
        std::string svg = readFileText(dir.file(svgName));
        std::vector<std::string> texts = textsOf(svg);
        ASSERT_GE(texts.size(), 3u);
        // The name, then the summary exactly as -i prints it.
        EXPECT_EQ(name, texts[1]);
        std::string infoLine = info.err.substr(info.err.find('\n') + 1);
        EXPECT_EQ(infoLine.substr(0, infoLine.find('\n')), texts[2]);
        for (const std::string& label : c.labels)
            EXPECT_TRUE(std::find(texts.begin(), texts.end(), label) != texts.end()) << "no label " << label;
        for (std::size_t i = 3; i + 1 < texts.size(); ++i)
            EXPECT_TRUE(std::regex_match(texts[i], style)) << texts[i];

        // Drawn, no two labels overlap and none leaves the picture.
        render(dir, svgName);
        std::vector<Box> boxes = textBoxes(dir, svg);
        ASSERT_EQ(texts.size(), boxes.size());
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const Box& a = boxes[i];
            EXPECT_TRUE(a.left > 0 && a.top > 0 && a.right < pictureWidth - 1 && a.bottom < pictureHeight - 1)
                << texts[i] << " at " << a.left << "," << a.top << " to " << a.right << "," << a.bottom;
            for (std::size_t j = 0; j < i; ++j) {
                const Box& b = boxes[j];
                bool apart = a.right < b.left || b.right < a.left || a.bottom < b.top || b.bottom < a.top;
                EXPECT_TRUE(apart) << texts[i] << " overlaps " << texts[j];
            }
        }
    }
}

TEST(SvgExport, TextFromTheInputIsEscapedAndValidUtf8)
{
    TempDir dir;
    const std::string name = "a&b<c>\"q'\xff\xc3(\x01\xed\xa0\x80\xe2\x82\xac.wfm";
    writeFileBytes(dir.file(name), readFileBytes(std::string(VELTRANE_SOURCE_DIR) + "/examples/sine.wfm"));
    RunResult run = runProgram(dir.path(), {"--svg", name});
    ASSERT_EQ(0, run.status) << run.err;
    std::string stem = name.substr(0, name.find('.') + 1);
    std::string svg = readFileText(dir.file(stem + "svg"));
    render(dir, stem + "svg");
    // Each byte that begins no UTF-8 sequence, and the control character,
    // is U+FFFD; the euro sign stays.
    const std::string shown = "a&amp;b&lt;c&gt;&quot;q&apos;\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD"
                              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xE2\x82\xAC.wfm";
    std::vector<std::string> texts = textsOf(svg);
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), shown));
    EXPECT_NE(std::string::npos, svg.find("<title>" + shown + ": Ch1, DC coupling"));
}

TEST(SvgExport, NoisyRecordsOfAnyLengthStaySmall)
{
    for (std::uint32_t points : {801u, 5000000u}) {
        SCOPED_TRACE(points);
        TempDir dir;
        std::string name = writeInput(dir, Input::shortForm, points, [](std::uint64_t i) {
            std::uint64_t x = (i + 1) * 0x9E3779B97F4A7C15ull;
            return static_cast<std::int16_t>(x >> 48);
        });
        std::string svg = makePicture(dir, name);
        EXPECT_LT(readFileBytes(dir.file(svg)).size(), 400000u);
        render(dir, svg);
    }
}

TEST(SvgExport, FailuresLeaveNoPictureAndKeepAnOldOne)
{
    TempDir dir;
    Bytes file = readFileBytes(std::string(VELTRANE_SOURCE_DIR) + "/examples/sine.wfm");
    const std::size_t cuts[] = {20, 400, file.size() - 1};  // in the header, the samples, the checksum
    for (std::size_t cut : cuts) {
        SCOPED_TRACE(cut);
        writeFileBytes(dir.file("cut.wfm"), Bytes(file.begin(), file.begin() + static_cast<long>(cut)));
        writeFileText(dir.file("cut.svg"), "old picture");
        RunResult spreadsheet = runProgram(dir.path(), {"-l", "cut.wfm"});
        RunResult picture = runProgram(dir.path(), {"--svg", "cut.wfm"});
        EXPECT_EQ(1, picture.status);
        // The messages of -l, with the picture's name.
        std::string expected = std::regex_replace(spreadsheet.err, std::regex("cut\\.csv"), "cut.svg");
        EXPECT_EQ(expected, picture.err);
        EXPECT_EQ("old picture", readFileText(dir.file("cut.svg")));
        unlink(dir.file("cut.csv").c_str());
        EXPECT_EQ((std::vector<std::string>{"cut.svg", "cut.wfm"}), listDir(dir.path()));
    }
}

TEST(SvgExport, ChromiumShowsTheTrace)
{
    TempDir dir;
    TempDir profile;
    std::string name = writeInput(dir, Input::shortForm, 500, [](std::uint64_t i) {
        return static_cast<std::int16_t>(i < 250 ? 2 * 6400 : -2 * 6400);
    });
    std::string svg = makePicture(dir, name);
    std::vector<std::string> args = {"--headless", "--disable-gpu", "--no-first-run",
                                      "--disable-background-networking", "--disable-component-update",
                                      "--disable-sync", "--user-data-dir=" + profile.path(),
                                      "--window-size=1200,1000", "--screenshot=" + dir.file("shot.png"),
                                      "file://" + dir.file(svg)};
    if (geteuid() == 0)
        args.insert(args.begin(), "--no-sandbox");  // Chromium will not run as root otherwise
    RunResult shot = runCommand(dir.path(), "/usr/bin/chromium", args);
    ASSERT_EQ(0, shot.status) << shot.err;
    std::string why;
    RgbaImage image = readPng(dir.file("shot.png"), &why);
    ASSERT_EQ(1200, image.width) << why;
    // The picture at the page's top left corner: the trace at +2 divisions
    // in the left half of the record and at -2 in the right half.
    std::vector<Pixel> leftHalf;
    std::vector<Pixel> rightHalf;
    for (const Pixel& p : pixelsWhere(image, isTrace)) {
        if (p.x >= frameLeft + 20 && p.x < frameLeft + 380)
            leftHalf.push_back(p);
        else if (p.x > frameLeft + 420 && p.x < frameLeft + 780)
            rightHalf.push_back(p);
    }
    ASSERT_GT(leftHalf.size(), 300u);
    ASSERT_GT(rightHalf.size(), 300u);
    EXPECT_NEAR(centreY - 2 * 80, medianY(leftHalf), 2);
    EXPECT_NEAR(centreY + 2 * 80, medianY(rightHalf), 2);
}

TEST(SvgExport, ReadmePictureIsWhatTheProgramMakes)
{
    TempDir dir;
    ASSERT_EQ(0, mkdir(dir.file("examples").c_str(), 0777));
    writeFileBytes(dir.file("examples/sine.wfm"),
                   readFileBytes(std::string(VELTRANE_SOURCE_DIR) + "/examples/sine.wfm"));
    RunResult run = runProgram(dir.path(), {"--svg", "examples/sine.wfm"});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ(asText(readFileBytes(std::string(VELTRANE_SOURCE_DIR) + "/docs/sine.svg")),
              asText(readFileBytes(dir.file("examples/sine.svg"))));
}

TEST(SvgExport, AwkwardHeadersAndLengthsStillGiveCleanPictures)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::uint32_t points;
        double vertGain;
        double horzScalePerPoint;
        double vertOffset;
    };
    const Case cases[] = {
        {"no points", 0, 0.1, 2e-4, 0},
        {"one point", 1, 0.1, 2e-4, 0},
        {"two points", 2, 0.1, 2e-4, 0},
        {"as many points as columns", 800, 0.1, 2e-4, 0},
        {"one point more", 801, 0.1, 2e-4, 0},
        {"NaN gain", 50, nan, 2e-4, 0},
        {"infinite gain, NaN offset", 50, inf, 2e-4, nan},
        {"no time scale", 50, 0.1, 0, 0},
        {"NaN time scale", 50, 0.1, -nan, 0},
        {"negative time scale", 50, 0.1, -1e-3, 0},
        {"huge numbers", 50, 1e300, 1e300, -1e300},
        {"tiny numbers", 50, 1e-300, 5e-324, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WfmSpec spec;
        spec.header = exampleHeader(c.points);
        spec.header.vertGain = c.vertGain;
        spec.header.horzScalePerPoint = c.horzScalePerPoint;
        spec.header.vertOffset = c.vertOffset;
        writeWfmFile(dir.file("odd.wfm"), spec,
                     [](std::uint64_t i) { return static_cast<std::uint16_t>(i * 0x3B1D); });
        std::string svg = makePicture(dir, "odd.wfm");
        RgbaImage image = render(dir, svg);
        std::vector<Pixel> trace = traceInFrame(image);
        EXPECT_EQ(c.points == 0, trace.empty());
    }
}
