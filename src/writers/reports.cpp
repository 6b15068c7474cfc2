// SPDX-License-Identifier: Apache-2.0
// The header dump, the summary line and debug messages.
#include "writers/reports.h"

#include <cstdio>

#include "driver/standard_output.h"
#include "header/code_tables.h"
#include "writers/number_format.h"
#include "writers/preamble_writer.h"

void showHeaderInfo(std::FILE* out, const WaveformHeader& header, bool extended)
{
    const WaveformHeader* h = &header;
    std::fprintf(out, "vertPos = %s\n", generalText(h->vertPos).c_str());
    std::fprintf(out, "horzPos = %s\n", generalText(h->horzPos).c_str());
    std::fprintf(out, "vertZoom = %s\n", generalText(h->vertZoom).c_str());
    std::fprintf(out, "horzZoom = %s\n", generalText(h->horzZoom).c_str());
    std::fprintf(out, "acqMode = %d\n", h->acqMode);
    std::fprintf(out, "minMaxFormat = %d\n", h->minMaxFormat);
    std::fprintf(out, "duration = %s\n", generalText(h->duration).c_str());
    std::fprintf(out, "vertCpl = %d\n", h->vertCpl);
    std::fprintf(out, "horzUnit = %d\n", h->horzUnit);
    std::fprintf(out, "horzScalePerPoint = %s\n", generalText(h->horzScalePerPoint).c_str());
    std::fprintf(out, "horzOffset = %s\n", generalText(h->horzOffset).c_str());
    std::fprintf(out, "vertUnit = %d\n", h->vertUnit);
    std::fprintf(out, "vertOffset = %s\n", generalText(h->vertOffset).c_str());
    // The vertical position in divisions is shown under the label of vertPos.
    std::fprintf(out, "vertPos = %s\n", generalText(h->vertPosDiv).c_str());
    std::fprintf(out, "vertGain = %s\n", generalText(h->vertGain).c_str());
    std::fprintf(out, "recordLength = %lu\n", static_cast<unsigned long>(h->recordLength));
    std::fprintf(out, "trigPos = %d\n", h->trigPos);
    std::fprintf(out, "invertState = %d\n", h->invertState);
    std::fprintf(out, "sampleDensity = %d\n", h->sampleDensity);
    std::fprintf(out, "burstSegmentLength = %d\n", h->burstSegmentLength);
    std::fprintf(out, "sourceWfm = %d\n", h->sourceWfm);
    std::fprintf(out, "videoTrigLineNumber = %d\n", h->videoTrigLineNumber);
    std::fprintf(out, "field = %d\n", h->field);
    std::fprintf(out, "frameSize = %d\n", h->frameSize);
    std::fprintf(out, "lineWidth = %s\n", generalText(h->lineWidth).c_str());
    std::fprintf(out, "standard = %d\n", h->standard);
    if (extended) {
        std::fprintf(out, "acqLength = %lu\n", static_cast<unsigned long>(h->acqLength));
        std::fprintf(out, "acqZoom = %s\n", generalText(h->acqZoom).c_str());
        std::fprintf(out, "acqTrigPos = %s\n", generalText(h->acqTrigPos).c_str());
        std::fprintf(out, "recordStartInAcq = %s\n", generalText(h->recordStartInAcq).c_str());
        std::fprintf(out, "acqTrigPosRelRecLen = %s\n", generalText(h->acqTrigPosRelRecLen).c_str());
        std::fprintf(out, "acqCharge = %d\n", h->acqCharge);
        std::fprintf(out, "acqState = %d\n", h->acqState);
    }
    std::fprintf(out, "cHeaderIndex = %d\n", h->cHeaderIndex);
    std::fprintf(out, "interpType = %d\n", h->interpType);
    std::fprintf(out, "ttOffset = %d\n", h->ttOffset);
    std::fprintf(out, "acqModeAndDigInfo = %d\n", h->acqModeAndDigInfo);
    std::fprintf(out, "realPointOffset = %d\n", h->realPointOffset);
    std::fprintf(out, "realPointSpacing = %d\n", h->realPointSpacing);
    flushStandardOutput();
}

std::string summaryLine(const WaveformHeader& h, bool extended)
{
    std::string line = symbolName(sourceWfm, h.sourceWfm);
    line += ", ";
    line += symbolName(vertCpl, h.vertCpl);
    line += ", ";
    line += scientific(h.vertGain) + symbolName(vertUnit, h.vertUnit) + "/div, ";
    line += scientific(50 * h.horzScalePerPoint) + symbolName(horzUnit, h.horzUnit) + "/div, ";
    line += std::to_string(static_cast<unsigned long>(pointCount(h, extended))) + " points, ";
    line += symbolName(acqMode, h.acqMode);
    line += " mode";
    return line;
}

void showFileInfo(Conversion& c)
{
    c.messages.note(summaryLine(c.header, c.extended) + "\n");
}
