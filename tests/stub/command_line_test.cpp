// The command-line modes of the stub: option parsing and the modes run in-process against
// self-extractors built in the test.
#include "platform/paths.h"
#include "restore/telbrix.h"
#include "stub/command_line.h"
#include "stub_fixture.h"
#include "test_support.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace telbrix {
namespace {

using TMode = TStubOptions::TMode;
using testing::TempDir;
namespace fs = std::filesystem;

// Runs a table of argument lists through ParseStubOptions. Accepted rows are checked for the mode
// alone, refused rows for a part of the error text, so the wording around that part may change
// without touching the table.
TEST(StubOptions, ParsesModesAndRefusesWhatCannotWork) {
    struct Case {
        std::vector<std::string> args;
        std::optional<TMode> mode; // nothing: a usage error
        std::string error;         // part of the error
    };
    // The rows also fix some finer rules. A value may follow as its own argument or after an
    // equals sign. A missing value and an empty one get different errors for --target. A --help
    // behind an unknown option does not hide it. 256 characters are one more than a target may
    // have. Of the two signs in the non-ASCII target, the euro exists in Windows-1252 and the
    // check mark does not, so the check mark causes the refusal.
    const Case cases[] = {
        {{}, TMode::Window, ""},
        {{"--help"}, TMode::Help, ""},
        {{"--list", "--bogus", "--help"}, std::nullopt, "unknown option --bogus"},
        {{"--info"}, TMode::Info, ""},
        {{"--list", "--key", "k"}, TMode::List, ""},
        {{"--test", "--key=k"}, TMode::Test, ""},
        {{"--yes"}, TMode::Extract, ""},
        {{"--no-run"}, TMode::Extract, ""},
        {{"--key", "k"}, TMode::Extract, ""},
        {{"--target", "/srv/out", "--yes"}, TMode::Extract, ""},
        {{"--target=/srv/out"}, TMode::Extract, ""},
        {{"--bogus"}, std::nullopt, "unknown option --bogus"},
        {{"stray"}, std::nullopt, "unexpected argument stray"},
        {{"--target"}, std::nullopt, "--target needs a value"},
        {{"--target", ""}, std::nullopt, "--target needs a directory"},
        {{"--target", std::string(256, 'd')}, std::nullopt, "longer than 255"},
        {{"--target", "/srv/\xE2\x82\xAC-\xE2\x9C\x93"}, std::nullopt, "Windows-1252"},
        {{"--key", ""}, std::nullopt, "--key needs a key"},
        {{"--info", "--list"}, std::nullopt, "cannot be combined"},
        {{"--list", "--target", "/x"}, std::nullopt, "cannot be combined"},
        {{"--test", "--yes"}, std::nullopt, "cannot be combined"},
        {{"--yes=1"}, std::nullopt, "takes no value"},
        {{"--key", "a", "--key-file", "f"}, std::nullopt, "--key-file"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        std::string error;
        const auto options = ParseStubOptions(c.args, error);
        // Must be an ASSERT: the branches below dereference c.mode whenever options holds a value,
        // which is only valid when both agree. A failure here ends the whole test, so later rows
        // are not tried.
        ASSERT_EQ(options.has_value(), c.mode.has_value()) << error;
        if (options) {
            EXPECT_EQ(options->Mode, *c.mode);
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

TEST(StubOptions, TargetAndKeyAreTakenAsTyped) {
    std::string error;
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows; "\x9Fe" would be read as one escape.
    const auto options = ParseStubOptions({"--target",
                                           "/srv/Gr\xC3\xBC\xC3\x9F"
                                           "e",
                                           "--key", "K\xC3\xA4se-1234"},
                                          error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(*options->Target, "/srv/Gr\xC3\xBC\xC3\x9F"
                                "e");         // UTF-8 as typed
    // The two UTF-8 bytes C3 A4 have become the single byte E4, while the target above keeps its
    // two-byte letters.
    EXPECT_EQ(*options->Key, "K\xE4se-1234"); // Windows-1252
}

TEST(StubOptions, KeyFileGivesItsFirstLine) {
    TempDir dir;
    // The line ends in CR LF, so the key is right only if both characters are dropped along with
    // everything after them.
    testing::WriteHostFile(dir / "key", "my-secret-key\r\nsecond line\n");
    std::string error;
    auto options = ParseStubOptions({"--test", "--key-file", dir / "key"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(*options->Key, "my-secret-key");

    // A lone line break makes the first line empty, and an empty key is refused here just as it is
    // for --key.
    testing::WriteHostFile(dir / "empty", "\n");
    EXPECT_FALSE(ParseStubOptions({"--key-file", dir / "empty"}, error));
    EXPECT_NE(error.find("empty"), std::string::npos);
    EXPECT_FALSE(ParseStubOptions({"--key-file", dir / "missing"}, error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

// Self-extractors built in the test, run through the command-line modes.
class StubCommandLine : public ::testing::Test {
  protected:
    // Each test starts with an empty C: drive and an empty temporary folder, so whatever lies
    // there afterwards came from the run or from the test itself.
    void SetUp() override {
        fs::create_directories(dir / "c");
        fs::create_directories(dir / "tmp");
        settings.SFXTitle = "Hello";
        settings.UserComment = "Gr\xFC\xDF"
                               "e\r\nsecond line";
        settings.RunPrgAfter = true;
        // The marker file is the evidence: it exists only if the stored command line was really
        // run.
        settings.CommandLineToRun = "touch " + (dir / "marker");
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. On a parse
    // error the test is marked failed and goes on with default options.
    TStubOptions Options(const std::vector<std::string>& args) {
        std::string error;
        auto options = ParseStubOptions(args, error);
        EXPECT_TRUE(options) << error;
        return options.value_or(TStubOptions{});
    }

    // Works on sfx.File as it is at the moment of the call, so a test has to build or assign it
    // first. Both outputs are emptied beforehand, so checks after a second run see only that run's
    // text. The last ConsoleUi argument is true only when input was passed.
    int Run(const std::vector<std::string>& args, const std::string& input = "") {
        in.str(input);
        out.str("");
        err.str("");
        platform::ConsoleUi ui(in, out, err, !input.empty());
        return RunStubCommandLine(Options(args), ui, out, err, sfx.File);
    }

    // Must stay ahead of the two environment settings: members are initialised in order of
    // declaration, and both use this directory's path.
    TempDir dir;
    testing::ScopedEnv drives{"TELBRIX_DRIVES", "C=" + dir.path() + "/c"};
    testing::ScopedEnv tmp{"TMP", dir / "tmp"};
    TSfxSettings settings;
    testing::TBuiltSfx sfx;
    platform::StringIn in;
    platform::StringOut out, err;
};

TEST_F(StubCommandLine, InfoShowsTheSettings) {
    settings.OrgLocations = false;
    settings.DifferentLocation = "D:\\OUT";
    settings.PromptUser = true;
    sfx = testing::BuildSfx(dir.path(), settings, {{"C:\\A.TXT", testing::Bytes("a")}});
    ASSERT_EQ(Run({"--info"}), ExitDone) << err.str();
    // The whole text is compared, so column widths count too: the second comment line is indented
    // by 14 columns to stand below the first. The Windows-1252 bytes FC and DF of the comment come
    // out as UTF-8.
    EXPECT_EQ(out.str(), "Title:        Hello\n"
                         "Comment:      Gr\xC3\xBC\xC3\x9F"
                         "e\n"
                         "              second line\n"
                         "Destination:  D:\\OUT (may be changed)\n"
                         "Command line: touch " +
                             (dir / "marker") +
                             " (run after extraction)\n"
                             "Archive:      " +
                             std::to_string(sfx.Archive.size()) + " bytes, 1 volume\n");
}

TEST_F(StubCommandLine, ListShowsEveryFile) {
    sfx = testing::BuildSfx(dir.path(), settings,
                            {{"C:\\HELLO\\Gr\xFC\xDF"
                              "e.txt",
                              testing::Bytes("hallo")},
                             {"C:\\HELLO\\DOCS\\README.TXT", testing::Bytes("read me")}});
    ASSERT_EQ(Run({"--list"}), ExitDone) << err.str();
    const std::string text = out.str();
    EXPECT_NE(text.find("5  "), std::string::npos);
    EXPECT_NE(text.find("C:\\HELLO\\Gr\xC3\xBC\xC3\x9F"
                        "e.txt\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("C:\\HELLO\\DOCS\\README.TXT\n"), std::string::npos);
    // "hallo" has 5 bytes and "read me" has 7, which gives 12.
    EXPECT_NE(text.find("2 files, 12 bytes"), std::string::npos);
    // Listing must not write anything, neither to the temporary folder nor to the drive.
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_TRUE(fs::is_empty(dir / "c"));
}

TEST_F(StubCommandLine, YesOverwritesAndRunsTheCommandLine) {
    sfx = testing::BuildSfx(dir.path(), settings, {{"C:\\DATA\\A.TXT", testing::Bytes("new")}});
    fs::create_directories(dir / "c/DATA");
    testing::WriteHostFile(dir / "c/DATA/A.TXT", "old");

    // Nobody answers: the existing file is kept, and the status says so.
    ASSERT_EQ(Run({"--no-run"}), ExitIncomplete) << err.str();
    EXPECT_NE(err.str().find("1 file kept: it exists; --yes replaces it\n"), std::string::npos)
        << err.str();
    EXPECT_EQ(testing::ReadHostFile(dir / "c/DATA/A.TXT"), testing::Bytes("old"));
    EXPECT_FALSE(fs::exists(dir / "marker"));

    // The same archive again: --yes replaces the file the first run kept and, without --no-run,
    // the command line is started as well.
    ASSERT_EQ(Run({"--yes"}), ExitDone) << err.str();
    EXPECT_EQ(testing::ReadHostFile(dir / "c/DATA/A.TXT"), testing::Bytes("new"));
    EXPECT_TRUE(fs::exists(dir / "marker"));
    EXPECT_NE(out.str().find("Data extracted completly"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

TEST_F(StubCommandLine, TargetRedirectsBelowTheTypedDirectory) {
    sfx = testing::BuildSfx(dir.path(), settings, {{"C:\\DATA\\A.TXT", testing::Bytes("a")}});
    const std::string target = dir / "Gr\xC3\xBC\xC3\x9F"
                                     "e";
    ASSERT_EQ(Run({"--target", target, "--no-run"}), ExitDone) << err.str();
    EXPECT_EQ(testing::ReadHostFile(target + "/DATA/A.TXT"), testing::Bytes("a"));
    EXPECT_FALSE(fs::exists(dir / "c/DATA"));
}

TEST_F(StubCommandLine, ExitStatusTellsWhatHappened) {
    TWriterOptions encrypted;
    encrypted.Key = "secret-key-1";
    sfx = testing::BuildSfx(dir.path(), settings, {{"C:\\A.TXT", testing::Bytes("a")}}, encrypted);

    // The exit status is the restore's own result code. Without the key the encrypted data fails
    // its check value, and the message has to point to --key.
    EXPECT_EQ(Run({"--test"}), rrCheckMismatch);
    EXPECT_NE(err.str().find("--key"), std::string::npos) << err.str();
    EXPECT_EQ(Run({"--test", "--key", "secret-key-1"}), ExitDone) << err.str();
    EXPECT_NE(out.str().find("OK  C:\\A.TXT"), std::string::npos);

    EXPECT_EQ(Run({"--yes"}), rrCheckMismatch);
    EXPECT_NE(err.str().find("Check value mismatch"), std::string::npos) << err.str();
    // The settings ask for the command line, but a failed extraction must not start it.
    EXPECT_FALSE(fs::exists(dir / "marker"));

    // Only the file name is exchanged, which is enough because Run opens nothing else of sfx. A
    // stub without an archive and a file that does not exist must give different statuses.
    sfx.File = testing::BuildBareStub(dir.path());
    EXPECT_EQ(Run({"--info"}), ExitNoArchive);
    EXPECT_NE(err.str().find("This is only a stub"), std::string::npos);
    sfx.File = platform::DrivePath(dir / "missing.exe");
    EXPECT_EQ(Run({"--info"}), ExitError);
}

TEST_F(StubCommandLine, NoTemporaryFolderIsNeeded) {
    // The archive is read in place: a temporary folder that does not exist
    // is no reason to stop, nor to ask anything.
    sfx = testing::BuildSfx(dir.path(), settings, {{"C:\\A.TXT", testing::Bytes("a")}});
    // Takes the place of the fixture's TMP for the rest of this test.
    testing::ScopedEnv missingTmp{"TMP", dir / "nope"};
    // The C: drive is still empty, so no existing file can turn this into ExitIncomplete.
    EXPECT_EQ(Run({"--no-run"}), ExitDone) << err.str();
    EXPECT_EQ(Run({"--test"}), ExitDone) << err.str();
    EXPECT_EQ(Run({"--list"}), ExitDone) << err.str();
    EXPECT_FALSE(fs::exists(dir / "nope"));
}

} // namespace
} // namespace telbrix
