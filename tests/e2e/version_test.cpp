// The version is declared once, by the build; the places that repeat it
// must agree: the banner of the usage text and of --version (major.minor),
// the Debian package file names in the README and the manual page's header.
#include "support/harness.h"

#include <regex>
#include <string>
#include <vector>

namespace {

// Compared whole with the README and the manual page, and cut to its first two numbers for the
// banner.
const std::string version = VELTRANE_VERSION;

// "2.0.0" -> "2.0".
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

TEST(Version, ReadmeNamesThePackageFileOfThisVersion)
{
    const std::string readme = readFileText(std::string(VELTRANE_SOURCE_DIR) + "/README.md");
    // The capture ends at the next underscore: "veltrane_2.0.0_" gives "2.0.0".
    const std::regex packageName(R"(veltrane_([^_\s`]*)_)");
    std::vector<std::string> versions;
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), packageName); it != std::sregex_iterator();
         ++it)
        versions.push_back((*it)[1]);
    // With no match the loop below would compare nothing and the test would pass.
    ASSERT_FALSE(versions.empty());
    for (const std::string& v : versions)
        EXPECT_EQ(version, v);
}

TEST(Version, ReadmeNamesTheWindowsArchiveOfThisVersion)
{
    const std::string readme = readFileText(std::string(VELTRANE_SOURCE_DIR) + "/README.md");
    const std::regex archiveName(R"(veltrane-([^-\s`]*)-win64)");
    std::vector<std::string> versions;
    for (auto it = std::sregex_iterator(readme.begin(), readme.end(), archiveName); it != std::sregex_iterator();
         ++it)
        versions.push_back((*it)[1]);
    ASSERT_FALSE(versions.empty());
    for (const std::string& v : versions)
        EXPECT_EQ(version, v);
}

TEST(Version, ManualPageHeaderNamesThisVersion)
{
    const std::string page = readFileText(std::string(VELTRANE_SOURCE_DIR) + "/docs/veltrane.1");
    std::smatch m;
    // The leading \n ties .TH to the start of a line; m points into page, which must outlive it.
    ASSERT_TRUE(std::regex_search(page, m, std::regex(R"re(\n\.TH VELTRANE 1 \S+ "veltrane ([^"]*)")re")));
    EXPECT_EQ(version, m[1]);
}

}  // namespace
