// SPDX-License-Identifier: Apache-2.0
// wfmgen: writes waveform files of a plain sine capture, for the examples,
// the fuzz seeds and the benchmark.
//
//   wfmgen short|extended|isf8|isf16 POINTS FILE [--lsb] [--colon]
//   wfmgen examples DIR
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "waveform_files.h"

namespace {

int usage()
{
    std::fputs("usage: wfmgen short|extended|isf8|isf16 POINTS FILE [--lsb] [--colon]\n"
               "       wfmgen examples DIR\n",
               stderr);
    // main passes this on as the exit status, distinct from the 1 of a failed examples run.
    return 2;
}

bool writeFile(const std::string& kind, std::uint64_t points, const std::string& name, bool lsb, bool colon)
{
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (out == nullptr) {
        std::perror(name.c_str());
        return false;
    }
    // Loses nothing, because main rejects larger values before calling.
    auto point32 = static_cast<std::uint32_t>(points);
    if (kind == "short" || kind == "extended") {
        WfmSpec spec;
        spec.header = exampleHeader(point32);
        spec.colon = colon;
        if (kind == "extended") {
            spec.extended = true;
            // exampleHeader leaves the extended fields zero, and emitWfm takes its sizes from
            // acqLength and acqCharge; without these lines the file would hold no samples and no
            // charge bytes.
            spec.header.acqLength = point32;
            spec.header.acqZoom = 1.0;
            spec.header.acqTrigPos = 0.5;
            spec.header.acqTrigPosRelRecLen = 0.5;
            spec.header.acqCharge = 16;
            spec.header.acqState = 1;
            // The extended form stores the low byte of each sample, so the sine's high byte is
            // shifted down into it.
            emitWfm(spec, [&](std::uint64_t i) { return static_cast<std::uint16_t>(sineWord(i, points) >> 8); },
                    fileSink(out));
        } else {
            emitWfm(spec, [&](std::uint64_t i) { return sineWord(i, points); }, fileSink(out));
        }
    } else if (kind == "isf8" || kind == "isf16") {
        bool twoBytes = kind == "isf16";
        // The preamble and the sample loop get the same points, twoBytes and lsb, which keeps the
        // stated length and byte order true to the data.
        emitIsf(isfPreamble(point32, twoBytes, lsb), points, twoBytes, lsb,
                [&](std::uint64_t i) {
                    std::uint16_t w = sineWord(i, points);
                    return twoBytes ? w : static_cast<std::uint16_t>(w >> 8);
                },
                fileSink(out));
    } else {
        std::fclose(out);
        return false;
    }
    // stdio may still hold buffered data, so a write error such as a full disk can first show up
    // when the stream is closed.
    bool ok = std::fclose(out) == 0;
    if (!ok)
        std::perror(name.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "examples") == 0) {
        std::string dir = argv[2];
        // The chain stops at the first file that fails. The directory must already exist, since
        // fopen doesn't create it.
        bool ok = writeFile("short", 500, dir + "/sine.wfm", false, false) &&
                  writeFile("extended", 400, dir + "/burst.wf1", false, false) &&
                  writeFile("isf8", 500, dir + "/capture.isf", false, false);
        return ok ? 0 : 1;
    }
    if (argc < 4)
        return usage();
    char* end = nullptr;
    unsigned long long points = std::strtoull(argv[2], &end, 10);
    // Trailing characters as in "12x" are refused, and so is anything above the 32-bit maximum,
    // the widest record length the headers take.
    if (*end != '\0' || points > 4294967295ULL)
        return usage();
    bool lsb = false;
    bool colon = false;
    // Options come after the three fixed arguments, in either order; an unknown one stops the run
    // before the output file is opened.
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lsb") == 0)
            lsb = true;
        else if (std::strcmp(argv[i], "--colon") == 0)
            colon = true;
        else
            return usage();
    }
    if (!writeFile(argv[1], points, argv[3], lsb, colon))
        return usage();
    return 0;
}
