// SPDX-License-Identifier: Apache-2.0
// The command line's messages, printed as they come.
#include "cli/printed_messages.h"

#include <cstdio>

#include "platform/platform.h"
#include "writers/reports.h"
#include "writers/text_escape.h"

// Builds the one-line message about a file and prints the conversion's messages: notes go to
// standard error, debug text and header dumps to standard output, flushed through the run.
std::string messageLine(const std::string& name, const std::string& text)
{
    return "veltrane: " + shownInMessage(name) + ": " + shownInMessage(text) + "\n";
}

void PrintedMessages::note(const std::string& text)
{
    // Written by its size, so a zero byte in the text does not end it.
    std::fwrite(text.data(), 1, text.size(), stderr);
    platform::passOnWriteSignal();
}

void PrintedMessages::debug(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    run_.flushStandardOutput();
}

void PrintedMessages::headerDump(const WaveformHeader& header, bool extended)
{
    showHeaderInfo(stdout, header, extended);
    run_.flushStandardOutput();
}
