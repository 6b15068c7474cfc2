// SPDX-License-Identifier: Apache-2.0
// The help of `veltrane convert`, `veltrane info` and `veltrane help`: what
// each prints on standard output, every line within 80 columns; and the
// commands as the classic help lists them.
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

// The lines of `veltrane help` that give the three commands, each its
// synopsis and its purpose; the classic --help begins with them.
std::string commandLines();
