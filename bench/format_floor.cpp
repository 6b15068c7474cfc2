// SPDX-License-Identifier: Apache-2.0
// format_floor: the least work a text conversion can do, for the benchmark.
// It reads the samples of a waveform file in large blocks and formats the
// same numbers as the converter's text outputs with std::to_chars straight
// into a large buffer, written with fwrite. No per-sample call, no error
// check, no stream character I/O: what is left is the formatting itself.
//
//   format_floor ascii|spreadsheet|mathcad INPUT OUTPUT
//
// INPUT is a binary waveform file (.wfm short form, .wf1 extended form) or
// an ISF file (.isf). The output has the sample lines (or the ASCII list)
// without the preamble.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/conversion.h"
#include "core/settings.h"
#include "header/waveform_header.h"
#include "readers/isf_parser.h"

namespace {

enum class Form { ascii, spreadsheet, mathcad };

constexpr std::size_t blockSize = 1 << 20;

struct Input {
    std::FILE* file = nullptr;
    std::uint64_t points = 0;
    int bytesPerSample = 2;
    bool leastFirst = false;
};

bool skip(std::FILE* in, std::size_t count)
{
    char bytes[64];
    return count <= sizeof bytes && std::fread(bytes, 1, count, in) == count;
}

// Leaves the stream at the first sample and the conversion's header in
// host order.
bool openWaveform(Conversion& c, const std::string& name, Input& input)
{
    input.file = std::fopen(name.c_str(), "rb");
    if (input.file == nullptr)
        return false;
    std::FILE* in = input.file;
    std::string extension = name.size() > 4 ? name.substr(name.size() - 4) : "";
    if (extension == ".isf") {
        if (parseIsfWfmpre(c, in) != 0)
            return false;
        input.points = c.header.recordLength;
        input.bytesPerSample = c.isf.twoByteSamples ? 2 : 1;
        input.leastFirst = c.isf.leastFirst;
        return true;
    }
    char magic[8];
    if (std::fread(magic, 1, 8, in) != 8)
        return false;
    c.extended = std::memcmp(magic, "LLWF1 #", 7) == 0;
    if (!skip(in, static_cast<std::size_t>(magic[7] - '0') + 8))
        return false;
    int imageLength = c.extended ? extendedImageLength : shortImageLength;
    if (std::fread(c.image, 1, static_cast<std::size_t>(imageLength), in) != static_cast<std::size_t>(imageLength))
        return false;
    decodeHeaderImage(c.image, c.extended, c.header);
    if (c.extended) {
        input.points = c.header.acqLength;
        input.bytesPerSample = 1;
        return skip(in, static_cast<std::size_t>(c.header.acqCharge));
    }
    input.points = c.header.recordLength;
    input.bytesPerSample = 2;
    return skip(in, 32);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: format_floor ascii|spreadsheet|mathcad INPUT OUTPUT\n", stderr);
        return 2;
    }
    std::string formName = argv[1];
    Form form = formName == "ascii" ? Form::ascii : formName == "mathcad" ? Form::mathcad : Form::spreadsheet;
    ConversionSettings settings;
    SilentMessages messages;
    Conversion c(settings, messages, argv[2]);
    Input input;
    if (!openWaveform(c, argv[2], input)) {
        std::fprintf(stderr, "format_floor: cannot read %s\n", argv[2]);
        return 1;
    }
    std::FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr) {
        std::perror(argv[3]);
        return 1;
    }

    const WaveformHeader& h = c.header;
    const double gain = h.vertGain;
    const double scale = h.horzScalePerPoint;
    const double trigger = c.extended ? h.acqLength * h.acqTrigPos
                                  : static_cast<double>(h.recordLength) * static_cast<double>(h.trigPos) / 100.0;
    const double offset = c.extended ? 0.0 : h.horzOffset;

    std::vector<unsigned char> in(blockSize);
    std::vector<char> text(blockSize + 256);
    char* end = text.data();
    const char* flushAt = text.data() + blockSize;
    std::uint64_t index = 0;
    while (index < input.points) {
        std::uint64_t want = std::min<std::uint64_t>(input.points - index, blockSize / 2);
        std::size_t bytes = static_cast<std::size_t>(want) * static_cast<std::size_t>(input.bytesPerSample);
        if (std::fread(in.data(), 1, bytes, input.file) != bytes) {
            std::fputs("format_floor: short input\n", stderr);
            return 1;
        }
        for (std::size_t k = 0; k < want; ++k, ++index) {
            std::uint16_t v;
            if (input.bytesPerSample == 1)
                v = static_cast<std::uint16_t>(in[k] << 8);
            else if (input.leastFirst)
                v = static_cast<std::uint16_t>(in[2 * k + 1] << 8 | in[2 * k]);
            else
                v = static_cast<std::uint16_t>(in[2 * k] << 8 | in[2 * k + 1]);
            auto word = static_cast<std::int16_t>(v);
            if (form == Form::ascii) {
                if (index != 0)
                    *end++ = ',';
                end = std::to_chars(end, end + 8, static_cast<std::int8_t>(v >> 8)).ptr;
            } else {
                double value = gain / 25.0 / 256.0 * word + h.vertOffset - gain * h.vertPosDiv;
                if (form == Form::mathcad) {
                    end = std::to_chars(end, end + 64, value, std::chars_format::general, 7).ptr;
                } else {
                    double time = (static_cast<double>(index) - trigger) * scale + offset;
                    if (!c.extended && 0.1 * scale > std::fabs(time))
                        time = 0.0;
                    end = std::to_chars(end, end + 64, time, std::chars_format::scientific, 9).ptr;
                    *end++ = ',';
                    end = std::to_chars(end, end + 64, value, std::chars_format::general, 9).ptr;
                }
                *end++ = '\r';
                *end++ = '\n';
            }
            if (end >= flushAt) {
                std::fwrite(text.data(), 1, static_cast<std::size_t>(end - text.data()), out);
                end = text.data();
            }
        }
    }
    std::fwrite(text.data(), 1, static_cast<std::size_t>(end - text.data()), out);
    bool ok = std::fclose(out) == 0;
    std::fclose(input.file);
    return ok ? 0 : 1;
}
