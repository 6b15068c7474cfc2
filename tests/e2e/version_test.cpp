// SPDX-License-Identifier: Apache-2.0
// The version is declared once, by the build; the places that repeat it
// must agree: the banner of the usage text and of --version (major.minor),
// the names of the Debian package files and of the Windows archive in the
// README, the manual page's header and its --version entry, and the Windows
// program's manifest.
#include "support/harness.h"

#include <regex>
#include <string>
#include <vector>

namespace {

// Compared whole with the README and the manual page, and cut to its first two numbers for the
// banner.
const std::string version = VELTRANE_VERSION;

// "2.1.0" -> "2.1".
std::string majorMinor(const std::string& v)
{
    std::smatch m;
    // The match must cover the whole string, so "2.0" or "2.0.0-rc1" gives the message below,
    // which then shows up in the failed banner comparison.
    if (!std::regex_match(v, m, std::regex(R"(([0-9]+\.[0-9]+)\.[0-9]+)")))
        return "(not major.minor.patch: " + v + ")";
    return m[1];
}

std::string firstLine(const std::string& text)
{
    // Without a newline find gives npos, and the whole text is returned.
    return text.substr(0, text.find('\n'));
}

TEST(Version, BannerShowsTheMajorAndMinorVersion)
{
    const std::string banner = "VELTRANE Version " + majorMinor(version) + " - waveform file converter";
    TempDir dir;
    // The usage text of a run without arguments goes to standard error, the --version text to
    // standard output; both runs end with status 0.
    RunResult usage = runProgram(dir.path(), {});
    ASSERT_EQ(0, usage.status);
    EXPECT_EQ(banner, firstLine(usage.err));
    RunResult asked = runProgram(dir.path(), {"--version"});
    ASSERT_EQ(0, asked.status);
    EXPECT_EQ(banner, firstLine(asked.out));
}

// A file of the source tree, a pattern whose first group is a version (a
// placeholder such as <version> is no version), the version it must be
// wherever the pattern matches, and whether the file must name it at all.
struct Place {
    const char* file;
    const char* pattern;
    std::string expected;
    bool required;
};

TEST(Version, EveryPlaceThatRepeatsItNamesThisOne)
{
    const Place places[] = {
        // The three Debian packages' files, veltrane_2.1.0_amd64.deb and so on.
        {"README.md", R"((?:^|[^\w-])veltrane_([0-9][^_\s`]*)_)", version, true},
        {"README.md", R"(libveltrane-dev_([0-9][^_\s`]*)_)", version, true},
        {"README.md", R"(python3-veltrane_([0-9][^_\s`]*)_)", version, true},
        {"README.md", R"(veltrane-([0-9][^-\s`]*)-win64)", version, true},
        {"README.md", R"(VELTRANE Version (\S+) - waveform)", majorMinor(version), false},
        {"docs/veltrane.1", R"re(\n\.TH VELTRANE 1 \S+ "veltrane ([^"]*)")re", version, true},
        {"docs/veltrane.1", R"(VELTRANE Version (\S+) \\- waveform)", majorMinor(version), true},
        {"docs/development.md", R"(veltrane-([0-9][^-\s`]*)-win64)", version, false},
        {"cmake/windows/veltrane.manifest", R"re(name="veltrane" version="([^"]*)\.0")re", version, true},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(std::string(place.file) + ": " + place.pattern);
        const std::string text = readFileText(std::string(VELTRANE_SOURCE_DIR) + "/" + place.file);
        const std::regex pattern(place.pattern);
        std::vector<std::string> named;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
            named.push_back((*it)[1]);
        if (place.required) {
            EXPECT_FALSE(named.empty());
        }
        for (const std::string& v : named)
            EXPECT_EQ(place.expected, v);
    }
}

}  // namespace
