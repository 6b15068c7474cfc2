// SPDX-License-Identifier: Apache-2.0
// Texts the program writes whole, expected by the tests of the option pass
// and of the built program alike.
#pragma once

// The usage text on the standard error: no argument, or an unknown letter.
extern const char* const usageText;

// The line after the usage text when there is no argument.
extern const char* const commandsLine;

// The refusal of a letter given twice, or with both of its forms.
extern const char* const duplicateFlagsText;
