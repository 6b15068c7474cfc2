// The sample writer. It keeps no state between calls: the ASCII list's
// separator is decided from the index alone.
#include "writers/sample_writer.h"

#include <cmath>

#include "driver/program_end.h"
#include "driver/settings.h"
#include "header/byte_order.h"
#include "header/waveform_header.h"
#include "writers/number_format.h"

namespace {

// A short text, a character at a time: for the few characters of a sample
// this is cheaper than a block write.
void writeText(const char* text, const char* end, std::FILE* out)
{
    for (; text != end; ++text)
        putc_unlocked(*text, out);
}

// One spreadsheet or Mathcad line. Every product and sum is formed in double
// in the order written here.
void writeSpreadsheetLine(std::uint32_t index, std::int16_t word, std::FILE* out)
{
    const WaveformHeader& h = refHead;
    double gain = h.vertGain;
    double value = gain / 25.0 / 256.0 * word + h.vertOffset - gain * h.vertPosDiv;

    char line[2 * formatRoom + 4];
    char* end = line;
    if (settings.mathCad) {
        end = formatGeneral(end, value, 7);
    } else {
        double scale = h.horzScalePerPoint;
        double time;
        if (ealWfm) {
            time = (static_cast<double>(index) - h.acqLength * h.acqTrigPos) * scale;
        } else {
            // recordLength x trigPos is exact in double; only then divided.
            double trigger = static_cast<double>(h.recordLength) * static_cast<double>(h.trigPos) / 100.0;
            time = (static_cast<double>(index) - trigger) * scale + h.horzOffset;
            // A time within a tenth of a point of zero is the trigger itself.
            if (0.1 * scale > std::fabs(time))
                time = 0.0;
        }
        end = formatExponent(end, time, 9);
        *end++ = ',';
        end = formatGeneral(end, value, 9);
    }
    *end++ = '\r';
    *end++ = '\n';
    fwrite_unlocked(line, 1, static_cast<std::size_t>(end - line), out);
}

void writeBinary(std::int16_t word, std::FILE* out)
{
    auto w = static_cast<std::uint16_t>(word);
    auto high = static_cast<unsigned char>(w >> 8);
    auto low = static_cast<unsigned char>(w & 0xFF);
    if (settings.eight == 1) {
        // The 8-bit sample is the high byte of v, wherever w carries it.
        putc_unlocked(settings.swap == 1 ? low : high, out);
    } else {
        putc_unlocked(high, out);
        putc_unlocked(low, out);
    }
}

void writeAscii(std::uint32_t index, std::int16_t word, std::FILE* out)
{
    if (index != 0)
        putc_unlocked(',', out);
    auto v = static_cast<std::uint16_t>(word);
    if (settings.swap == 1)
        v = swappedWord(v);
    int number;
    if (settings.eight == 1)
        number = static_cast<std::int8_t>(static_cast<std::uint8_t>(v >> 8));
    else
        number = static_cast<std::int16_t>(v);
    char text[formatRoom];
    writeText(text, formatInt(text, number), out);
}

}  // namespace

void doOutputDataWord(std::uint32_t index, std::int16_t word, std::FILE* out, const char* name)
{
    if (settings.spreadSheet == 1)
        writeSpreadsheetLine(index, word, out);
    else if (settings.bin == 1)
        writeBinary(word, out);
    else
        writeAscii(index, word, out);
    if (ferror_unlocked(out))
        endProgram("Write Error on %s\n", name);
}
