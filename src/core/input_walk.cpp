// SPDX-License-Identifier: Apache-2.0
// The inputs of a line: file operands as they are, folders walked. Names go
// through std::filesystem as UTF-8 (u8path, u8string), so that a Windows
// name outside ASCII reaches the file it names.
#include "core/input_walk.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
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
    for (const auto& [name, type] : names) {
        std::string path = joinedPath(shown, name);
        std::string below = joinedPath(relative, name);
        fs::file_status own(type);
        if (type == fs::file_type::none) {
            own = fs::symlink_status(fs::u8path(path), error);
            if (error) {
                entries.push_back({path, below, error.message()});
                continue;
            }
        }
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
