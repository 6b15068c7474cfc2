// SPDX-License-Identifier: Apache-2.0
// How each output kind is written with form options.
#include "core/kind_plan.h"

#include "header/waveform_header.h"
#include "header/code_tables.h"
#include "writers/csv_writer.h"

// Checks the form options against what a kind's row allows and, if they fit, turns them into a
// plan. A text returned is the refusal, an empty one success. The plan is written only after the
// last check, so a refusal leaves the caller's as it was. refusedInput then reads the plan's two
// input flags once the input's kind is known, and csvHeaderLine builds the line that the plan's
// csvHeaderLine flag asks for.
std::string planKind(const OutputKindRow& kind, const FormOptions& options, KindPlan& plan)
{
    // An option set explicitly to its default looks the same as one left alone, so it passes even
    // for a kind without that choice.
    const FormOptions defaults;
    const std::string name = kind.name;
    if (options.bits != 8 && options.bits != 16)
        return "samples have 8 or 16 bits, not " + std::to_string(options.bits);
    if (options.delimiter != defaults.delimiter && options.delimiter != ',' && options.delimiter != ';' &&
        options.delimiter != '\t')
        return "the delimiter is ',', ';' or a tab";
    if (options.bits != defaults.bits && !kind.bits)
        return "a " + name + " file has no choice of 8-bit samples";
    if (options.asciiSamples != defaults.asciiSamples && !kind.encoding)
        return "a " + name + " file has no choice of ASCII samples";
    if (options.headerLine != defaults.headerLine && !kind.headerLine)
        return "a " + name + " file has no header line to leave out";
    if (options.delimiter != defaults.delimiter && !kind.separators)
        return "a " + name + " file has no choice of delimiter";
    if (options.decimalComma != defaults.decimalComma && !kind.separators)
        return "a " + name + " file has no choice of decimal comma";
    // Tests the values in force, not what was changed: a decimal comma is refused even when the
    // comma delimiter is merely the default.
    if (options.decimalComma && options.delimiter == ',')
        return "a comma cannot be both the delimiter and the decimal point";
    if (options.msbFirst != defaults.msbFirst) {
        if (!kind.byteOrder)
            return "a " + name + " file has no choice of byte order";
        if (options.bits == 8)
            return "8-bit samples have no byte order";
        if (options.asciiSamples)
            return "ASCII samples have no byte order";
    }

    plan = KindPlan{};
    // settle starts from the fresh settings above; exportKind is set after it, so the row's value
    // stands.
    kind.settle(options, plan.settings);
    plan.settings.exportKind = kind.exportKind;
    plan.csvHeaderLine = kind.headerLine && options.headerLine;
    // The flags are crossed: a row without wfmInput leaves ISF as the input taken.
    plan.isfInputOnly = !kind.wfmInput;
    plan.wfmInputOnly = !kind.isfInput;
    return std::string();
}

std::string refusedInput(const KindPlan& plan, InputKind input)
{
    if (plan.isfInputOnly && input == InputKind::wfm)
        return "a binary waveform file is not converted into one again";
    if (plan.wfmInputOnly && input == InputKind::isf)
        return "an ISF file is not converted into one again";
    return std::string();
}

std::string csvHeaderLine(const WaveformHeader& header, char delimiter)
{
    // With ';' as the delimiter, the header's units and source give "Time (s);Ch1 (Volts)".
    return csvColumnsLine({std::string("Time (") + symbolName(horzUnit, header.horzUnit) + ")",
                           std::string(symbolName(sourceWfm, header.sourceWfm)) + " (" +
                               symbolName(vertUnit, header.vertUnit) + ")"},
                          delimiter);
}
