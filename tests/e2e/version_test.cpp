// --version and --help of the three programs, as a user runs them.
#include "test_support.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace {

using telbrix::testing::TempDir;

// Each program runs twice, once per option, and the first version number found becomes the one the
// others must equal.
TEST(Version, EveryProgramNamesItselfItsVersionAndItsPlatform) {
    TempDir dir;
    const std::string bin = TELBRIX_BIN_DIR;
    struct Case {
        std::string name;
        // Kept apart from name because pakrun32.exe announces itself without the extension.
        std::string program;
    } cases[] = {
        {"pakmak32", bin + "/pakmak32"},
        {"pakrun32", bin + "/pakrun32.exe"},
        {"telbrix", bin + "/telbrix"},
    };
    std::string version;
    for (const Case& c : cases) {
        const auto r =
            telbrix::testing::RunProgram(dir.path(), "", c.program, {"--version"}, "", 60);
        EXPECT_EQ(r.exitCode, 0) << c.name << r.err;
        std::smatch match;
        // regex_match needs the whole output to fit, so any extra line fails. It is an ASSERT
        // because match[1] is read below; match points into r.out, whereas version keeps a copy
        // that outlives this pass.
        ASSERT_TRUE(std::regex_match(
            r.out, match, std::regex(c.name + " ([0-9]+\\.[0-9]+\\.[0-9]+) \\(Linux [^)]+\\)\n")))
            << c.name << ": " << r.out;
        // One version for all three, set in one place.
        if (version.empty()) version = match[1];
        EXPECT_EQ(match[1], version) << c.name;

        const auto help =
            telbrix::testing::RunProgram(dir.path(), "", c.program, {"--help"}, "", 60);
        EXPECT_EQ(help.exitCode, 0) << c.name;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << c.name << help.out;
    }
}

} // namespace
