// SPDX-License-Identifier: Apache-2.0
// A program that links the library and has functions and a variable of
// its own under the names that the conversion code uses inside the
// library. It links (the archive keeps those names to itself) and each
// side calls its own.
#include <veltrane/veltrane.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {
int ownCalls = 0;
}

// The same names and parameter lists as functions of the conversion code.
std::FILE* openFile(const std::string&, const char*)
{
    ++ownCalls;
    return nullptr;
}

int runVeltrane(int, const char* const*)
{
    ++ownCalls;
    return 42;
}

const char* bannerLine = "this program's own banner";

TEST(LibraryNames, AProgramsOwnNamesStayItsOwn)
{
    EXPECT_EQ(runVeltrane(0, nullptr), 42);
    EXPECT_EQ(openFile("anything", "rb"), nullptr);
    EXPECT_STREQ(bannerLine, "this program's own banner");
    ASSERT_EQ(ownCalls, 2);

    // The library opens its files with its own calls, not with the
    // program's.
    try {
        veltrane::read("no such file.wfm");
        ADD_FAILURE() << "read() of a missing file returned";
    } catch (const veltrane::Error& e) {
        EXPECT_EQ(e.error(), ENOENT) << e.what();
    }
    EXPECT_EQ(ownCalls, 2);
}
