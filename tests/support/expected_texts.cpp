// SPDX-License-Identifier: Apache-2.0
// Texts the program writes whole.
#include "support/expected_texts.h"

// Holds the program's fixed messages as constants, so that a test compares the whole text byte for
// byte. The adjacent literals join into one string, so each line carries its own \n.
const char* const usageText =
    "VELTRANE Version 2.1 - waveform file converter\n"
    "\tusage: veltrane [flags] files\n"
    "\t\tFlags:\n"
    "\t\t\t-p\tinclude waveform preamble/header (default)\n"
    "\t\t\t-p-\texclude waveform preamble/header\n"
    "\t\t\t-d\tinclude waveform data (default)\n"
    "\t\t\t-d-\texclude waveform data\n"
    "\t\t\t-8\toutput 8 bit data (default)\n"
    "\t\t\t-8-\toutput 16 bit data\n"
    "\t\t\t-b\toutput binary data (default)\n"
    "\t\t\t-b-\toutput ascii data\n"
    "\t\t\t-s\tswap binary data bytes, Intel (default)\n"
    "\t\t\t-s-\tdon't swap binary data bytes\n"
    "\t\t\t-i\tshow file info\n"
    "\t\t\t-i-\tdon't show file info (default)\n"
    "\t\t\t-r\toutput raw data only\n"
    "\t\t\t-r-\tdon't output raw data (default)\n"
    "\t\t\t-l\toutput spreadsheet data only\n"
    "\t\t\t-l-\tdon't output spreadsheet data (default)\n"
    "\t\t\t-m\toutput mathcad data only\n"
    "\t\t\t-m-\tdon't output mathcad data (default)\n"
    "\t\t\t-w\toutput wfm file\n"
    "\t\t\t-w-\tdon't output wfm file(default)\n";

// Kept apart from usageText because an unknown letter prints the usage text alone; without
// arguments the expected text is usageText followed by this.
const char* const commandsLine = "veltrane convert and veltrane info: see 'veltrane help'\n";

// One text for both cases, so it does not tell which letter was refused.
const char* const duplicateFlagsText = "Error in Flags - Duplicate or Opposing Flags\n";
