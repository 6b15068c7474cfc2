// SPDX-License-Identifier: Apache-2.0
// The header dump, the summary line and debug messages.
#include "writers/reports.h"

#include <cstdio>

#include "header/code_tables.h"
#include "header/header_fields.h"
#include "writers/number_format.h"
#include "writers/preamble_writer.h"

// Turns a decoded header into readable text, either as a dump of its fields or as one summary
// line. The dump is driven by headerFieldTable, whose rows say which form shows a field and
// through which member pointer it is read; summaryLine picks its values directly and is used by
// showFileInfo and the ISF preamble alike.
void showHeaderInfo(std::FILE* out, const WaveformHeader& h, bool extended)
{
    for (const HeaderField& f : headerFieldTable) {
        if (!f.shown(extended))
            continue;
        // The type decides which of the row's member pointers is read.
        switch (f.type) {
        case FieldType::real:
            std::fprintf(out, "%s = %s\n", f.label, generalText(h.*f.real).c_str());
            break;
        case FieldType::word:
            std::fprintf(out, "%s = %d\n", f.label, h.*f.word);
            break;
        case FieldType::count:
            std::fprintf(out, "%s = %lu\n", f.label, static_cast<unsigned long>(h.*f.count));
            break;
        case FieldType::reserved:
            break;
        }
    }
}

std::string summaryLine(const WaveformHeader& h, bool extended)
{
    std::string line = symbolName(sourceWfm, h.sourceWfm);
    line += ", ";
    line += symbolName(vertCpl, h.vertCpl);
    line += ", ";
    line += scientific(h.vertGain) + symbolName(vertUnit, h.vertUnit) + "/div, ";
    // Takes a division as 50 points: 0.0002 per point gives 0.01, shown as "10m" before the unit.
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
