// SPDX-License-Identifier: Apache-2.0
// The NumPy export: a .npy file (format version 1.0) holding an array of
// little-endian doubles of shape (N, 2), one row a sample: its time in
// seconds and its value in volts, bit for bit the doubles from which the
// spreadsheet line is formatted. numpy.load gives them back exactly.
#pragma once

#include <memory>

#include "writers/export_writer.h"

std::unique_ptr<OutputWriter> makeNpyWriter(Conversion& c);
