// SPDX-License-Identifier: Apache-2.0
// The choice of a conversion's writer.
#include "writers/output_writer.h"

#include "core/settings.h"
#include "writers/sample_loops.h"

OutputKind outputKind(const ConversionSettings& s, InputKind input)
{
    // An export kind overrides every letter's setting, so it is looked up first; standard gives
    // nullptr and falls through to the letters.
    if (const OutputKindRow* row = exportKindRow(s.exportKind))
        return row->kind;
    if (s.wfm && input == InputKind::isf)
        return OutputKind::wfm;
    switch (sampleForm(s)) {
    case SampleForm::spreadsheet:
        return OutputKind::csv;
    case SampleForm::mathcad:
        return OutputKind::mathcad;
    case SampleForm::binary8:
    case SampleForm::binary16:
        return s.raw ? OutputKind::raw : OutputKind::isf;
    case SampleForm::ascii8:
    case SampleForm::ascii16:
        break;
    }
    return OutputKind::ascii;
}

std::unique_ptr<OutputWriter> makeOutputWriter(Conversion& c, InputKind input)
{
    // Tested before the lookup, since outputKind would still name some kind for these settings.
    // Callers must also expect null from make itself.
    if (describing(c.settings))
        return nullptr;
    return outputKindRow(outputKind(c.settings, input)).make(c);
}

SampleRun skipSamples(SampleSource& source)
{
    // The sample width arrives as a type, so decltype(bytes)::value is a compile-time constant
    // that picks the loop's instantiation.
    return withSampleLayout(source, [&](auto bytes, auto sum) {
        return sample_loop::summedSamples<decltype(bytes)::value>(source.in, source.points, source.checksum, sum);
    });
}
