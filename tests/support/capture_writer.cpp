// SPDX-License-Identifier: Apache-2.0
// capturegen: writes a capture of the given sample codes, so that a test in
// any language can make the record it needs (wfmgen writes sines only).
//
//   capturegen short|extended|isf8|isf16 CODES FILE [--ymult V] [--yoff V]
//              [--yzero V] [--xincr S] [--xzero S] [--trigger P]
//
// CODES holds the codes as the form stores them: signed 16-bit
// little-endian words for short and isf16, signed bytes for extended and
// isf8. Every form then means the same volts and times:
//
//   volts = (code - YOFF) * YMULT + YZERO,   time = (i - P) * XINCR + XZERO
//
// with the trigger point P. An ISF file carries the numbers as its
// keywords (P as PT_OFF, a whole number). A binary waveform file carries
// them as its header fields: vertGain = YMULT * 6400 (25 for the extended
// form's bytes), vertPosDiv = YOFF / 6400 (/ 25), vertOffset = YZERO,
// horzScalePerPoint = XINCR; the short form holds the trigger as a whole
// percent of the record (trigPos = P * 100 / N) and the extended form as a
// fraction (acqTrigPos = P / N). The program reads PT_OFF as a whole
// percent too, so P must be one for every form but the extended one. No
// binary form has an XZERO: one other than 0 is refused for them. The
// defaults are YMULT 1/6400 (1/25 for bytes), YOFF 0, YZERO 0, XINCR
// 1e-3, XZERO 0 and P 0. The ISF file is written least significant byte
// first.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "waveform_files.h"

namespace {

struct CaptureNumbers {
    double ymult = 0;
    bool ymultGiven = false;
    double yoff = 0;
    double yzero = 0;
    double xincr = 1e-3;
    double xzero = 0;
    long long trigger = 0;
};

int usage(const char* why)
{
    std::fprintf(stderr, "capturegen: %s\n", why);
    std::fputs("usage: capturegen short|extended|isf8|isf16 CODES FILE [--ymult V] [--yoff V]\n"
               "                  [--yzero V] [--xincr S] [--xzero S] [--trigger P]\n",
               stderr);
    return 2;
}

// The usage after why, for a step that fails: false.
bool refused(const char* why)
{
    usage(why);
    return false;
}

// The codes of the file at path: words or bytes, each as its 16-bit word
// (a byte in the low 8 bits, as the builders store one-byte samples).
bool readCodes(const std::string& path, bool twoBytes, std::vector<std::uint16_t>& codes)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    std::vector<unsigned char> bytes;
    unsigned char block[4096];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0)
        bytes.insert(bytes.end(), block, block + n);
    bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed || (twoBytes && bytes.size() % 2 != 0)) {
        std::fprintf(stderr, "capturegen: %s: %s\n", path.c_str(),
                     failed ? "read error" : "an odd number of bytes for 16-bit codes");
        return false;
    }
    if (twoBytes) {
        for (std::size_t i = 0; i < bytes.size(); i += 2)
            codes.push_back(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
    } else {
        codes.assign(bytes.begin(), bytes.end());
    }
    return true;
}

// The text of v that reads back as the same double.
std::string exactText(double v)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

std::string isfFile(const CaptureNumbers& n, std::size_t points, bool twoBytes)
{
    std::string p = ":WFMPRE:";
    p += twoBytes ? "BYT_NR 2;BIT_NR 16;" : "BYT_NR 1;BIT_NR 8;";
    p += "ENCDG BIN;BN_FMT RI;BYT_OR LSB;";
    p += "CH1:WFID \"Ch1, DC coupling, 100mVolts/div, 10ms/div, " + std::to_string(points) + " points, Sample mode\";";
    p += "NR_PT " + std::to_string(points) + ";PT_FMT Y;XUNIT \"s\";XINCR " + exactText(n.xincr) + ";XZERO " +
         exactText(n.xzero) + ";";
    p += "PT_OFF " + std::to_string(n.trigger) + ";YUNIT \"Volts\";";
    p += "YMULT " + exactText(n.ymult) + ";YOFF " + exactText(n.yoff) + ";YZERO " + exactText(n.yzero) + ";";
    std::string count = std::to_string(points * (twoBytes ? 2 : 1));
    p += ":CURVE #";
    p += static_cast<char>('0' + count.size());
    p += count;
    return p;
}

// The header of a binary waveform file of the numbers, or false after the
// usage where the form cannot hold them.
bool binaryHeader(const CaptureNumbers& n, std::uint32_t points, bool extended, WfmSpec& spec)
{
    if (n.xzero != 0)
        return refused("a binary waveform file has no XZERO");
    double steps = extended ? 25 : 6400;
    spec.extended = extended;
    spec.header = exampleHeader(points);
    WaveformHeader& h = spec.header;
    h.vertGain = n.ymult * steps;
    h.vertPosDiv = n.yoff / steps;
    h.vertOffset = n.yzero;
    h.horzScalePerPoint = n.xincr;
    h.duration = points * n.xincr;
    if (extended) {
        h.acqLength = points;
        h.acqZoom = 1.0;
        h.acqTrigPos = points == 0 ? 0.0 : static_cast<double>(n.trigger) / points;
        h.acqTrigPosRelRecLen = h.acqTrigPos;
        h.acqCharge = 16;
        h.acqState = 1;
    } else {
        long long percent = points == 0 ? 0 : n.trigger * 100 / points;
        if (percent < -32768 || percent > 32767)
            return refused("the trigger is out of the short form's range");
        h.trigPos = static_cast<std::int16_t>(percent);
    }
    return true;
}

// Whether the trigger point is a whole percent of a record of points.
bool wholePercent(long long trigger, std::size_t points)
{
    auto n = static_cast<long long>(points);
    return n == 0 || (trigger * 100) % n == 0;
}

bool numberOption(const char* text, double& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && errno == 0;
}

// The numbers of the options (name and value each), or false after the
// usage.
bool parseNumbers(int count, char** words, CaptureNumbers& n)
{
    for (int i = 0; i < count; i += 2) {
        std::string name = words[i];
        double value = 0;
        if (i + 1 >= count || !numberOption(words[i + 1], value))
            return refused("each option takes a number");
        if (name == "--ymult") {
            n.ymult = value;
            n.ymultGiven = true;
        } else if (name == "--yoff") {
            n.yoff = value;
        } else if (name == "--yzero") {
            n.yzero = value;
        } else if (name == "--xincr") {
            n.xincr = value;
        } else if (name == "--xzero") {
            n.xzero = value;
        } else if (name == "--trigger") {
            if (value != std::floor(value) || std::fabs(value) > 1e15)
                return refused("the trigger point is a whole number");
            n.trigger = static_cast<long long>(value);
        } else {
            return refused(("no option " + name).c_str());
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return usage("a form, a file of codes and an output file are needed");
    std::string form = argv[1];
    bool isf = form == "isf8" || form == "isf16";
    if (!isf && form != "short" && form != "extended")
        return usage("the form is short, extended, isf8 or isf16");
    bool twoBytes = form == "short" || form == "isf16";
    CaptureNumbers n;
    if (!parseNumbers(argc - 4, argv + 4, n))
        return 2;
    if (!n.ymultGiven)
        n.ymult = twoBytes ? 1.0 / 6400 : 1.0 / 25;

    std::vector<std::uint16_t> codes;
    if (!readCodes(argv[2], twoBytes, codes))
        return 1;
    if (codes.size() > 4294967295u)
        return usage("too many codes for one record");
    auto points = static_cast<std::uint32_t>(codes.size());
    if (form != "extended" && !wholePercent(n.trigger, points))
        return usage("the trigger point is a whole percent of the record in this form");
    Bytes file;
    if (isf) {
        file = buildIsf(isfFile(n, points, twoBytes), codes, twoBytes, true);
    } else {
        WfmSpec spec;
        if (!binaryHeader(n, points, form == "extended", spec))
            return 2;
        file = buildWfm(spec, codes);
    }
    std::FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr) {
        std::perror(argv[3]);
        return 1;
    }
    bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
