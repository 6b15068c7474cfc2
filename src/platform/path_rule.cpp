// SPDX-License-Identifier: Apache-2.0
// The path rules of both systems, as text.
#include "platform/path_rule.h"

// Works on the text of names alone: the last component starts after the last separator or drive
// prefix, and joining asks endsInSeparator first, so folder "/" gains no second slash.
std::size_t lastComponentStart(const std::string& name, PathRule rule)
{
    std::size_t start = 0;
    if (rule == PathRule::windows) {
        char c = name.size() >= 2 && name[1] == ':' ? name[0] : '\0';
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            start = 2;
    }
    std::size_t slash = name.find_last_of(rule == PathRule::windows ? "/\\" : "/");
    // In "C:\a\b" the slash at 4 moves start from 2 to 5; a name ending in a separator gives its
    // own length, an empty component.
    if (slash != std::string::npos && slash + 1 > start)
        start = slash + 1;
    return start;
}

bool endsInSeparator(const std::string& path)
{
    if (path.empty())
        return false;
    char last = path.back();
    return last == '/' || (hostPathRule == PathRule::windows && last == '\\');
}

std::string joinedPath(const std::string& folder, const std::string& name)
{
    // Without this, an empty folder would turn the relative "a" into "/a", a name at the root.
    if (folder.empty())
        return name;
    return endsInSeparator(folder) ? folder + name : folder + "/" + name;
}
