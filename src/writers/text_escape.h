// SPDX-License-Identifier: Apache-2.0
// Text that comes from the input (a file name, anything the header holds)
// made safe for the text outputs that other programs parse: always valid
// UTF-8, with every byte that does not begin a well-formed UTF-8 sequence
// replaced by U+FFFD, then escaped for XML or for a JSON string; and file
// names made safe for the messages a terminal shows.
#pragma once

#include <string>
#include <string_view>

// Appends text as XML character data, also fit for an attribute value in
// either quotes: & < > " ' as entities; control characters, which XML 1.0
// cannot carry at all, as U+FFFD.
void appendXmlText(std::string& out, std::string_view text);

// Appends text as a JSON string, quotes included: " and \ escaped, control
// characters as \u00XX.
void appendJsonString(std::string& out, std::string_view text);

// text (a file name, a reason naming one) as a message on a terminal shows
// it, on one line and without a control sequence: control characters (C0,
// DEL, C1) and the bytes that begin no well-formed UTF-8 sequence escaped as
// the sniff shows a file's first bytes (\n, \r, \t, else \xHH for each
// byte); everything else, backslashes and quotes too, as it is.
std::string shownInMessage(std::string_view text);
