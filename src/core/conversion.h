// SPDX-License-Identifier: Apache-2.0
// The state of one conversion: the settings it converts with, the record it
// reads (the header, its form, its image, the layout an ISF preamble gave),
// the reason it notes when it fails, and where its messages go. Readers,
// writers and reports take what they need from it; nothing on the
// conversion path is kept anywhere else, so a fresh Conversion is a fresh
// file, and conversions on several threads at once do not meet.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "core/output_file.h"
#include "core/status.h"
#include "core/failure_reason.h"
#include "core/sample_source.h"
#include "core/settings.h"
#include "header/waveform_header.h"

// Where the messages of a conversion go. The command line prints them as
// they come; a library caller may keep them, or drop them.
class ConversionMessages {
public:
    virtual ~ConversionMessages() = default;

    // A message for standard error, with its newline ("Creating x.isf\n",
    // "Bad Checksum in x.wfm, Data may be Invalid\n", the -i summary).
    virtual void note(const std::string& text) = 0;

    // Text for standard output, with its newline: a debug message, the
    // --info line.
    virtual void debug(const std::string& text) = 0;

    // The -~ dump of the header record.
    virtual void headerDump(const WaveformHeader& header, bool extended) = 0;
};

// Messages that nobody sees.
class SilentMessages : public ConversionMessages {
public:
    void note(const std::string&) override {}
    void debug(const std::string&) override {}
    void headerDump(const WaveformHeader&, bool) override {}
};

// What an ISF preamble says about the samples that follow it.
struct IsfLayout {
    bool twoByteSamples = false;   // BYT_NR 2
    bool leastFirst = false;       // BYT_OR LSB: two-byte samples least significant byte first
    bool envelope = false;         // PT_FMT ENV
    bool secondWfmpre = false;     // the preamble holds a second WFMPRE keyword
    bool pointCount = false;       // the preamble has an NR_PT
    long long curveBytes = -1;     // the byte count of the curve block header; -1 where it gives none
};

// The checksums of a binary waveform file, when the input has them.
struct ChecksumCheck {
    unsigned stored;
    unsigned computed;
};

struct Conversion {
    Conversion(const ConversionSettings& settings, ConversionMessages& messages, std::string input)
        : settings(settings), messages(messages), reason(input), input(std::move(input))
    {
    }
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    const ConversionSettings& settings;
    ConversionMessages& messages;
    FailureReason reason;
    std::string input;  // the input's name, as given

    WaveformHeader header{};                            // all zero at the start
    bool extended = false;                              // the header is an extended-form file's
    unsigned char image[extendedImageLength] = {};     // the image last read or packed
    IsfLayout isf;

    // Whether the input's checksum matched: set once the trailer is read.
    bool checksumRead = false;
    ChecksumCheck sums{};
    bool checksumMatched() const { return !checksumRead || sums.stored == sums.computed; }

    // The files of the run the conversion is part of (the command line's
    // recorded inputs, --no-clobber); null for a conversion on its own.
    RunFiles* run = nullptr;

    // Where the bytes read of the input are counted as they are read, for a
    // progress line; null when nothing follows the reading.
    ReadCount* readCount = nullptr;

    // The output file, which knows the input being converted, so that it
    // is never written over. Made on first use.
    OutputFile& output();

    // A caller's choices: every form written whole (through a temporary),
    // and the csv header line first in the output.
    bool wholeOutput = false;
    bool csvHeaderLine = false;  // the csv header line of the header read goes first

    // A failure with the error number, carrying the reason noted.
    Status failed(int error) const;

    // A fault in the data (no error number), carrying the reason noted.
    Status failedInData() const;

    // Prints the formatted text through note.
    [[gnu::format(printf, 2, 3)]] void noteText(const char* format, ...);

    // In debug mode, prints the formatted text through debug.
    [[gnu::format(printf, 2, 3)]] void debugMsg(const char* format, ...);

private:
    std::unique_ptr<RunFiles> ownRun_;
    std::unique_ptr<OutputFile> output_;
};

// The write error of the output name: "Write Error on <name>", the reason
// the error number's text.
Status writeError(Conversion& c, const std::string& name, int error);
