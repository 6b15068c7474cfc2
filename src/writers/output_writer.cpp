// SPDX-License-Identifier: Apache-2.0
// The table of output kinds and the choice of a conversion's writer.
#include "writers/output_writer.h"

#include "core/settings.h"
#include "writers/form_writer.h"
#include "writers/json_writer.h"
#include "writers/mat_writer.h"
#include "writers/npy_writer.h"
#include "writers/sample_loops.h"
#include "writers/sigrok_writer.h"
#include "writers/svg_writer.h"
#include "writers/wav_writer.h"

namespace {

// Turns a conversion's settings into its writer: outputKind reduces them and the input's kind to
// one OutputKind, which indexes this table, and makeOutputWriter calls that row's maker.
// skipSamples stands apart and runs over the samples with no writer.
constexpr OutputKindEntry outputKinds[] = {
    {OutputKind::isf, "isf", ExportKind::standard, makeFormWriter},
    {OutputKind::wfm, "wfm", ExportKind::standard, makeWfmFileWriter},
    {OutputKind::csv, "csv", ExportKind::standard, makeFormWriter},
    {OutputKind::mathcad, "mathcad", ExportKind::standard, makeFormWriter},
    {OutputKind::raw, "raw", ExportKind::standard, makeFormWriter},
    {OutputKind::ascii, "ascii", ExportKind::standard, makeFormWriter},
    {OutputKind::npy, "npy", ExportKind::npy, makeNpyWriter},
    {OutputKind::wav, "wav", ExportKind::wav, makeWavWriter},
    {OutputKind::sigrok, "sr", ExportKind::sigrok, makeSigrokWriter},
    {OutputKind::svg, "svg", ExportKind::svg, makeSvgWriter},
    {OutputKind::json, "json", ExportKind::json, makeJsonWriter},
    {OutputKind::mat, "mat", ExportKind::mat, makeMatWriter},
};

constexpr std::size_t outputKindCount = sizeof outputKinds / sizeof outputKinds[0];

constexpr bool inKindOrder()
{
    for (std::size_t i = 0; i < outputKindCount; ++i)
        if (static_cast<std::size_t>(outputKinds[i].kind) != i)
            return false;
    return true;
}
// outputKindEntry indexes by the kind's value, so a row out of place must stop the build. Only the
// rows present are compared: a kind appended to OutputKind needs its row added here too.
static_assert(inKindOrder(), "the table of output kinds is in the order of OutputKind");

}  // namespace

const OutputKindEntry* outputKindTable(std::size_t& count)
{
    count = outputKindCount;
    return outputKinds;
}

const OutputKindEntry& outputKindEntry(OutputKind kind)
{
    return outputKinds[static_cast<std::size_t>(kind)];
}

OutputKind outputKind(const ConversionSettings& s, InputKind input)
{
    // An export is settled first, so it wins over wfm and the sample form. Each kind but standard
    // has a single row, so the first match is the only one.
    if (exporting(s)) {
        for (const OutputKindEntry& entry : outputKinds)
            if (entry.exportKind == s.exportKind)
                return entry.kind;
    }
    // With any other input the wfm setting is passed over and the sample form decides.
    if (s.wfm && input == InputKind::isf)
        return OutputKind::wfm;
    switch (sampleForm(s)) {
    case SampleForm::spreadsheet:
        return OutputKind::csv;
    case SampleForm::mathcad:
        return OutputKind::mathcad;
    case SampleForm::binary8:
    case SampleForm::binary16:
        // raw counts only for the binary forms; both widths give the same kind.
        return s.raw ? OutputKind::raw : OutputKind::isf;
    case SampleForm::ascii8:
    case SampleForm::ascii16:
        break;
    }
    return OutputKind::ascii;
}

std::unique_ptr<OutputWriter> makeOutputWriter(Conversion& c, InputKind input)
{
    // The caller must expect nullptr here, since describing settings get no writer.
    if (describing(c.settings))
        return nullptr;
    return outputKindEntry(outputKind(c.settings, input)).make(c);
}

SampleRun skipSamples(SampleSource& source)
{
    // The type of bytes carries its value, so the loop is instantiated with it as a compile-time
    // constant.
    return withSampleLayout(source, [&](auto bytes, auto sum) {
        return sample_loop::summedSamples<decltype(bytes)::value>(source.in, source.points, source.checksum, sum);
    });
}
