// SPDX-License-Identifier: Apache-2.0
// The HDF5 export (-t h5, in a build with the HDF5 library): a file that
// h5py, xarray (through h5netcdf), GNU Octave's load and every HDF5 tool
// read, holding for one record of N points:
//
//   time    float64 (N)  the seconds of the samples, bit for bit the first
//                        column of the .npy; attribute units "s"; the
//                        dimension scale of the datasets below
//   volts   float64 (N)  the volts of the samples, the second column of the
//                        .npy; attribute units, the file's vertical unit
//   codes   int16 (N)    the samples' own values, as the .wav holds them;
//                        attributes scale_factor and add_offset, so that
//                        code x scale_factor + add_offset is the volts (to
//                        within rounding); shuffled and deflated
//
// and as attributes of the root group every field of the header record by
// its JSON name (the extended form's fields only for that form): reals
// float64, words int16, counts uint32, the fields that hold a code the
// code's name; then summary (the summary line) and source (Ch1, Math2, ...).
//
// A merged record of K channels has volts and codes of shape (N, K), over
// the dimension scales time and channel (the channels' names, strings);
// each header field and summary and source are then lists of K values, one
// a channel, of the fields that every channel's form shows. The codes have
// scale_factor and add_offset where every channel shares them (a reader
// takes each as one number); otherwise none, and each channel's vertGain,
// vertOffset and vertPosDiv give its own.
//
// The sizes follow from the header, so every dataset is made before the
// first sample and filled a chunk at a time as the samples come, in memory
// that does not grow with the record. The library writes the file by its
// name, so the output is a named temporary beside it (renamed into place
// once whole) and must be a named regular file: standard output, a device
// or a pipe is refused before anything is written.
//
// Several captures go into one file as groups of it (H5Archive), each laid
// out as above.
#pragma once

#include <memory>
#include <string>

#include "core/status.h"
#include "header/waveform_header.h"
#include "writers/export_writer.h"

class MergedWriter;
struct FormOptions;

std::unique_ptr<OutputWriter> makeH5Writer(Conversion& c);

// An HDF5 file of several captures: a group for each (its name a path of
// groups, "day1/run1.wfm"), laid out as the file of that capture alone.
// Written at the name of a named temporary; name is the output's, for the
// messages. One capture at a time: begin, its blocks, end (or abandon).
class H5Archive {
public:
    H5Archive();
    ~H5Archive();
    H5Archive(const H5Archive&) = delete;
    H5Archive& operator=(const H5Archive&) = delete;

    // Creates the file at path; a failure where path is empty (the output
    // is no named regular file) or the library failed.
    Status create(const std::string& path, const std::string& name);

    // Begins the capture of header h (of the extended form or not) and
    // points samples in the group, made with the groups it is in. A usage
    // refusal naming no file where another capture has the group; a failure
    // of the library.
    Status begin(const std::string& group, const WaveformHeader& h, bool extended, std::uint32_t points);

    // A run of consecutive samples' values, the first of which is number
    // first; a failure of the library.
    Status block(std::uint32_t first, const std::int16_t* values, std::size_t count);

    // Ends the capture; a failure of the library.
    Status end();

    // Leaves the capture begun out again (its input failed): the group is
    // removed, its space stays taken.
    void abandon();

    // Closes the file; a failure of the library (a full disk).
    Status close();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::string name_;
};

// The writer of a merged record's channels.
std::unique_ptr<MergedWriter> makeMergedH5Writer(const FormOptions& form);
