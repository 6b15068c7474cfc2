// Text that comes from the input (a file name, anything the header holds)
// made safe for the text outputs that other programs parse: always valid
// UTF-8, with every byte that does not begin a well-formed UTF-8 sequence
// replaced by U+FFFD, then escaped for XML or for a JSON string.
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
