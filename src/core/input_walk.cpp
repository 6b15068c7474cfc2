// SPDX-License-Identifier: Apache-2.0
// The inputs of a line: file operands as they are, folders walked. Names go
// through std::filesystem as UTF-8 (u8path, u8string), so that a Windows
// name outside ASCII reaches the file it names.
#include "core/input_walk.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/path_rule.h"

namespace fs = std::filesystem;

namespace {

const char folderWithoutWalk[] = "is a folder; give -r to walk it";

// The last extension of name in ASCII lower case, without the '.'; empty
// when it has none.
std::string lowerExtension(const std::string& name)
{
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return std::string();
    std::string extension;
    for (std::size_t i = dot + 1; i < name.size(); ++i)
        extension += static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    return extension;
}

// True when the name ends in .wfm, .wf1 or .isf in any case.
bool waveformFileName(const std::string& name)
{
    if (name.size() < 4 || name[name.size() - 4] != '.')
        return false;
    std::string extension = lowerExtension(name);
    return extension == "wfm" || extension == "wf1" || extension == "isf";
}

// The length of the character that begins at text[at] (at < size): a
// UTF-8 lead byte and the continuation bytes it calls for, or 1 for a byte
// that begins none.
std::size_t characterLength(const std::string& text, std::size_t at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
    for (std::size_t k = 1; k < length; ++k)
        if (at + k >= text.size() || (static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80)
            return 1;
    return length;
}

// The number of the character of that length at text[at]: its code point,
// or the byte itself for a byte that begins none.
std::uint32_t characterCode(const std::string& text, std::size_t at, std::size_t length)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (length == 1)
        return lead;
    std::uint32_t code = lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k)
        code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3Fu);
    return code;
}

// The class that begins with the '[' at glob[at], matched against the
// character code: true when it is a class (a ']' closes it), with end just
// after that ']' and member telling whether code is one of it.
bool classAt(const std::string& glob, std::size_t at, std::uint32_t code, std::size_t& end, bool& member)
{
    std::size_t i = at + 1;
    const bool negated = i < glob.size() && (glob[i] == '!' || glob[i] == '^');
    if (negated)
        ++i;
    bool found = false;
    // A ']' right after the '[' (and the '!') is a member, not the end.
    for (bool first = true; i < glob.size() && (first || glob[i] != ']'); first = false) {
        std::size_t length = characterLength(glob, i);
        std::uint32_t low = characterCode(glob, i, length);
        std::uint32_t high = low;
        i += length;
        if (i + 1 < glob.size() && glob[i] == '-' && glob[i + 1] != ']') {
            length = characterLength(glob, i + 1);
            high = characterCode(glob, i + 1, length);
            i += 1 + length;
        }
        found = found || (low <= code && code <= high);
    }
    if (i >= glob.size())
        return false;
    end = i + 1;
    member = found != negated;
    return true;
}

// Whether the walk leaves out the entry of that name, at that path below
// the walked folder, a folder or not.
bool leftOut(const WalkFilter& filter, const std::string& name, const std::string& below, bool folder)
{
    if (filter.hiddenLeftOut && !name.empty() && name[0] == '.')
        return true;
    for (const WalkPattern& pattern : filter.excluded)
        if ((folder || !pattern.foldersOnly) && globMatches(pattern.glob, pattern.wholePath ? below : name))
            return true;
    return false;
}

// How one operand is walked: what is left out, and whether the walk is of
// the output folder itself (its files of the outputs' kind are left out).
struct Walk {
    const WalkExclusion& exclusion;
    bool outputKindLeftOut = false;
};

// Whether the folder at path is the output folder.
bool isOutputFolder(const WalkExclusion& exclusion, const std::string& path)
{
    platform::FileId id;
    return exclusion.haveFolder && platform::identityOfPath(path, id) && id == exclusion.folder;
}

// The type of the entry itself (a link is a link), from what the listing
// said where it said it: the entry's own questions answer from it, and
// look at the file only where the system gave no type. A type the walk
// has no use for is "unknown".
fs::file_type ownType(const fs::directory_entry& entry, std::error_code& error)
{
    if (entry.is_symlink(error))
        return fs::file_type::symlink;
    // Not a link: what the name reaches is the entry itself.
    if (!error && entry.is_directory(error))
        return fs::file_type::directory;
    if (!error && entry.is_regular_file(error))
        return fs::file_type::regular;
    return fs::file_type::unknown;
}

// Adds the waveform files below folder (reached as shown) to entries, each
// folder's names in byte order, a subfolder walked where its name sorts.
// relative is folder's path below the operand ("" for the operand itself).
void walkFolder(const Walk& walk, const std::string& shown, const std::string& relative,
                std::vector<InputEntry>& entries)
{
    std::error_code error;
    // Each name with its own type as the folder's listing gives it (no
    // look at the file where the system says what it is).
    std::vector<std::pair<std::string, fs::file_type>> names;
    fs::directory_iterator it(fs::u8path(shown), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        fs::file_type type = ownType(*it, typeError);
        names.emplace_back(it->path().filename().u8string(), typeError ? fs::file_type::none : type);
    }
    if (error) {
        entries.push_back({shown, relative, error.message()});
        return;
    }
    std::sort(names.begin(), names.end());
    const WalkFilter& filter = walk.exclusion.names;
    for (const auto& [name, type] : names) {
        std::string path = joinedPath(shown, name);
        std::string below = joinedPath(relative, name);
        fs::file_status own(type);
        if (type == fs::file_type::none) {
            own = fs::symlink_status(fs::u8path(path), error);
            if (error) {
                // Of an entry whose type cannot be told, a name left out as
                // a folder or as a file says nothing.
                if (!leftOut(filter, name, below, true) && !leftOut(filter, name, below, false))
                    entries.push_back({path, below, error.message()});
                continue;
            }
        }
        // A folder left out is not opened: nothing below it is looked at.
        if (leftOut(filter, name, below, fs::is_directory(own)))
            continue;
        if (fs::is_directory(own)) {
            if (!isOutputFolder(walk.exclusion, path))
                walkFolder(walk, path, below, entries);
            continue;
        }
        if (!waveformFileName(name))
            continue;
        if (walk.outputKindLeftOut && lowerExtension(name) == walk.exclusion.extension)
            continue;
        // Regular files are inputs, and so are links to them; a link to a
        // folder is not followed, and anything else (a named pipe, a device,
        // a socket, a link that reaches none of these) is passed over
        // without a word: opening a named pipe would wait for a writer.
        bool regular = fs::is_regular_file(own) ||
                       (fs::is_symlink(own) && fs::is_regular_file(fs::status(fs::u8path(path), error)));
        if (regular)
            entries.push_back({path, below, std::string()});
    }
}

}  // namespace

bool walkPattern(const std::string& written, WalkPattern& pattern)
{
    pattern = WalkPattern{};
    std::string glob = written;
    if (!glob.empty() && glob.back() == '/') {
        glob.pop_back();
        pattern.foldersOnly = true;
    }
    pattern.wholePath = glob.find('/') != std::string::npos;
    if (!glob.empty() && glob.front() == '/')
        glob.erase(0, 1);
    if (glob.empty())
        return false;
    pattern.glob = glob;
    return true;
}

bool globMatches(const std::string& glob, const std::string& text)
{
    std::size_t g = 0;
    std::size_t t = 0;
    // Where to go on from when what follows the last '*' fails: the glob
    // after that star, and the text where the star's run ends.
    std::size_t starGlob = std::string::npos;
    std::size_t starText = 0;
    while (t < text.size()) {
        if (g < glob.size()) {
            const char c = glob[g];
            if (c == '*') {
                starGlob = ++g;
                starText = t;
                continue;
            }
            const std::size_t length = characterLength(text, t);
            if (c == '?' && text[t] != '/') {
                ++g;
                t += length;
                continue;
            }
            std::size_t end = 0;
            bool member = false;
            if (c == '[' && classAt(glob, g, characterCode(text, t, length), end, member)) {
                if (member && text[t] != '/') {
                    g = end;
                    t += length;
                    continue;
                }
            } else if (c != '?' && c == text[t]) {
                ++g;
                ++t;
                continue;
            }
        }
        // The last star takes one character more, never a '/'; an earlier
        // star could not help, since a '/' after it in the glob is bound
        // to the first '/' of the text after its run.
        if (starGlob == std::string::npos || text[starText] == '/')
            return false;
        starText += characterLength(text, starText);
        t = starText;
        g = starGlob;
    }
    while (g < glob.size() && glob[g] == '*')
        ++g;
    return g == glob.size();
}

WalkExclusion outputFolderExclusion(const std::string& path, const char* extension)
{
    WalkExclusion exclusion;
    exclusion.haveFolder = platform::identityOfPath(path, exclusion.folder);
    exclusion.extension = extension;
    return exclusion;
}

std::vector<InputEntry> collectInputs(const std::vector<std::string>& operands, bool recursive,
                                      const WalkExclusion& exclusion)
{
    std::vector<InputEntry> entries;
    for (const std::string& operand : operands) {
        if (operand == "-") {
            entries.push_back({operand, std::string(), std::string()});
            continue;
        }
        std::error_code error;
        fs::file_status status = fs::status(fs::u8path(operand), error);
        if (status.type() == fs::file_type::not_found) {
            // The system's reason: a missing name, or a file where the
            // path needs a folder ("run.wfm/").
            entries.push_back({operand, operand, error ? error.message() : std::generic_category().message(ENOENT)});
            continue;
        }
        if (fs::is_directory(status)) {
            if (recursive) {
                Walk walk{exclusion, isOutputFolder(exclusion, operand)};
                walkFolder(walk, operand, std::string(), entries);
            }
            else
                entries.push_back({operand, operand, folderWithoutWalk});
            continue;
        }
        // Anything else is read as a file; opening it says what is wrong.
        entries.push_back({operand, operand.substr(lastComponentStart(operand)), std::string()});
    }
    return entries;
}
