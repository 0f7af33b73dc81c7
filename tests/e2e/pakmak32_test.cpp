// The generator program pakmak32 as a user runs it: the command-line mode
// with its exit codes, and the window on a terminal driven through a pipe.
#include "fake_stub.h"
#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

using telbrix::testing::FakeStub;
using telbrix::testing::FramedVolumeBytes;
using telbrix::testing::HostFileExists;
using telbrix::testing::RandomBytes;
using telbrix::testing::ReadHostFile;
using telbrix::testing::TempDir;
using telbrix::testing::WriteHostFile;

namespace {

const std::string Pakmak32 = std::string(TELBRIX_BIN_DIR) + "/pakmak32";

std::string Quoted(const std::string& text) {
    return telbrix::testing::ShellQuoted(text);
}

using Result = telbrix::testing::ProgramResult;

// Runs pakmak32 in dir with args, input as its standard input (a file, so
// no terminal), and a time limit so that a hang fails instead of blocking.
Result RunPakmak32(const TempDir& dir, const std::vector<std::string>& args,
                   const std::string& input = "", const std::string& environment = "") {
    return telbrix::testing::RunProgram(dir.path(), environment, Pakmak32, args, input, 60);
}

std::uint32_t Le32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
           (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

class Pakmak32Program : public ::testing::Test {
  protected:
    Pakmak32Program() {
        stub = FakeStub(6000, 1);
        archive = FramedVolumeBytes(10000, 2);
        WriteHostFile(dir / "stub.exe", stub);
        WriteHostFile(dir / "TELBX.001", archive);
    }
    std::vector<std::string> Args(const std::string& output) const {
        return {"--archive", dir / "TELBX.001", "--output", output, "--stub", dir / "stub.exe"};
    }

    TempDir dir;
    std::vector<std::uint8_t> stub;
    std::vector<std::uint8_t> archive;
};

TEST_F(Pakmak32Program, GeneratesASelfExtractor) {
    auto args = Args("SETUP.EXE"); // relative to the current directory
    args.insert(args.end(), {"--title", "Setup", "--comment", "ab\ncd"});
    const Result r = RunPakmak32(dir, args);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Selfextractor SETUP.EXE successfully generated"), std::string::npos)
        << r.out;

    const auto written = ReadHostFile(dir / "SETUP.EXE");
    ASSERT_EQ(written.size(), 6000u + 10000u + 1048u);
    EXPECT_TRUE(std::equal(stub.begin(), stub.end(), written.begin()));
    EXPECT_EQ(written[6000], 0x98);         // the magic
    EXPECT_EQ(written[6000 + 16], 1);       // the record's lead byte
    EXPECT_EQ(written[6000 + 16 + 257], 6); // "ab" CR LF "cd"
    EXPECT_EQ(written[6000 + 16 + 257 + 3], 0x0D);
    EXPECT_TRUE(std::equal(archive.begin(), archive.end(), written.begin() + 6000 + 1044));
    EXPECT_EQ(Le32At(written, written.size() - 4), 6000u);
    const auto perms = std::filesystem::status(dir / "SETUP.EXE").permissions();
    EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
}

TEST_F(Pakmak32Program, ExitCodesTellUsageErrorsFromFailures) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string said; // on standard error
    } cases[] = {
        {{"--archive", dir / "TELBX.001"}, 2, "--output FILE is required"},
        {{"--archive", dir / "TELBX.001", "--output", "x.exe", "--silent"}, 2, "unknown option"},
        {{"--archive", dir / "none.001", "--output", "x.exe"}, 7, "does not exist"},
        {{"--archive", dir / "TELBX.001", "--output", "x.exe", "--stub", dir / "none.exe"},
         7,
         "pakrun32.exe is needed for generation of self extractor"},
        {Args(dir / "no-dir/x.exe"), 7, "During generation a file or i/o error occurred"},
        {Args(dir / "TELBX.001"), 7, "would replace the backup archive"},
    };
    for (const Case& c : cases) {
        const Result r = RunPakmak32(dir, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.said << "\n" << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
    EXPECT_EQ(ReadHostFile(dir / "TELBX.001"), archive);
    EXPECT_FALSE(HostFileExists(dir / "x.exe"));

    const Result help = RunPakmak32(dir, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: pakmak32"), std::string::npos);
}

TEST_F(Pakmak32Program, FindsTheStubNextToItself) {
    const std::string besides = std::string(TELBRIX_BIN_DIR) + "/pakrun32.exe";
    if (!HostFileExists(besides)) GTEST_SKIP() << "pakrun32.exe is not built";
    const Result r = RunPakmak32(dir, {"--archive", dir / "TELBX.001", "--output", "out.exe"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto built = ReadHostFile(besides);
    const auto written = ReadHostFile(dir / "out.exe");
    ASSERT_EQ(written.size(), built.size() + archive.size() + 1048);
    EXPECT_TRUE(std::equal(built.begin(), built.end(), written.begin()));
}

TEST_F(Pakmak32Program, WindowRunsOnATerminalAndNeedsOne) {
    // The stub search sees only the test directory (unless pakrun32.exe
    // stands next to pakmak32, which then wins).
    std::filesystem::create_directories(dir / "z/tools");
    std::filesystem::create_directories(dir / "t");
    WriteHostFile(dir / "z/tools/pakrun32.exe", stub);
    const std::string environment =
        "TELBRIX_DRIVES=" + Quoted("Z=" + (dir / "z")) + " TMP=" + Quoted(dir / "t");

    // Step 1 and 2 by their group hotkeys, each name at its prompt, then
    // Start; the result box waits for Enter, Esc leaves the window.
    const std::string prompt = "(Ctrl-D: cancel) >";
    const telbrix::testing::TerminalResult r =
        telbrix::testing::RunOnTerminal(dir.path(), "env " + environment, Pakmak32, {},
                                        {{"Generate selfextracting archive from backup file", "1"},
                                         {prompt, (dir / "TELBX.001") + "\r"},
                                         {"Key: choose", "2"},
                                         {prompt, "window.exe\r"},
                                         {"Key: choose", "a"},
                                         {"(Enter: OK) >", "\r"},
                                         {"Key: choose", "\x1b"}},
                                        30);
    EXPECT_EQ(r.exitCode, 0) << r.screen;
    EXPECT_NE(r.screen.find("Selfextractor window.exe successfully generated"), std::string::npos)
        << r.screen;
    const auto written = ReadHostFile(dir / "window.exe");
    ASSERT_GE(written.size(), archive.size() + 1048);
    EXPECT_TRUE(std::equal(archive.begin(), archive.end(), written.end() - 4 - archive.size()));

    // Without a terminal nobody can use the window: said once, status 2,
    // nothing drawn.
    const Result piped = RunPakmak32(dir, {}, "s\n", environment);
    EXPECT_EQ(piped.exitCode, 2);
    EXPECT_EQ(piped.out, "");
    EXPECT_EQ(piped.err,
              "pakmak32: no terminal: start it with --archive FILE --output FILE, or --help\n");
}

} // namespace
