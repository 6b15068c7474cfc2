// SPDX-License-Identifier: Apache-2.0
// The sample writer. It keeps no state between calls: the ASCII list's
// separator is decided from the index alone.
#include "writers/sample_writer.h"

#include <cmath>

#include "header/waveform_header.h"

// Every product and sum is formed in double in the order written here.
double sampleVolts(std::int16_t word)
{
    const WaveformHeader& h = refHead;
    double gain = h.vertGain;
    return gain / 25.0 / 256.0 * word + h.vertOffset - gain * h.vertPosDiv;
}

double sampleTime(std::uint32_t index)
{
    const WaveformHeader& h = refHead;
    double scale = h.horzScalePerPoint;
    if (ealWfm)
        return (static_cast<double>(index) - h.acqLength * h.acqTrigPos) * scale;
    // recordLength x trigPos is exact in double; only then divided.
    double trigger = static_cast<double>(h.recordLength) * static_cast<double>(h.trigPos) / 100.0;
    double time = (static_cast<double>(index) - trigger) * scale + h.horzOffset;
    // A time within a tenth of a point of zero is the trigger itself.
    if (0.1 * scale > std::fabs(time))
        time = 0.0;
    return time;
}

char* formatSpreadsheetLine(std::uint32_t index, std::int16_t word, bool mathCad, char* line)
{
    double value = sampleVolts(word);
    char* end = line;
    if (mathCad) {
        end = formatGeneral(end, value, 7);
    } else {
        end = formatExponent(end, sampleTime(index), 9);
        *end++ = ',';
        end = formatGeneral(end, value, 9);
    }
    *end++ = '\r';
    *end++ = '\n';
    return end;
}

void doOutputDataWord(std::uint32_t index, std::int16_t word, std::FILE* out, const char* name)
{
    auto w = static_cast<std::uint16_t>(word);
    std::uint16_t value = settings.swap == 1 ? swappedWord(w) : w;
    StreamOut stream(out);
    withSampleWriter([&](auto write) { write(index, value, stream, name); });
}
