// SPDX-License-Identifier: Apache-2.0
// Path names as text, without a look at the file system: where the last
// component of a name begins under the rules of either system, and a name
// joined onto a folder's.
#pragma once

#include <cstddef>
#include <string>

// Where a path component ends. On POSIX systems only '/' ends one ('\' is an
// ordinary character); on Windows '\' does too, and so does the ':' of a
// drive prefix ("C:run1.wfm").
enum class PathRule { posix, windows };

#ifdef _WIN32
constexpr PathRule hostPathRule = PathRule::windows;
#else
constexpr PathRule hostPathRule = PathRule::posix;
#endif

// The position where the last path component of name begins.
std::size_t lastComponentStart(const std::string& name, PathRule rule = hostPathRule);

// Whether path ends in a separator of the host: '/', and on Windows '\'.
bool endsInSeparator(const std::string& path);

// name below folder: folder, a '/' unless folder ends in a separator, then
// name; name alone where folder is empty.
std::string joinedPath(const std::string& folder, const std::string& name);
