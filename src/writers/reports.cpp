// The header dump, the summary line and debug messages.
#include "writers/reports.h"

#include <cstdarg>
#include <cstdio>

#include "driver/settings.h"
#include "driver/standard_output.h"
#include "header/code_tables.h"
#include "writers/preamble_writer.h"

void showHeaderInfo(const WaveformHeader* h)
{
    std::FILE* out = stdout;
    std::fprintf(out, "vertPos = %lg\n", h->vertPos);
    std::fprintf(out, "horzPos = %lg\n", h->horzPos);
    std::fprintf(out, "vertZoom = %lg\n", h->vertZoom);
    std::fprintf(out, "horzZoom = %lg\n", h->horzZoom);
    std::fprintf(out, "acqMode = %d\n", h->acqMode);
    std::fprintf(out, "minMaxFormat = %d\n", h->minMaxFormat);
    std::fprintf(out, "duration = %lg\n", h->duration);
    std::fprintf(out, "vertCpl = %d\n", h->vertCpl);
    std::fprintf(out, "horzUnit = %d\n", h->horzUnit);
    std::fprintf(out, "horzScalePerPoint = %lg\n", h->horzScalePerPoint);
    std::fprintf(out, "horzOffset = %lg\n", h->horzOffset);
    std::fprintf(out, "vertUnit = %d\n", h->vertUnit);
    std::fprintf(out, "vertOffset = %lg\n", h->vertOffset);
    // The vertical position in divisions is shown under the label of vertPos.
    std::fprintf(out, "vertPos = %lg\n", h->vertPosDiv);
    std::fprintf(out, "vertGain = %lg\n", h->vertGain);
    std::fprintf(out, "recordLength = %lu\n", static_cast<unsigned long>(h->recordLength));
    std::fprintf(out, "trigPos = %d\n", h->trigPos);
    std::fprintf(out, "invertState = %d\n", h->invertState);
    std::fprintf(out, "sampleDensity = %d\n", h->sampleDensity);
    std::fprintf(out, "burstSegmentLength = %d\n", h->burstSegmentLength);
    std::fprintf(out, "sourceWfm = %d\n", h->sourceWfm);
    std::fprintf(out, "videoTrigLineNumber = %d\n", h->videoTrigLineNumber);
    std::fprintf(out, "field = %d\n", h->field);
    std::fprintf(out, "frameSize = %d\n", h->frameSize);
    std::fprintf(out, "lineWidth = %lg\n", h->lineWidth);
    std::fprintf(out, "standard = %d\n", h->standard);
    if (ealWfm) {
        std::fprintf(out, "acqLength = %lu\n", static_cast<unsigned long>(h->acqLength));
        std::fprintf(out, "acqZoom = %lg\n", h->acqZoom);
        std::fprintf(out, "acqTrigPos = %lg\n", h->acqTrigPos);
        std::fprintf(out, "recordStartInAcq = %lg\n", h->recordStartInAcq);
        std::fprintf(out, "acqTrigPosRelRecLen = %lg\n", h->acqTrigPosRelRecLen);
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

std::string summaryLine()
{
    const WaveformHeader& h = refHead;
    std::string line = symbolName(sourceWfm, h.sourceWfm);
    line += ", ";
    line += symbolName(vertCpl, h.vertCpl);
    line += ", ";
    line += scientific(h.vertGain) + symbolName(vertUnit, h.vertUnit) + "/div, ";
    line += scientific(50 * h.horzScalePerPoint) + symbolName(horzUnit, h.horzUnit) + "/div, ";
    line += std::to_string(static_cast<unsigned long>(pointCount())) + " points, ";
    line += symbolName(acqMode, h.acqMode);
    line += " mode";
    return line;
}

void showFileInfo()
{
    std::fprintf(stderr, "%s\n", summaryLine().c_str());
}

void debugMsg(const char* format, ...)
{
    if (settings.debug != 1)
        return;
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    flushStandardOutput();
}
