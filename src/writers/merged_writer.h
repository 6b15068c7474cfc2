// SPDX-License-Identifier: Apache-2.0
// The writers of a merged record (MergedSource): one file holding every
// input as a channel, for the kinds that --merge writes; each one writes
// in memory of a block's size whatever the record's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/merged_source.h"
#include "core/status.h"
#include "writers/output_kinds.h"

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

// Each kind's maker of K channels, in the file of its kind, as the table
// of kinds (writers/output_kinds.h) holds them.
// csv: without the form's header line, the lines of the points alone (--no-header).
std::unique_ptr<MergedWriter> makeMergedCsvWriter(const FormOptions& form);
std::unique_ptr<MergedWriter> makeMergedNpyWriter(const FormOptions& form);
std::unique_ptr<MergedWriter> makeMergedWavWriter(const FormOptions& form);
std::unique_ptr<MergedWriter> makeMergedJsonWriter(const FormOptions& form);
std::unique_ptr<MergedWriter> makeMergedSigrokWriter(const FormOptions& form);  // null without a ZIP library
std::unique_ptr<MergedWriter> makeMergedSvgWriter(const FormOptions& form);
std::unique_ptr<MergedWriter> makeMergedMatWriter(const FormOptions& form);
