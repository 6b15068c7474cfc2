// SPDX-License-Identifier: Apache-2.0
// `veltrane convert --merge` into a picture (svg) and a sigrok session file
// (sr), two to four channels, read back by the programs that read them:
// xmllint and rsvg-convert, whose PNG is checked pixel by pixel for each
// trace's colour and place, and sigrok-cli (its channels and each
// channel's values), with Python's zipfile for the floats themselves, held
// against the single record's --sigrok file of each input.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/export_kinds.h"
#include "support/harness.h"
#include "support/picture_layout.h"
#include "support/png_image.h"

namespace {

// The graticule (picture_layout.h) holds 6400 steps of a sample's own
// value v a division; the legend's lines are under it, 20 pixels apart.
constexpr int legendTop = frameTop + frameHeight + 46;

// The traces' colours, channel by channel.
const std::array<const char*, 4> colours = {"#1565c0", "#c2185b", "#2e7d32", "#6a1b9a"};

enum class Form { shortForm, extendedForm, isf16 };

// One input: its file, source, scale and samples, and what the picture
// and the session file show of it.
struct Input {
    std::string file;
    Form form;
    std::int16_t source;  // sourceWfm (the ISF files are Ch1)
    double gain;          // volts per division
    double offset;        // volts
    double level;         // the divisions of the samples' middle
    std::string name;     // the channel's name
    std::string scale;    // the legend's volts per division
    double zeroDivision;  // where its 0 volts lies, divisions above the centre
};

// The sample i of an input: its level, with a small sawtooth (300 steps of
// v each way) so that neighbouring samples differ, and, when
// spike, a lone sample at 3.75 divisions in the middle of the record. The
// 8-bit form keeps the high byte.
std::int16_t sampleOf(const Input& in, std::uint32_t i, std::uint32_t points, bool spike)
{
    if (spike && i == points / 2)
        return static_cast<std::int16_t>(3.75 * 6400);
    int v = static_cast<int>(std::lround(in.level * 6400)) + (static_cast<int>(i % 4) * 2 - 3) * 100;
    if (in.form == Form::extendedForm)
        v &= ~0xFF;
    return static_cast<std::int16_t>(v);
}

struct Case {
    std::string what;
    std::uint32_t points;
    std::vector<Input> inputs;
    int spiked;              // the input with a spike in the middle, or -1
    std::string perDivision;  // the picture's seconds per division
};

std::vector<Case> cases()
{
    return {
        {"two channels of 400 points",
         400,
         {{"a.wfm", Form::shortForm, 107, 0.1, 0, 2, "Ch1", "100 mVolts/div", 0},
          {"b.wfm", Form::shortForm, 108, 0.5, 0.25, -1, "Ch2", "500 mVolts/div", -0.5}},
         -1,
         "8 ms/div"},
        {"three kinds of file, 8 points",
         8,
         {{"m.wfm", Form::shortForm, 111, 2, 0, 3, "Math1", "2 Volts/div", 0},
          {"e.wf1", Form::extendedForm, 108, 0.1, 0, -2, "Ch2", "100 mVolts/div", 0},
          {"i.isf", Form::isf16, 107, 0.1, 0, 1, "Ch1", "100 mVolts/div", 0}},
         -1,
         "160 \xc2\xb5s/div"},
        {"four channels of 3000 points, two of one source, one with a spike",
         3000,
         {{"r&1.wfm", Form::shortForm, 107, 0.1, 0, 3, "Ch1 (r&1)", "100 mVolts/div", 0},
          {"r\\2.wfm", Form::shortForm, 107, 0.2, -0.3, 1, "Ch1 (r\\2)", "200 mVolts/div", 1.5},
          {"c.wfm", Form::shortForm, 109, 1, 0, -1, "Ch3", "1 Volts/div", 0},
          {"d.wfm", Form::shortForm, 110, 5, 0, -3, "Ch4", "5 Volts/div", 0}},
         1,
         "60 ms/div"},
    };
}

void writeInputs(const TempDir& dir, const Case& c)
{
    for (std::size_t k = 0; k < c.inputs.size(); ++k) {
        const Input& in = c.inputs[k];
        std::vector<std::uint16_t> words;
        for (std::uint32_t i = 0; i < c.points; ++i) {
            auto v = static_cast<std::uint16_t>(sampleOf(in, i, c.points, static_cast<int>(k) == c.spiked));
            words.push_back(in.form == Form::extendedForm ? static_cast<std::uint16_t>(v >> 8) : v);
        }
        if (in.form == Form::isf16) {
            writeFileBytes(dir.file(in.file), buildIsf(isfPreamble(c.points, true, true), words, true, true));
            continue;
        }
        WfmSpec spec;
        spec.header = exampleHeader(c.points);
        spec.header.sourceWfm = in.source;
        spec.header.vertGain = in.gain;
        spec.header.vertOffset = in.offset;
        spec.header.vertPosDiv = 0;
        if (in.form == Form::extendedForm) {
            spec.extended = true;
            spec.header.acqLength = c.points;
            spec.header.acqTrigPos = 0.5;
            spec.header.acqCharge = 6;
        }
        writeFileBytes(dir.file(in.file), buildWfm(spec, words));
    }
}

RunResult merge(const TempDir& dir, const Case& c, const std::string& output)
{
    std::vector<std::string> args = {"convert", "--merge", "-o", output};
    for (const Input& in : c.inputs)
        args.push_back(in.file);
    return runProgram(dir.path(), args);
}

// ---------------------------------------------------------------- picture

// The hue of a pixel in degrees; -1 for one too grey to have one.
double hueOf(int r, int g, int b)
{
    int high = std::max({r, g, b});
    int low = std::min({r, g, b});
    if (high - low < 60)
        return -1;
    double d = high - low;
    double hue = high == r ? 60 * (g - b) / d : high == g ? 120 + 60 * (b - r) / d : 240 + 60 * (r - g) / d;
    return hue < 0 ? hue + 360 : hue;
}

double hueOf(const char* colour)
{
    long rgb = std::strtol(colour + 1, nullptr, 16);
    return hueOf(static_cast<int>(rgb >> 16), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF));
}

// The channel whose colour a pixel has (blended with the light background
// it keeps its hue), or -1.
int channelOf(const std::array<int, 4>& p, std::size_t channels)
{
    double hue = hueOf(p[0], p[1], p[2]);
    if (hue < 0)
        return -1;
    for (std::size_t k = 0; k < channels; ++k) {
        double d = std::fabs(hue - hueOf(colours[k]));
        if (std::min(d, 360 - d) < 16)
            return static_cast<int>(k);
    }
    return -1;
}

struct Pixel {
    int x;
    int y;
};

// Each channel's pixels within the box [x0, x1) x [y0, y1).
std::vector<std::vector<Pixel>> channelPixels(const RgbaImage& image, std::size_t channels, int x0, int x1, int y0,
                                              int y1)
{
    std::vector<std::vector<Pixel>> found(channels);
    for (int y = std::max(y0, 0); y < std::min(y1, image.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, image.width); ++x) {
            int k = channelOf(image.at(x, y), channels);
            if (k >= 0)
                found[k].push_back({x, y});
        }
    return found;
}

int medianY(const std::vector<Pixel>& pixels)
{
    std::vector<int> ys;
    for (const Pixel& p : pixels)
        ys.push_back(p.y);
    std::nth_element(ys.begin(), ys.begin() + ys.size() / 2, ys.end());
    return ys[ys.size() / 2];
}

int yOfDivisions(double divisions)
{
    return static_cast<int>(std::lround(centreY - 80 * divisions));
}

// What each text element says, its tspans run in.
std::vector<std::string> textsOf(const std::string& svg)
{
    std::vector<std::string> texts;
    static const std::regex element("<text[^>]*>.*?</text>");
    static const std::regex tag("<[^>]*>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it)
        texts.push_back(std::regex_replace(it->str(), tag, ""));
    return texts;
}

std::string xmlEscaped(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '&' ? std::string("&amp;") : std::string(1, c);
    return out;
}

TEST(MergePicture, EachTraceInItsColourAtItsPlaceWithItsLegend)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeInputs(dir, c);
        RunResult run = merge(dir, c, "merged.svg");
        ASSERT_EQ(0, run.status) << run.err;
        EXPECT_EQ("", run.err);
        RunResult lint = runCommand(dir.path(), "/usr/bin/xmllint", {"--noout", "merged.svg"});
        EXPECT_EQ(0, lint.status) << lint.err;
        EXPECT_EQ("", lint.err);
        RunResult draw = runCommand(dir.path(), "/usr/bin/rsvg-convert", {"-o", "merged.png", "merged.svg"});
        ASSERT_EQ(0, draw.status) << draw.err;
        EXPECT_EQ("", draw.err);
        std::string why;
        RgbaImage image = readPng(dir.file("merged.png"), &why);
        const std::size_t n = c.inputs.size();
        ASSERT_EQ(pictureWidth, image.width) << why;
        EXPECT_EQ(legendTop + 20 * static_cast<int>(n) + 16, image.height);

        // The traces: inside the frame, each in its colour, across the
        // width, its middle at its level; the spike in its colour at its
        // column, over the trace drawn before it.
        auto traces = channelPixels(image, n, frameLeft + 2, frameLeft + frameWidth - 2, frameTop + 2,
                                    frameTop + frameHeight - 2);
        const int lastX = c.points <= 800 ? frameLeft + frameWidth * static_cast<int>(c.points - 1) / static_cast<int>(c.points)
                                          : frameLeft + frameWidth - 3;
        for (std::size_t k = 0; k < n; ++k) {
            SCOPED_TRACE(c.inputs[k].name);
            ASSERT_GT(traces[k].size(), 600u);
            auto [lo, hi] = std::minmax_element(traces[k].begin(), traces[k].end(),
                                                [](const Pixel& a, const Pixel& b) { return a.x < b.x; });
            EXPECT_LE(lo->x, frameLeft + 4);
            EXPECT_GE(hi->x, lastX - 4);
            EXPECT_NEAR(yOfDivisions(c.inputs[k].level), medianY(traces[k]), 3);
            int top = std::min_element(traces[k].begin(), traces[k].end(),
                                       [](const Pixel& a, const Pixel& b) { return a.y < b.y; })
                          ->y;
            bool spiked = static_cast<int>(k) == c.spiked;
            EXPECT_NEAR(yOfDivisions(spiked ? 3.75 : c.inputs[k].level + 300.0 / 6400), top, 3);
            if (spiked) {
                for (const Pixel& p : traces[k]) {
                    if (p.y < yOfDivisions(3.5)) {
                        EXPECT_NEAR(frameLeft + frameWidth / 2, p.x, 3);
                    }
                }
            }
        }

        // Left of the frame each channel's mark at its 0 volts; under the
        // frame the legend's stroke of each colour on its own line.
        auto marks = channelPixels(image, n, 0, frameLeft - 2, frameTop - 10, frameTop + frameHeight + 10);
        auto legend = channelPixels(image, n, frameLeft, frameLeft + 24, legendTop - 10, image.height);
        for (std::size_t k = 0; k < n; ++k) {
            SCOPED_TRACE(c.inputs[k].name);
            ASSERT_FALSE(marks[k].empty());
            EXPECT_NEAR(yOfDivisions(c.inputs[k].zeroDivision), medianY(marks[k]), 2);
            ASSERT_FALSE(legend[k].empty());
            EXPECT_NEAR(legendTop + 20 * static_cast<int>(k) - 4, medianY(legend[k]), 1);
        }

        // The legend's words: the name, the volts per division, the volts
        // of the centre line and the file; the times are the shared ones.
        std::string svg = readFileText(dir.file("merged.svg"));
        std::vector<std::string> texts = textsOf(svg);
        for (const Input& in : c.inputs) {
            std::string line = xmlEscaped(in.name + " " + in.scale + " (centre line ");
            EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                                    [&](const std::string& t) { return t.rfind(line, 0) == 0; }))
                << "no legend line starts " << line;
        }
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                                [&](const std::string& t) { return t.rfind(c.perDivision, 0) == 0; }))
            << c.perDivision;
    }
}

TEST(MergePicture, ChannelsBeyondTheColoursTakeThemAgain)
{
    // Nine channels: the ninth is drawn in the first one's colour.
    Case c{"nine", 16, {}, -1, ""};
    for (int k = 0; k < 9; ++k)
        c.inputs.push_back({"n" + std::to_string(k) + ".wfm", Form::shortForm, 107, 0.1, 0, 3.5 - k * 0.875, "", "",
                            0});
    TempDir dir;
    writeInputs(dir, c);
    RunResult run = merge(dir, c, "merged.svg");
    ASSERT_EQ(0, run.status) << run.err;
    std::string svg = readFileText(dir.file("merged.svg"));
    std::vector<std::string> strokes;
    static const std::regex polyline("<polyline fill=\"none\" stroke=\"(#[0-9a-f]{6})\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), polyline); it != std::sregex_iterator(); ++it)
        strokes.push_back((*it)[1]);
    ASSERT_EQ(9u, strokes.size());
    EXPECT_EQ(8u, std::set<std::string>(strokes.begin(), strokes.end() - 1).size());
    EXPECT_EQ(strokes[0], strokes[8]);
}

// ---------------------------------------------------------------- sigrok

constexpr const char* python = "/usr/bin/python3";

// Prints, for the merged session file and each single one after it, the
// entries; then for each channel whether its floats are the single file's.
constexpr const char* sameFloats = R"(
import sys, zipfile
def floats(z, channel):
    names = [n for n in z.namelist() if n.startswith('analog-1-%d-' % channel)]
    names.sort(key=lambda n: int(n.rsplit('-', 1)[1]))
    return b''.join(z.read(n) for n in names), len(names)
m = zipfile.ZipFile(sys.argv[1])
assert m.testzip() is None
print(m.read('metadata').decode(), end='|')
for k, single in enumerate(sys.argv[2:]):
    data, chunks = floats(m, k + 1)
    one, _ = floats(zipfile.ZipFile(single), 1)
    print(chunks, len(data) // 4, data == one)
)";

std::string showText(const Case& c)
{
    std::string text = "Samplerate: 5000\nChannels: " + std::to_string(c.inputs.size()) + "\n";
    for (const Input& in : c.inputs)
        text += "- " + in.name + ": analog\n";
    // (no count where there are no samples)
    return c.points == 0 ? text : text + "Analog sample count: " + std::to_string(c.points) + "\n";
}

std::string metadataText(const Case& c)
{
    std::string text = "[global]\nsigrok version=0.5.2\n\n[device 1]\nsamplerate=5000\ntotal analog=" +
                       std::to_string(c.inputs.size()) + "\n";
    for (std::size_t k = 0; k < c.inputs.size(); ++k) {
        std::string name = c.inputs[k].name;
        for (std::size_t at = name.find('\\'); at != std::string::npos; at = name.find('\\', at + 2))
            name.insert(at, "\\");
        text += "analog" + std::to_string(k + 1) + "=" + name + "\n";
    }
    return text;
}

// The single record's session file of each input, made in dir; their names.
std::vector<std::string> singleSessions(const TempDir& dir, const Case& c)
{
    std::vector<std::string> names;
    for (const Input& in : c.inputs) {
        RunResult run = runProgram(dir.path(), {"--sigrok", in.file});
        EXPECT_EQ(0, run.status) << run.err;
        names.push_back(in.file.substr(0, in.file.rfind('.')) + ".sr");
    }
    return names;
}

TEST(MergeSession, SigrokShowsEveryChannelAndReadsEachOnesValues)
{
    if (!sigrokBuilt)
        GTEST_SKIP() << "this build writes no sigrok session files";
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeInputs(dir, c);
        RunResult run = merge(dir, c, "merged.sr");
        ASSERT_EQ(0, run.status) << run.err;
        EXPECT_EQ("", run.err);

        RunResult show = runCommand(dir.path(), "/usr/bin/sigrok-cli", {"-i", "merged.sr", "--show"});
        EXPECT_EQ(0, show.status) << show.err;
        EXPECT_EQ(showText(c), show.out);

        // sigrok-cli's csv output: its comments name the channels in their
        // order; after a line of its own for each value comes a table with
        // a column of each channel in that order, headed by the units, six
        // digits a value. (Its analog output, and the csv output given any
        // option, end the run with a fault of its own, whatever the file.)
        RunResult values = runCommand(dir.path(), "/usr/bin/sigrok-cli", {"-i", "merged.sr", "-O", "csv"});
        EXPECT_EQ(0, values.status) << values.err;
        std::string names;
        std::string units;
        for (const Input& in : c.inputs) {
            names += (names.empty() ? "" : ", ") + in.name;
            units += (units.empty() ? "" : ",") + std::string("V DC");
        }
        std::string channels = "; Channels (" + std::to_string(c.inputs.size()) + "/" +
                               std::to_string(c.inputs.size()) + "): " + names + "\n";
        EXPECT_NE(std::string::npos, values.out.find(channels)) << values.out.substr(0, 300);
        std::size_t at = values.out.find("\n" + units + "\n");
        ASSERT_NE(std::string::npos, at) << values.out.substr(0, 300);
        at += units.size() + 2;
        std::uint32_t row = 0;
        while (at < values.out.size()) {
            std::size_t end = values.out.find('\n', at);
            std::string line = values.out.substr(at, end - at);
            at = end == std::string::npos ? values.out.size() : end + 1;
            ASSERT_LT(row, c.points) << line;
            const char* text = line.c_str();
            for (std::size_t k = 0; k < c.inputs.size(); ++k) {
                const Input& in = c.inputs[k];
                char* next = nullptr;
                double got = std::strtod(text, &next);
                double volts = in.gain * sampleOf(in, row, c.points, static_cast<int>(k) == c.spiked) / 6400 + in.offset;
                ASSERT_NEAR(volts, got, 1e-5 * std::fabs(volts) + 1e-9) << in.name << ", row " << row << ": " << line;
                text = *next == ',' ? next + 1 : next;
            }
            ++row;
        }
        EXPECT_EQ(c.points, row);

        // The floats of each channel are those of the input's own file.
        std::vector<std::string> args = {"-c", sameFloats, "merged.sr"};
        std::vector<std::string> singles = singleSessions(dir, c);
        args.insert(args.end(), singles.begin(), singles.end());
        RunResult same = runCommand(dir.path(), python, args);
        ASSERT_EQ(0, same.status) << same.err;
        std::string expected = metadataText(c) + "|";
        for (std::size_t k = 0; k < c.inputs.size(); ++k)
            expected += "1 " + std::to_string(c.points) + " True\n";
        EXPECT_EQ(expected, same.out);
    }
}

TEST(MergeSession, LongRecordInChunksOfEachChannel)
{
    if (!sigrokBuilt)
        GTEST_SKIP() << "this build writes no sigrok session files";
    // 300,000 points: a chunk of 262,144 of each channel, then the rest;
    // and no points at all: one empty chunk of each.
    for (std::uint32_t points : {300000u, 0u}) {
        SCOPED_TRACE(points);
        Case c{"long", points,
               {{"a.wfm", Form::shortForm, 107, 0.1, 0, 1, "Ch1", "", 0},
                {"b.wf1", Form::extendedForm, 108, 1, 0.5, -2, "Ch2", "", 0}},
               0,
               ""};
        TempDir dir;
        writeInputs(dir, c);
        RunResult run = merge(dir, c, "merged.sr");
        ASSERT_EQ(0, run.status) << run.err;
        RunResult show = runCommand(dir.path(), "/usr/bin/sigrok-cli", {"-i", "merged.sr", "--show"});
        EXPECT_EQ(0, show.status) << show.err;
        EXPECT_EQ(showText(c), show.out);
        std::vector<std::string> args = {"-c", sameFloats, "merged.sr"};
        std::vector<std::string> singles = singleSessions(dir, c);
        args.insert(args.end(), singles.begin(), singles.end());
        RunResult same = runCommand(dir.path(), python, args);
        ASSERT_EQ(0, same.status) << same.err;
        std::string chunks = points == 0 ? "1 0" : "2 " + std::to_string(points);
        EXPECT_EQ(metadataText(c) + "|" + chunks + " True\n" + chunks + " True\n", same.out);
    }
}

TEST(MergeSession, NoSampleRateWritesNothing)
{
    if (!sigrokBuilt)
        GTEST_SKIP() << "this build writes no sigrok session files";
    TempDir dir;
    for (const char* name : {"a.wfm", "b.wfm"}) {
        WfmSpec spec;
        spec.header = exampleHeader(4);
        spec.header.horzScalePerPoint = 0;
        writeFileBytes(dir.file(name), buildWfm(spec, {1, 2, 3, 4}));
    }
    RunResult run = runProgram(dir.path(), {"convert", "--merge", "-o", "merged.sr", "a.wfm", "b.wfm"});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("veltrane: merged.sr: no sample rate for a sample interval of 0 s\n", run.err);
    EXPECT_FALSE(fileExists(dir.file("merged.sr")));
}

}  // namespace
