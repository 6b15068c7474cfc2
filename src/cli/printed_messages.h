// SPDX-License-Identifier: Apache-2.0
// The command line's messages: standard error, and standard output flushed
// after each message, as the program has always printed them (a failure to
// write it is kept by the run's files).
#pragma once

#include <string>

#include "core/conversion.h"
#include "core/output_file.h"

// "veltrane: NAME: TEXT" and a newline, the form of every message about one
// file, both escaped as messages show them.
std::string messageLine(const std::string& name, const std::string& text);

class PrintedMessages : public ConversionMessages {
public:
    explicit PrintedMessages(RunFiles& run) : run_(run) {}
    void note(const std::string& text) override;
    void debug(const std::string& text) override;
    void headerDump(const WaveformHeader& header, bool extended) override;

private:
    RunFiles& run_;
};
