// The export kinds' common pieces: choosing the writer, the refusals, the
// sample rate.
#include "writers/export_writer.h"

#include <cmath>

#include "driver/settings.h"
#include "header/code_tables.h"
#include "header/waveform_header.h"
#include "writers/npy_writer.h"
#include "writers/number_format.h"

std::unique_ptr<ExportWriter> makeExportWriter()
{
    switch (settings.exportKind) {
    case ExportKind::standard:
        break;
    case ExportKind::npy:
        return makeNpyWriter();
    case ExportKind::wav:
    case ExportKind::sigrok:
    case ExportKind::svg:
    case ExportKind::json:
        break;
    }
    return nullptr;
}

std::uint32_t sampleRateHz(double secondsPerPoint)
{
    if (!(secondsPerPoint > 0) || !std::isfinite(secondsPerPoint))
        return 0;
    double rate = std::floor(1.0 / secondsPerPoint + 0.5);
    if (!(rate <= 4294967295.0))
        return 0;
    return rate < 1 ? 1 : static_cast<std::uint32_t>(rate);
}

std::string exportRefusal()
{
    ExportKind kind = settings.exportKind;
    if (kind == ExportKind::standard)
        return {};
    if (kind == ExportKind::wav || kind == ExportKind::sigrok) {
        double interval = refHead.horzScalePerPoint;
        if (sampleRateHz(interval) == 0) {
            char text[formatRoom];
            char* end = formatGeneral(text, interval, 6);
            return "no sample rate for a sample interval of " + std::string(text, end) + " s";
        }
    }
    if (!makeExportWriter())
        return std::string("this build has no writer for .") + exportExtension(kind) + " files";
    return {};
}

const char* sourceName()
{
    return symbolName(sourceWfm, refHead.sourceWfm);
}
