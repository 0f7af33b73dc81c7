// The command line of each program as a user meets it first: one table per
// program of command lines, the exit status and the first line they print
// (on standard output, or on standard error where nothing else is printed).
// No stream is a terminal here; the terminal cases are in the tests of each
// program.
#include "platform/paths.h"
#include "restore/archive_writer.h"
#include "test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace telbrix::testing {
namespace {

namespace fs = std::filesystem;

struct CommandCase {
    std::vector<std::string> args;
    int exitCode;
    std::string firstLine; // of standard output, else of standard error; "*x": ends with x
};

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// A one-file archive in arc/ and a self-extractor of it, run with the drive
// C: and the temporary directory inside the test directory.
class CommandLines : public ::testing::Test {
  protected:
    CommandLines() {
        fs::create_directories(dir / "c");
        fs::create_directories(dir / "tmp");
        fs::create_directories(dir / "arc");
        environment = "env TELBRIX_DRIVES=" + ShellQuoted("C=" + (dir / "c")) +
                      " TMP=" + ShellQuoted(dir / "tmp");
        TArchiveWriter writer(platform::DrivePath(dir / "arc"), "TELBX", {});
        writer.AddFile("C:\\DATA\\A.TXT", Bytes("hello\n"), platform::faArchive, 0x58B15000);
        writer.Write();
        const ProgramResult made =
            Run("pakmak32", {"--archive", dir / "arc/TELBX.001", "--output", dir / "setup.exe"});
        EXPECT_EQ(made.exitCode, 0) << made.out << made.err;
    }

    ProgramResult Run(const std::string& program, const std::vector<std::string>& args) const {
        const std::string path = program == "setup.exe"
                                     ? dir / "setup.exe"
                                     : std::string(TELBRIX_BIN_DIR) + "/" + program;
        return RunProgram(dir.path(), environment, path, args);
    }

    void Check(const std::string& program, const std::vector<CommandCase>& cases) const {
        for (const CommandCase& c : cases) {
            std::string line = program;
            for (const std::string& arg : c.args)
                line += " " + arg;
            const ProgramResult r = Run(program, c.args);
            EXPECT_EQ(r.exitCode, c.exitCode) << line << "\n" << r.out << r.err;
            const std::string first = FirstLine(r.out.empty() ? r.err : r.out);
            if (c.firstLine.starts_with("*")) {
                EXPECT_TRUE(first.ends_with(c.firstLine.substr(1))) << line << "\n" << first;
            } else {
                EXPECT_EQ(first, c.firstLine) << line;
            }
        }
    }

    TempDir dir;
    std::string environment;
};

TEST_F(CommandLines, Telbrix) {
    const std::string set = "arc/TELBX.001"; // as typed in the test directory
    // The summary names the set in its drive form first.
    Check(
        "telbrix",
        {
            {{}, 2, "telbrix: no command given"},
            {{"--help"}, 0, "Usage:"},
            {{"--bogus"}, 2, "telbrix: unknown command '--bogus'"},
            {{"list"}, 2, "telbrix: list takes one ARCHIVE (the first volume, such as TELBX.001)"},
            {{"restore", "--flat", set}, 2, "telbrix: --flat needs --to DIR"},
            {{"restore", "--verbose", "--bogus", set},
             2,
             "telbrix: restore does not take the option --bogus"},
            {{"list", set}, 0, "        Size  Date                 Attr  Path"},
            {{"list", "--json", set},
             0,
             "{\"path\":\"C:\\\\DATA\\\\A.TXT\",\"size\":6,\"date\":\"2024-05-17T10:00:00\","
             "\"attributes\":\"---A\",\"complete\":true}"},
            {{"test", set}, 0, "OK  C:\\DATA\\A.TXT"},
            {{"test", "--json", "--quiet", set},
             0,
             "{\"path\":\"C:\\\\DATA\\\\A.TXT\",\"size\":6,\"date\":\"2024-05-17T10:00:00\","
             "\"attributes\":\"---A\",\"complete\":true,\"result\":\"ok\"}"},
            // Host paths in messages are the host's.
            {{"list", "/nonexistent/TELBX.001"},
             7,
             "telbrix: Ung\xC3\xBCltiger Dateiname: /nonexistent/TELBX.001 (the folder "
             "/nonexistent does not exist)"},
            {{"backup", "-o", "out/TELBX.001", "arc"}, 0, "*/out/TELBX.001"},
            {{"list", "--key", "a", "--key-file", "k", set},
             2,
             "telbrix: --key and --key-file cannot be combined"},
            {{"restore", set}, 0, "*TELBX.001: 1 file in the set, 6 bytes, restore done"},
            // Now it exists: kept, counted, status 8.
            {{"restore", set}, 8, "*TELBX.001: 1 file in the set, 6 bytes, restore done; 1 kept"},
            // Errors only: the kept file is told by the status alone.
            {{"restore", "--quiet", set}, 8, ""},
            {{"test", "-q", set}, 0, ""},
            {{"restore", "--quiet", "--verbose", set},
             2,
             "telbrix: --quiet and --verbose cannot be combined"},
            {{"restore", "--overwrite", set},
             0,
             "*TELBX.001: 1 file in the set, 6 bytes, restore done"},
        });
}

TEST_F(CommandLines, Pakmak32) {
    Check(
        "pakmak32",
        {
            {{"--bogus"}, 2, "pakmak32: unknown option --bogus"},
            {{"--archive", "arc/TELBX.001", "--output", "y.exe", "--title", "\xE6\x97\xA5"},
             2,
             "pakmak32: --title: holds characters that a self-extractor cannot hold "
             "(Windows-1252 only)"},
            // Without a terminal the window is refused.
            {{}, 2, "pakmak32: no terminal: start it with --archive FILE --output FILE, or --help"},
            {{"--archive", dir / "arc/TELBX.001"}, 2, "pakmak32: --output FILE is required"},
            {{"--archive", "nothere.001", "--output", "x.exe"},
             7,
             "[Fehler] The backup archive nothere.001 does not exist"},
            {{"--archive", "arc/TELBX.001", "--output", "q.exe", "--quiet"}, 0, ""},
            // The result of a command-line run is a plain line.
            {{"--archive", "arc/TELBX.001", "--output", "x.exe"},
             0,
             "Selfextractor x.exe successfully generated"},
            {{"--help"},
             0,
             "Usage: pakmak32                 (the generator window on the terminal)"},
        });
}

TEST_F(CommandLines, SelfExtractor) {
    Check(
        "setup.exe",
        {
            {{}, 2, "setup.exe: no terminal: start it with --target DIR --yes, or --help"},
            {{"--help"}, 0, "Usage: setup.exe [options]"},
            {{"--bogus"}, 2, "setup.exe: unknown option --bogus"},
            {{"--target"}, 2, "setup.exe: --target needs a value"},
            {{"--list", "--test"}, 2, "setup.exe: --list and --test cannot be combined"},
            {{"--info"}, 0, "Title:        "},
            {{"--list"}, 0, "        Size  Date                 Attr  Path"},
            {{"--info", "--json"}, 0, "*,\"archive_bytes\":205,\"volumes\":1}"},
            {{"--test", "--json"}, 0, "*,\"result\":\"ok\"}"},
            {{"--target", "out", "--json"},
             2,
             "setup.exe: --json goes with --info, --list or --test"},
            {{"--test"}, 0, "OK  C:\\DATA\\A.TXT"},
            {{"--target", "out", "--no-run"}, 0, "Data extracted completly"},
            // Now it exists: kept, counted, status 8.
            {{"--target", "out", "--no-run"}, 8, "Data extracted completly"},
            {{"--target", "out", "--no-run", "--quiet"}, 8, ""},
            {{"--test", "-q"}, 0, ""},
            {{"--target", "out", "--no-run", "--yes"}, 0, "Data extracted completly"},
            {{"--target", "out", "--no-run", "--yes", "--verbose"}, 0, "Restored C:\\DATA\\A.TXT"},
        });
}

// Progress is drawn on a terminal only, on standard error: the same runs
// through a pseudo-terminal and through pipes.
TEST_F(CommandLines, ProgressOnlyOnATerminal) {
    const std::string telbrix = std::string(TELBRIX_BIN_DIR) + "/telbrix";
    fs::create_directories(dir / "tree/sub");
    WriteHostFile(dir / "tree/sub/big.bin", RandomBytes(300000, 7));
    const struct {
        std::string program;
        std::vector<std::string> args;
    } runs[] = {
        {telbrix, {"backup", "-o", dir / "bk/TELBX.001", dir / "tree"}},
        {telbrix, {"restore", "--overwrite", "--to", dir / "out", dir / "bk/TELBX.001"}},
        {dir / "setup.exe", {"--target", dir / "out2", "--yes", "--no-run"}},
    };
    for (const auto& run : runs) {
        const TerminalResult shown =
            RunOnTerminal(dir.path(), environment, run.program, run.args, {});
        EXPECT_EQ(shown.exitCode, 0) << shown.screen;
        EXPECT_NE(shown.screen.find("100 %"), std::string::npos) << shown.screen;
        const ProgramResult piped = RunProgram(dir.path(), environment, run.program, run.args);
        EXPECT_EQ(piped.exitCode, 0) << piped.err;
        EXPECT_EQ((piped.out + piped.err).find(" %"), std::string::npos) << piped.out << piped.err;
        // --quiet: nothing at all, on a terminal too.
        std::vector<std::string> quiet = run.args;
        quiet.push_back("--quiet");
        const TerminalResult silent =
            RunOnTerminal(dir.path(), environment, run.program, quiet, {});
        EXPECT_EQ(silent.exitCode, 0) << silent.screen;
        EXPECT_EQ(silent.screen.find(" %"), std::string::npos) << silent.screen;
    }
}

} // namespace
} // namespace telbrix::testing
