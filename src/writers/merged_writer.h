// SPDX-License-Identifier: Apache-2.0
// The writers of a record of K channels (RecordDescription): one file
// holding every input as a channel, for the kinds that --merge writes; each
// one writes in memory of a block's size whatever the record's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/status.h"
#include "writers/output_kinds.h"
#include "writers/record_description.h"

class MergedWriter {
public:
    virtual ~MergedWriter() = default;

    // Writes what stands before the samples. name is the output's, for the
    // messages. record lives until end(), and has every channel's checksums
    // by then.
    virtual Status begin(std::FILE* out, const std::string& name, const RecordDescription& record) = 0;

    // For a kind whose library opens its file by its name
    // (OutputKindRow::namedFile): the name of the file out is, given
    // before begin; empty where out is no named file (standard output, a
    // device, a pipe).
    virtual void fileAt(const std::string& path) { (void)path; }

    // A block of `count` consecutive points, the first of which is number
    // first: values[k] holds channel k's own 16-bit values.
    virtual Status block(std::uint32_t first, const std::vector<std::vector<std::int16_t>>& values,
                         std::size_t count) = 0;

    // Writes what follows the samples, once every checksum was checked.
    virtual Status end() = 0;
};

// Each kind's writer of K channels is made by its row of the table of kinds
// (writers/output_kinds.h), declared in its kind's header beside the
// writer of one record.
