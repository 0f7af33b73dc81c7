// What the programs print, kept as golden files in tests/golden/ and compared
// byte for byte: --info and --list of a self-extractor and `telbrix list`
// of the archive inside it, for people and as JSON. Run with TELBRIX_UPDATE_GOLDEN=1 to write the
// files anew after an intended change (then review the difference).
#include "platform/paths.h"
#include "restore/archive_writer.h"
#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace telbrix {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

const std::string BinDir = TELBRIX_BIN_DIR;

// 17.05.2024 10:20:30 and 31.12.2107 23:59:58 as DOS date-times; 0 is no
// valid date (day and month 0).
constexpr std::int32_t May2024 =
    (((2024 - 1980) << 9 | 5 << 5 | 17) << 16) | (10 << 11 | 20 << 5 | 15);
constexpr std::int32_t Last = static_cast<std::int32_t>(0xFF9FBF7Du);

class Golden : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir / "c");
        fs::create_directories(dir / "tmp");
        fs::create_directories(dir / "arc");
        environment = "env TELBRIX_DRIVES=" + testing::ShellQuoted("C=" + (dir / "c")) +
                      " TMP=" + testing::ShellQuoted(dir / "tmp");
        TArchiveWriter writer(platform::DrivePath(dir / "arc"), "TELBX", {});
        writer.AddFile("C:\\HELLO\\README.TXT", testing::Bytes("Hello, world!\r\n"),
                       platform::faArchive, May2024);
        writer.AddFile("C:\\HELLO\\DATA\\NUMBERS.CSV", std::vector<std::uint8_t>(20000, '7'),
                       platform::faArchive | platform::faReadOnly, Last);
        writer.AddFile("C:\\HELLO\\Gr\xFC\xDF"
                       "e.txt",
                       testing::Bytes("Gr\xFC\xDF"
                                      "e\r\n"),
                       platform::faArchive | platform::faHidden | platform::faSysFile, 0);
        writer.AddFile("C:\\HELLO\\EMPTY.DAT", {}, 0, 0, false);
        writer.Write();
        const testing::ProgramResult r =
            Run(BinDir + "/pakmak32",
                {"--archive", dir / "arc/TELBX.001", "--output", dir / "setup.exe", "--title",
                 "Hello setup", "--comment", "Files of the example\nsecond line", "--restore-to",
                 "C:\\TARGET", "--prompt-user", "--run", "notepad README.TXT"});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }

    testing::ProgramResult Run(const std::string& program, const std::vector<std::string>& args) {
        return testing::RunProgram(dir.path(), environment, program, args, "", 60);
    }

    TempDir dir;
    std::string environment;
};

TEST_F(Golden, WhatTheProgramsPrint) {
    struct Case {
        const char* golden;
        std::string program;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"sfx-info.txt", dir / "setup.exe", {"--info"}},
        {"sfx-list.txt", dir / "setup.exe", {"--list"}},
        {"telbrix-list.txt", BinDir + "/telbrix", {"list", dir / "arc/TELBX.001"}},
        // The same for scripts: one JSON object per line, in both programs.
        {"sfx-info.json", dir / "setup.exe", {"--info", "--json"}},
        {"sfx-list.json", dir / "setup.exe", {"--list", "--json"}},
        {"telbrix-list.json", BinDir + "/telbrix", {"list", "--json", dir / "arc/TELBX.001"}},
        {"telbrix-test.json", BinDir + "/telbrix", {"test", "--json", dir / "arc/TELBX.001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const testing::ProgramResult r = Run(c.program, c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        testing::ExpectGolden(c.golden, r.out);
    }
}

} // namespace
} // namespace telbrix
