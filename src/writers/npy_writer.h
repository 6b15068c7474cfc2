// SPDX-License-Identifier: Apache-2.0
// The NumPy export: a .npy file (format version 1.0) holding an array of
// little-endian doubles of shape (N, 2), one row a sample: its time in
// seconds and its value in volts, bit for bit the doubles from which the
// spreadsheet line is formatted. numpy.load gives them back exactly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "writers/export_writer.h"
#include "writers/little_endian.h"

class MergedWriter;
struct FormOptions;

std::unique_ptr<OutputWriter> makeNpyWriter(Conversion& c);

// The writer of a merged record's channels.
std::unique_ptr<MergedWriter> makeMergedNpyWriter(const FormOptions& form);

// The bytes before the data of a .npy file holding little-endian doubles of
// shape (rows, columns): the magic, the version, the header's length and
// the header dict, padded with blanks and ended by a newline so that the
// data starts at a multiple of 64 bytes.
std::string npyHeader(std::uint32_t rows, std::size_t columns);
