// SPDX-License-Identifier: Apache-2.0
// The help of `veltrane convert`, `veltrane info` and `veltrane help`: what
// each prints on standard output, every line within 80 columns.
#pragma once

#include <string>

// `veltrane convert --help`: the synopsis, every option, the kinds with
// their extensions, two examples and the exit status.
std::string convertHelpText();

// `veltrane info --help`: the synopsis, what is described, the options, two
// examples and the exit status.
std::string infoHelpText();

// `veltrane help`: the command lines, one sentence each, and where to read
// more.
std::string commandsHelpText();
