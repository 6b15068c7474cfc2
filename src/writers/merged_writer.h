// SPDX-License-Identifier: Apache-2.0
// The writers of a merged record (MergedSource): one file holding every
// input as a channel. Kinds csv, npy, wav, sr, svg, json and mat; each one
// writes in memory of a block's size whatever the record's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/merged_source.h"
#include "core/status.h"

class MergedWriter {
public:
    virtual ~MergedWriter() = default;

    // Writes what stands before the samples. name is the output's, for the
    // messages.
    virtual Status begin(std::FILE* out, const std::string& name, const MergedSource& source) = 0;

    // A block of `count` consecutive points, the first of which is number
    // first: values[k] holds channel k's own 16-bit values.
    virtual Status block(std::uint32_t first, const std::vector<std::vector<std::int16_t>>& values,
                         std::size_t count) = 0;

    // Writes what follows the samples, once every checksum was checked.
    virtual Status end() = 0;
};

// The merged writer of a kind ("csv", "npy", "wav", "sr", "svg", "json",
// "mat"); nullptr for a kind that is not merged.
std::unique_ptr<MergedWriter> makeMergedWriter(const std::string& kind);

// The kinds that --merge takes, for its messages: "csv, npy, wav, sr, svg,
// json or mat".
const char* mergedKindList();

// Each kind's maker, in the file of its kind.
// csv: without headerLine, the lines of the points alone (--no-header).
std::unique_ptr<MergedWriter> makeMergedCsvWriter(bool headerLine = true);  // merged_csv_writer.cpp
std::unique_ptr<MergedWriter> makeMergedNpyWriter();     // merged_npy_writer.cpp
std::unique_ptr<MergedWriter> makeMergedWavWriter();     // merged_wav_writer.cpp
std::unique_ptr<MergedWriter> makeMergedJsonWriter();    // merged_json_writer.cpp
std::unique_ptr<MergedWriter> makeMergedSigrokWriter();  // merged_sigrok_writer.cpp
std::unique_ptr<MergedWriter> makeMergedSvgWriter();     // merged_svg_writer.cpp
std::unique_ptr<MergedWriter> makeMergedMatWriter();     // merged_mat_writer.cpp
