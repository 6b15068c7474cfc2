// SPDX-License-Identifier: Apache-2.0
// The merged writers by kind.
#include "writers/merged_writer.h"

// Matches the kind's text exactly, case included, and returns nullptr for any other text. A
// maker's own nullptr passes through as well, as "sr" gives when sigrokArchivesBuilt() is false.
std::unique_ptr<MergedWriter> makeMergedWriter(const std::string& kind)
{
    if (kind == "csv")
        return makeMergedCsvWriter();
    if (kind == "npy")
        return makeMergedNpyWriter();
    if (kind == "wav")
        return makeMergedWavWriter();
    if (kind == "json")
        return makeMergedJsonWriter();
    if (kind == "sr")
        return makeMergedSigrokWriter();
    if (kind == "svg")
        return makeMergedSvgWriter();
    if (kind == "mat")
        return makeMergedMatWriter();
    return nullptr;
}

const char* mergedKindList()
{
    return "csv, npy, wav, sr, svg, json or mat";
}
