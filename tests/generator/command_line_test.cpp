// The generator's command-line mode, run in-process: options fill the
// window's controls, usage errors exit 2, failures 1.
#include "fake_stub.h"
#include "generator/command_line.h"
#include "platform/console_ui.h"
#include "platform/std_text_stream.h"
#include "sfx/sfx.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using namespace telbrix;
using telbrix::testing::FakeStub;
using telbrix::testing::FramedVolumeBytes;
using telbrix::testing::HostFileExists;
using telbrix::testing::RandomBytes;
using telbrix::testing::ReadHostFile;
using telbrix::testing::TempDir;
using telbrix::testing::WriteHostFile;

namespace {

// Runs the generator inside the test process on a made-up stub and archive, with string streams in
// place of a terminal. Tests extend or alter the arguments from Base, call Run, then look at the
// exit code, the captured text or the settings decoded from out.exe.
class GeneratorCommandLine : public ::testing::Test {
  protected:
    // ui is given the three streams, so they must stay declared before it.
    GeneratorCommandLine() : ui(in, out, err, false) {
        WriteHostFile(dir / "stub.exe", FakeStub(3000, 3));
        WriteHostFile(dir / "TELBX.001", FramedVolumeBytes(2000, 5));
    }

    int Run(std::vector<std::string> args) { return RunGeneratorCommandLine(args, ui, out, err); }
    std::vector<std::string> Base() const {
        // The order matters: a failure test replaces the values at positions 1, 3 and 5, which are
        // the archive, the output and the stub.
        return {"--archive",     dir / "TELBX.001", "--output",
                dir / "out.exe", "--stub",          dir / "stub.exe"};
    }
    TSfxSettings WrittenSettings() const {
        const auto bytes = ReadHostFile(dir / "out.exe");
        std::array<std::uint8_t, SfxRecordSize> record{};
        // The settings record starts 16 bytes after the 3000-byte stub, at offset 3016. copy_n
        // checks no bounds, so call this only after a run that ended with ExitDone, and change
        // 3000 together with the stub size in the constructor.
        std::copy_n(bytes.begin() + 3000 + 16, SfxRecordSize, record.begin());
        return DecodeSfxRecord(record);
    }

    TempDir dir;
    // The questions' text goes to the same streams as the generator's.
    platform::StringIn in;
    platform::StringOut out;
    platform::StringOut err;
    platform::ConsoleUi ui;
};

TEST_F(GeneratorCommandLine, FillsTheOptionsAndGenerates) {
    auto args = Base();
    // Covers both ways to pass a value, "--option value" and "--option=value". The title is UTF-8,
    // where the accented letter takes two bytes; in the record it is the single byte 0xE9.
    args.insert(args.end(), {"--title", "Caf\xC3\xA9 setup", "--comment", "line one\nline two",
                             "--restore-to=D:\\OUT", "--prompt-user", "--run", "D:\\OUT\\GO.EXE"});
    ASSERT_EQ(Run(args), ExitDone) << err.str();
    EXPECT_NE(out.str().find("Selfextractor " + (dir / "out.exe") + " successfully generated"),
              std::string::npos)
        << out.str();

    const TSfxSettings settings = WrittenSettings();
    EXPECT_EQ(settings.SFXTitle, "Caf\xE9 setup"); // stored in Windows-1252
    // The line feed given on the command line is stored as CR LF.
    EXPECT_EQ(settings.UserComment, "line one\r\nline two");
    // Giving --restore-to is what switches the original locations off; the next test shows them on
    // without it.
    EXPECT_FALSE(settings.OrgLocations);
    EXPECT_EQ(settings.DifferentLocation, "D:\\OUT");
    EXPECT_TRUE(settings.PromptUser);
    EXPECT_TRUE(settings.RunPrgAfter);
    EXPECT_EQ(settings.CommandLineToRun, "D:\\OUT\\GO.EXE");
    // Stub, archive and 1048 further bytes make 6048.
    EXPECT_EQ(ReadHostFile(dir / "out.exe").size(), 3000u + 2000u + 1048u);
}

TEST_F(GeneratorCommandLine, DefaultsToTheArchivedLocations) {
    ASSERT_EQ(Run(Base()), ExitDone) << err.str();
    const TSfxSettings settings = WrittenSettings();
    EXPECT_TRUE(settings.OrgLocations);
    EXPECT_FALSE(settings.PromptUser);
    EXPECT_FALSE(settings.RunPrgAfter);
    EXPECT_EQ(settings.SFXTitle, "");
}

TEST_F(GeneratorCommandLine, RejectsWrongCommandLinesWithoutWriting) {
    // Length limits apply to the stored form: 254 letters and a line feed are 255 characters, but
    // 256 once the line feed becomes CR LF. In the title with two symbols the euro sign has a
    // Windows-1252 code, so the check mark alone causes the refusal.
    const std::vector<std::vector<std::string>> cases = {
        {"--output", dir / "out.exe"},
        {"--archive", dir / "TELBX.001"},
        {"--archive"},
        {"--bogus"},
        {"stray"},
        {"--prompt-user=1"},
        {"--prompt-user"},                           // needs --restore-to
        {"--restore-to", std::string(129, 'd')},     // longer than the edit holds
        {"--comment", std::string(254, 'c') + "\n"}, // 256 with CR LF
        {"--run", std::string(256, 'r')},
        {"--title", "\xE2\x82\xAC ok, \xE2\x9C\x93 not"}, // a check mark has no Windows-1252
        // An empty destination would restore into the self-extractor's
        // private temporary directory.
        {"--restore-to", ""},
        {"--restore-to", "   "},
        // Control characters would reach a terminal as escape sequences;
        // the comment keeps its line breaks only.
        {"--title", "Setup\x1B]0;HIJACKED\x07"},
        {"--comment", "clear\x1B[2J"},
        {"--comment", "a\tb"},
        {"--restore-to", "D:\\OUT\x1B[31m"},
        {"--run", "GO.EXE\r"},
        {"--title", "C1 \xC2\x9D"}, // U+009D, the single-byte OSC
    };
    for (const auto& extra : cases) {
        std::vector<std::string> args = extra;
        // Rows that are a complete --output or --archive pair run alone, to test a missing
        // required option. All others, including the lone "--archive" without its value, are
        // appended to a valid command line, so the added part is the only thing wrong.
        if (extra.size() != 2 || (extra[0] != "--output" && extra[0] != "--archive")) {
            args = Base();
            args.insert(args.end(), extra.begin(), extra.end());
        }
        // Emptied so that the message found below comes from this run and not from an earlier row.
        err.str("");
        EXPECT_EQ(Run(args), ExitUsage) << args.back();
        EXPECT_NE(err.str().find("pakmak32: "), std::string::npos);
    }
    // One check after the loop is enough, since no row removes the file.
    EXPECT_FALSE(HostFileExists(dir / "out.exe"));
}

// Well-formed command lines whose files cause the failure; each run breaks one path and leaves the
// other two valid.
TEST_F(GeneratorCommandLine, ReportsFailuresWithExitSeven) {
    auto missingArchive = Base();
    missingArchive[1] = dir / "nothing.001";
    EXPECT_EQ(Run(missingArchive), ExitError);
    EXPECT_NE(err.str().find("does not exist"), std::string::npos) << err.str();

    auto missingStub = Base();
    missingStub[5] = dir / "none.exe";
    // The stream collects the text of all runs, so it is emptied before each further one.
    err.str("");
    EXPECT_EQ(Run(missingStub), ExitError);
    EXPECT_NE(err.str().find("pakrun32.exe is needed"), std::string::npos) << err.str();

    auto unwritable = Base();
    // no-dir is never created, so the output file cannot be opened for writing.
    unwritable[3] = dir / "no-dir/out.exe";
    err.str("");
    EXPECT_EQ(Run(unwritable), ExitError);
    EXPECT_NE(err.str().find("During generation a file or i/o error occurred"), std::string::npos);
    // The detail names the file.
    EXPECT_NE(err.str().find("no-dir"), std::string::npos) << err.str();
}

TEST_F(GeneratorCommandLine, HelpExitsZero) {
    // Help needs neither archive nor output, and its text goes to the output stream, not the error
    // stream.
    EXPECT_EQ(Run({"--help"}), ExitDone);
    EXPECT_NE(out.str().find("--restore-to DIR"), std::string::npos);
}

} // namespace
