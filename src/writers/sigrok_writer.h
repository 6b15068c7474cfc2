// SPDX-License-Identifier: Apache-2.0
// The sigrok export: a session file (.sr, format version 2) that sigrok-cli
// and PulseView open, holding one analog channel named after the
// waveform's source, the volts as 32-bit floats, and the sample rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "writers/export_writer.h"

class MergedWriter;
struct FormOptions;

// The writer; null when this build has no ZIP library to write the archive.
std::unique_ptr<OutputWriter> makeSigrokWriter(Conversion& c);

// The writer of a merged record's channels; null as the above.
std::unique_ptr<MergedWriter> makeMergedSigrokWriter(const FormOptions& form);

// Why the waveform cannot be a session file: no sample rate; empty when it
// can.
std::string sigrokRefusal(Conversion& c);

// The pieces that the single record's and the merged record's session
// files share. A session file is a ZIP archive of
//
//   version        the text "2"
//   metadata       INI text: the device's sample rate in Hz, its analog
//                  channels and their names
//   analog-1-C-K   the samples of analog channel C (1, 2, ...), chunk K
//                  (1, 2, ...), as little-endian IEEE binary32 numbers; a
//                  channel's chunks joined in order are its record

// The metadata entry of a session of analog channels named names (the
// first is analog channel 1) at rate Hz. A name is written as the INI file
// reads it back: a backslash, a leading space and the control characters
// tab, line feed and carriage return escaped.
std::string sigrokMetadata(std::uint32_t rate, const std::vector<std::string>& names);

// Whether this build writes session files (it has a ZIP library); where
// it does not, every SigrokArchive fails to start.
bool sigrokArchivesBuilt();

// The name of analog channel channel's chunk chunk: "analog-1-2-1".
std::string sigrokChunkName(unsigned channel, unsigned chunk);

// Stores the IEEE binary32 bits of the float nearest to volts little-endian
// at bytes, on any host (an infinity beyond the float range, as IEEE
// rounding gives).
void putLittleFloat(unsigned char* bytes, double volts);

// A session file written as it goes, without seeking back: each entry is
// stored (not compressed) with its size given before its first byte, and
// the archive's bytes go to the stream as they are made, so memory stays
// flat in the record's length and a pipe can be the output.
class SigrokArchive {
public:
    // Why a call failed: out's error indicator was set (a write error), no
    // archive or entry could be made, or the archive library reported a
    // fault of its own (why() says it).
    enum class Fault { none, stream, cannotStart, archive };

    SigrokArchive();
    // An archive that was not closed sends nothing more to its stream.
    ~SigrokArchive();
    SigrokArchive(const SigrokArchive&) = delete;
    SigrokArchive& operator=(const SigrokArchive&) = delete;

    // Each returns false once it failed; fault() and why() then say how.
    // Starts the archive on out with its version and metadata entries.
    bool start(std::FILE* out, const std::string& metadata);
    // Starts the next entry, of size bytes.
    bool startEntry(const std::string& name, std::uint64_t size);
    // Writes the next bytes of the entry.
    bool write(const void* bytes, std::size_t length);
    // Ends the archive; its last bytes reached the stream.
    bool close();

    Fault fault() const { return fault_; }
    // The archive library's words for an archive fault ("cannot write the
    // archive" where it gives none).
    const std::string& why() const { return why_; }

private:
    bool check(int status);

    struct Handle;
    std::unique_ptr<Handle> handle_;
    Fault fault_ = Fault::none;
    std::string why_;
};
