// SPDX-License-Identifier: Apache-2.0
// The MATLAB/Octave export: a MAT-file of level 5, uncompressed, every
// number little-endian (the "IM" mark) on every host, which MATLAB, GNU
// Octave (load) and SciPy (scipy.io.loadmat) read. It holds six variables:
//
//   time     N x 1 double  the seconds of the samples, bit for bit the
//                          doubles of the .npy rows
//   volts    N x 1 double  the volts of the samples, likewise
//   codes    N x 1 int16   the samples' own values, as the .wav holds them
//   header   1 x 1 struct  every field of the header record by its JSON
//                          name (the extended form's fields only for that
//                          form): reals as double, words as int16, counts
//                          as uint32, the fields that hold a code as the
//                          code's name (char)
//   summary  1 x L char    the summary line
//   source   1 x L char    the source's name (Ch1, Math2, Ref3, ...)
//
// Every size follows from the header, so each variable's place in the file
// is known before the first sample: the samples' times, volts and codes go
// to their own regions of the output at their offsets as the blocks come,
// in memory that does not grow with the record. The output must therefore
// seek: standard output that is a pipe, or a named pipe, is refused before
// anything is written: the writer tries a seek as it starts, before its
// first byte ("cannot seek"), and refuses an output opened to append too.
//
// Where the limit lies: a data element's size is a 32-bit count of bytes,
// which MATLAB and Octave read as a signed number, so no variable may pass
// 2,147,483,647 bytes. The time and volts variables, 56 bytes of tags and
// name and 8 bytes a point, reach it first: a record of more than
// matMostPoints (268,435,448) points is refused before anything is written
// (matRefusal).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "writers/export_writer.h"

class MergedWriter;
struct FormOptions;

// The most points of a record that a .mat file holds.
constexpr std::uint32_t matMostPoints = (0x7FFFFFFFu / 8 * 8 - 56) / 8;

std::unique_ptr<OutputWriter> makeMatWriter(Conversion& c);

// The writer of a merged record's channels.
std::unique_ptr<MergedWriter> makeMergedMatWriter(const FormOptions& form);

// Why the waveform cannot be a .mat file: more than matMostPoints points;
// empty when it can.
std::string matRefusal(Conversion& c);
