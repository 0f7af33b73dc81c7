// Self-extractors as a user makes and runs them: pakmak32 generates from an
// archive volume written here, and the copy of pakrun32.exe extracts, lists,
// tests, runs its command line and reports failures by exit status.
#include "platform/paths.h"
#include "restore/archive_writer.h"
#include "test_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace telbrix {
namespace {

using testing::ReadHostFile;
using testing::TempDir;
using testing::WriteHostFile;
namespace fs = std::filesystem;

const std::string BinDir = TELBRIX_BIN_DIR;

std::string Quoted(const std::string& text) {
    return testing::ShellQuoted(text);
}

using Result = testing::ProgramResult;

// Runs program with args in dir, input as standard input (a file: no
// terminal), the environment given, and a time limit so that a hang fails.
Result RunProgram(const TempDir& dir, const std::string& program,
                  const std::vector<std::string>& args, const std::string& environment,
                  const std::string& input = "") {
    // The environment argument is a run of NAME=value words already quoted for the shell; "env "
    // is put in front here, so callers pass it bare. Calls to RunOnTerminal below add the prefix
    // themselves.
    return testing::RunProgram(dir.path(), "env " + environment, program, args, input, 60);
}

// 17.05.2024 10:20:30 as a DOS date-time (date in the high word).
constexpr std::int32_t FileTime =
    (((2024 - 1980) << 9 | 5 << 5 | 17) << 16) | (10 << 11 | 20 << 5 | 15);

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// An archive of a small folder, the drive C: and the temporary directory in
// one test directory.
class StubProgram : public ::testing::Test {
  protected:
    // TELBRIX_DRIVES maps C: to dir/c, so a restore to the original locations lands there and not
    // on the host. TMP points to dir/tmp, which lets the tests look for leftover temporary copies.
    StubProgram() {
        fs::create_directories(dir / "c");
        fs::create_directories(dir / "tmp");
        environment =
            "TELBRIX_DRIVES=" + Quoted("C=" + (dir / "c")) + " TMP=" + Quoted(dir / "tmp");
    }

    // Writes dir/arc/TELBX.001 (with key: encrypted).
    std::string WriteArchive(const std::string& key = "") {
        // create_directories accepts a directory that is already there, so a test may call this
        // again.
        fs::create_directories(dir / "arc");
        TWriterOptions options;
        options.Compress = true;
        options.Key = key;
        TArchiveWriter writer(platform::DrivePath(dir / "arc"), "TELBX", options);
        for (const auto& [stored, data] : files)
            writer.AddFile(stored, data, platform::faArchive, FileTime);
        writer.Write();
        return dir / "arc/TELBX.001";
    }

    // Generates dir/setup.exe with pakmak32 around the archive.
    std::string Generate(const std::vector<std::string>& extra = {}, const std::string& key = "") {
        // Evaluating this list also writes the archive, so arc/TELBX.001 exists by the time
        // pakmak32 starts and stays there for tests that read it directly. The key goes to the
        // archive writer alone: pakmak32 is not given it and must still generate from an encrypted
        // archive.
        std::vector<std::string> args = {
            "--archive", WriteArchive(key), "--output",  dir / "setup.exe",
            "--title",   "Hello setup",     "--comment", "Files of the example"};
        args.insert(args.end(), extra.begin(), extra.end());
        const Result r = RunProgram(dir, BinDir + "/pakmak32", args, environment);
        // An EXPECT, because the ASSERT macros return without a value and do not compile in a
        // function that returns a string. A failed generation is therefore reported, but the test
        // goes on.
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return dir / "setup.exe";
    }

    Result Run(const std::string& program, const std::vector<std::string>& args,
               const std::string& input = "") {
        return RunProgram(dir, program, args, environment, input);
    }

    // The window of program on a terminal: S starts the extraction, Enter
    // answers the box that ends it, Esc closes the window.
    testing::TerminalResult RunWindow(const std::string& program) {
        // Each step pairs a text to wait for with the keys sent once it appears. "Esc: quit" is
        // awaited twice, before the start and again after the result box is answered.
        return testing::RunOnTerminal(
            dir.path(), "env " + environment, program, {},
            {{"Esc: quit", "s"}, {"(Enter: OK) > ", "\r"}, {"Esc: quit", "\x1b"}});
    }

    // The files restored below root, compared with the archived ones (their
    // stored paths below C:\).
    void ExpectRestoredBelow(const std::string& root) {
        // The ASSERT in the loop leaves this helper, not the calling test, so a missing file ends
        // the comparison while the test's later checks still run.
        for (const auto& [stored, data] : files) {
            std::string relative = stored.substr(3); // without "C:\"
            for (char& c : relative)
                if (c == '\\') c = '/';
            // Stored names are Windows-1252 and host names UTF-8, so the byte FC becomes C3 BC.
            // With root dir/c, C:\HELLO\README.TXT is looked for at dir/c/HELLO/README.TXT.
            const std::string host = root + "/" + platform::Cp1252ToUtf8(relative);
            ASSERT_TRUE(fs::exists(host)) << host;
            EXPECT_EQ(ReadHostFile(host), data) << host;
        }
    }

    TempDir dir;
    std::string environment;
    // The sizes add up to the total expected from --list: 25 + 7 + 50000 = 50032 bytes. The
    // literals are split after \xDF because the following e is a hex digit and would otherwise
    // join the escape. BIG.BIN stays last, since the damage test finds it by counting back from
    // the end of the program.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
        {"C:\\HELLO\\README.TXT", testing::Bytes("Hello from the example.\r\n")},
        {"C:\\HELLO\\DOCS\\Gr\xFC\xDF"
         "e.txt",
         testing::Bytes("Gr\xFC\xDF"
                        "e\r\n")},
        {"C:\\HELLO\\DATA\\BIG.BIN", testing::RandomBytes(50000, 9)},
    };
};

TEST_F(StubProgram, InfoListAndTestDescribeTheArchive) {
    // A command is embedded so that the check for the marker further down means something:
    // describing the archive must not run it.
    const std::string sfx = Generate({"--run", "touch marker"});

    const Result info = Run(sfx, {"--info"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_TRUE(Contains(info.out, "Title:        Hello setup\n")) << info.out;
    EXPECT_TRUE(Contains(info.out, "Comment:      Files of the example\n"));
    EXPECT_TRUE(Contains(info.out, "Destination:  Original locations\n"));
    EXPECT_TRUE(Contains(info.out, "Command line: touch marker (run after extraction)\n"));

    const Result list = Run(sfx, {"--list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    // The archive holds this name in Windows-1252; the listing prints it in UTF-8, hence two bytes
    // for each of the two special letters.
    EXPECT_TRUE(Contains(list.out, "C:\\HELLO\\DOCS\\Gr\xC3\xBC\xC3\x9F"
                                   "e.txt\n"))
        << list.out;
    // The time checks FileTime's packing: DOS times count seconds in steps of two, so the stored
    // 15 prints as 30.
    EXPECT_TRUE(
        Contains(list.out, "       50000  2024-05-17 10:20:30  ---A  C:\\HELLO\\DATA\\BIG.BIN\n"))
        << list.out;
    EXPECT_TRUE(Contains(list.out, "3 files, 50032 bytes")) << list.out;

    const Result test = Run(sfx, {"--test"});
    ASSERT_EQ(test.exitCode, 0) << test.err;
    EXPECT_TRUE(Contains(test.out, "OK  C:\\HELLO\\DATA\\BIG.BIN\n")) << test.out;
    EXPECT_TRUE(Contains(test.out, "3 files tested"));

    // None of them writes anything, and the temporary copy is gone.
    EXPECT_TRUE(fs::is_empty(dir / "c"));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_FALSE(fs::exists(dir / "marker"));

    const Result help = Run(sfx, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(Contains(help.out, "--target DIR"));
    // --yes belongs to an extraction, so together with --list it is a usage error, status 2, and
    // is not silently ignored.
    EXPECT_EQ(Run(sfx, {"--list", "--yes"}).exitCode, 2);
}

TEST_F(StubProgram, ExtractsToTheOriginalLocationsAndRunsTheCommandLine) {
    // The marker has an absolute path, so the check does not depend on the directory in which the
    // command line is run.
    const std::string sfx = Generate({"--run", "touch " + (dir / "marker")});
    const Result r = Run(sfx, {"--yes"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(Contains(r.out, "Data extracted completly")) << r.out;
    ExpectRestoredBelow(dir / "c");
    EXPECT_TRUE(fs::exists(dir / "marker"));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    // Standard output is no terminal: no progress line.
    EXPECT_FALSE(Contains(r.out, "\r"));
}

TEST_F(StubProgram, ExtractsBelowTheTargetWithoutRunning) {
    const std::string sfx = Generate({"--run", "touch " + (dir / "marker")});
    // The space in the name checks that the target reaches the program as one argument and is used
    // whole.
    const std::string target = dir / "out dir";
    const Result r = Run(sfx, {"--target", target, "--yes", "--no-run"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    ExpectRestoredBelow(target);
    // With --target, C: must stay untouched even though the stored paths name it.
    EXPECT_TRUE(fs::is_empty(dir / "c"));
    EXPECT_FALSE(fs::exists(dir / "marker"));

    // A relative target is below the current directory.
    ASSERT_EQ(Run(sfx, {"--target", "rel", "--no-run"}).exitCode, 0);
    ExpectRestoredBelow(dir / "rel");
}

TEST_F(StubProgram, ExistingFilesWithoutATerminalAreKeptAndCounted) {
    const std::string sfx = Generate();
    // The first run fills the empty target, so each case below meets all three files as existing
    // ones.
    ASSERT_EQ(Run(sfx, {"--target", dir / "out"}).exitCode, 0);
    const std::string readme = dir / "out/HELLO/README.TXT";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int exitCode;
        std::size_t namedFiles; // "Kept ..." lines
        bool replaced;
    } cases[] = {
        {"kept", {}, 8, 0, false},
        {"kept, each named", {"--verbose"}, 8, 3, false},
        {"replaced", {"--yes"}, 0, 0, true},
    };
    for (const Case& c : cases) {
        // Changed anew for each case, so that the last check can tell a kept file from a replaced
        // one; without this a kept original would look the same as a restored one.
        WriteHostFile(readme, testing::Bytes("changed"));
        std::vector<std::string> args = {"--target", dir / "out", "--no-run"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = Run(sfx, args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.out << r.err;
        std::size_t named = 0;
        // The search is case-sensitive: it counts the "Kept ..." lines but not the summary "3
        // files kept", so the case without --verbose expects 0.
        for (std::size_t at = r.err.find("Kept "); at != std::string::npos;
             at = r.err.find("Kept ", at + 1))
            ++named;
        EXPECT_EQ(named, c.namedFiles) << c.name << "\n" << r.err;
        // One summary, no question and no note per file.
        EXPECT_EQ(Contains(r.err, "3 files kept: they exist; --yes replaces them\n"), !c.replaced)
            << c.name << "\n"
            << r.err;
        EXPECT_FALSE(Contains(r.out + r.err, "exists, overwrite")) << c.name;
        EXPECT_FALSE(Contains(r.out + r.err, "Nobody to answer")) << c.name;
        // Equal to the archived bytes exactly when the case replaces files; a kept README still
        // reads "changed".
        EXPECT_EQ(ReadHostFile(readme) == files[0].second, c.replaced) << c.name;
    }
}

TEST_F(StubProgram, NoColorAndADumbTerminalGetNoEscapeSequences) {
    const std::string sfx = Generate();
    // The setting is appended after the common environment, so it overrides a TERM inherited from
    // the caller.
    for (const char* plain : {"NO_COLOR=1", "TERM=dumb"}) {
        const testing::TerminalResult r = testing::RunOnTerminal(
            dir.path(), "env " + environment + " " + plain, sfx, {}, {{"Esc: quit", "\x1b"}});
        EXPECT_EQ(r.exitCode, 0) << plain << "\n" << r.screen;
        // One step done means the window was drawn as far as its key hint and the Esc was sent, so
        // the lack of escape sequences below is not that of an empty screen.
        EXPECT_EQ(r.steps, 1u) << plain << "\n" << r.screen;
        EXPECT_TRUE(Contains(r.screen, "Hello setup")) << plain;
        EXPECT_FALSE(Contains(r.screen, "\x1b")) << plain << "\n" << r.screen;
    }
}

TEST_F(StubProgram, WithoutATerminalTheWindowIsRefusedAndNamesTheOptions) {
    const std::string sfx = Generate({"--restore-to", dir / "win", "--prompt-user"});
    // Keys cannot come from a file or a pipe: no window is drawn.
    const Result r = Run(sfx, {}, "s\n");
    // The input holds the start key of the window. Status 2 and the missing win directory show
    // that it was not taken as a keypress.
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "setup.exe: no terminal: start it with --target DIR --yes, or --help\n");
    EXPECT_FALSE(fs::exists(dir / "win"));
}

TEST_F(StubProgram, OnATerminalTheWindowExtractsWithItsStartKey) {
    const std::string sfx = Generate({"--restore-to", dir / "win", "--prompt-user"});
    // S presses Start Extraction; the window's last box waits for its OK,
    // Esc closes the window.
    const testing::TerminalResult r = RunWindow(sfx);
    ASSERT_EQ(r.exitCode, 0) << r.screen;
    // All three texts were met in order: the window, the box with the result, and the window
    // again.
    EXPECT_EQ(r.steps, 3u) << r.screen;
    EXPECT_TRUE(Contains(r.screen, "Hello setup")) << r.screen;
    EXPECT_TRUE(Contains(r.screen, "Files of the example"));
    EXPECT_TRUE(Contains(r.screen, "Data extracted completly"));
    ExpectRestoredBelow(dir / "win");
}

TEST_F(StubProgram, ASetOfVolumesBecomesOneSelfExtractor) {
    // As a user makes one: telbrix backup splits the set, pakmak32 is given
    // its first volume.
    struct Case {
        // The volume size of 20000 against 45000 random bytes forces a third volume, as two hold
        // at most 40000. The encrypted case checks that joining the volumes does not need the key.
        const char* name;
        std::vector<std::string> keyArgs;
    } cases[] = {{"stored", {}}, {"encrypted", {"--key", "secret key 42"}}};
    for (const Case& c : cases) {
        // Both cases use the same directories. Volumes or restored files left by the first would
        // otherwise satisfy checks meant for the second.
        fs::remove_all(dir / "src");
        fs::remove_all(dir / "arc");
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "arc");
        WriteHostFile(dir / "src/a.bin", testing::RandomBytes(45000, 5));
        WriteHostFile(dir / "src/b.txt", std::string("the second file\n"));
        std::vector<std::string> backup = {"backup", "--volume-size",       "20000",
                                           "-o",     dir / "arc/TELBX.001", dir / "src"};
        // Inserted after the first word, since "backup" has to stay the command. In the stored
        // case the range is empty and nothing changes.
        backup.insert(backup.begin() + 1, c.keyArgs.begin(), c.keyArgs.end());
        const Result made = Run(BinDir + "/telbrix", backup);
        ASSERT_EQ(made.exitCode, 0) << c.name << made.err;
        ASSERT_TRUE(fs::exists(dir / "arc/TELBX.003")) << c.name;

        const Result generated = Run(BinDir + "/pakmak32", {"--archive", dir / "arc/TELBX.001",
                                                            "--output", dir / "set.exe"});
        ASSERT_EQ(generated.exitCode, 0) << c.name << generated.err;
        EXPECT_TRUE(Contains(generated.out, "successfully generated from 3 volumes"))
            << generated.out;

        const Result info = Run(dir / "set.exe", {"--info"});
        EXPECT_TRUE(Contains(info.out, " bytes, 3 volumes\n")) << c.name << info.out;

        // Extracted with the volumes gone: everything comes from the one file.
        fs::remove_all(dir / "arc");
        std::vector<std::string> extract = {"--target", dir / "out", "--yes"};
        extract.insert(extract.end(), c.keyArgs.begin(), c.keyArgs.end());
        const Result r = Run(dir / "set.exe", extract);
        ASSERT_EQ(r.exitCode, 0) << c.name << r.out << r.err;
        std::vector<std::string> restored;
        for (const auto& entry : fs::recursive_directory_iterator(dir / "out"))
            if (entry.is_regular_file()) restored.push_back(entry.path().filename());
        // Directory iteration has no defined order, so the names are sorted before they are
        // compared.
        std::sort(restored.begin(), restored.end());
        EXPECT_EQ(restored, (std::vector<std::string>{"a.bin", "b.txt"})) << c.name;
        for (const auto& entry : fs::recursive_directory_iterator(dir / "out")) {
            if (entry.path().filename() == "a.bin") {
                // RandomBytes gives the same bytes for the same size and second argument, so the
                // source is built again instead of kept. This file is larger than one volume, so a
                // wrong join would show in it.
                EXPECT_EQ(ReadHostFile(entry.path()), testing::RandomBytes(45000, 5)) << c.name;
            }
        }
    }
}

TEST_F(StubProgram, ASetWithAMissingVolumeIsRefused) {
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "arc");
    WriteHostFile(dir / "src/a.bin", testing::RandomBytes(45000, 5));
    ASSERT_EQ(Run(BinDir + "/telbrix",
                  {"backup", "--volume-size", "20000", "-o", dir / "arc/TELBX.001", dir / "src"})
                  .exitCode,
              0);
    // The middle volume goes while the first and the last remain, so the gap has to be noticed
    // between volumes that do exist.
    fs::remove(dir / "arc/TELBX.002");
    const Result r =
        Run(BinDir + "/pakmak32", {"--archive", dir / "arc/TELBX.001", "--output", dir / "s.exe"});
    EXPECT_EQ(r.exitCode, 7);
    EXPECT_TRUE(Contains(r.out + r.err, "TELBX.002 of the backup archive is missing"))
        << r.out << r.err;
    // The refusal must not leave a partial program behind.
    EXPECT_FALSE(fs::exists(dir / "s.exe"));
}

TEST_F(StubProgram, BareStubSaysSo) {
    // The empty list matters: no terminal is present, yet status 4 is expected and not the 2 of a
    // refused window, so the check for an archive has to come first. The unknown option after the
    // loop gives 2, so the options are read before that check.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--info"}, {"--yes"}, {}}) {
        const Result r = Run(BinDir + "/pakrun32.exe", args);
        EXPECT_EQ(r.exitCode, 4) << r.out << r.err;
        EXPECT_TRUE(Contains(r.err, "This is only a stub - it contains no valid backup data. You "
                                    "first must generate a valid self extractor"))
            << r.err;
    }
    EXPECT_EQ(Run(BinDir + "/pakrun32.exe", {"--bogus"}).exitCode, 2);
}

TEST_F(StubProgram, DamagedArchiveEndsWithItsResult) {
    const std::string sfx = Generate({"--run", "touch " + (dir / "marker")});
    // The big file was added last and its random data hardly shrinks, so skipping the closing
    // 4-byte word and 25000 more bytes lands about halfway into its 50000. Flipping one bit keeps
    // the length, and with it the offset word, valid.
    auto bytes = ReadHostFile(sfx);
    // A byte in the middle of the big file's data.
    bytes[bytes.size() - 4 - 25000] ^= 0x40;
    WriteHostFile(sfx, bytes);

    const Result test = Run(sfx, {"--test"});
    // Either status is accepted for the damage itself. What the test fixes is that --test, --yes
    // and the window all end with the same one.
    EXPECT_TRUE(test.exitCode == 6 || test.exitCode == 3) << test.exitCode << test.err;
    const Result r = Run(sfx, {"--yes"});
    EXPECT_EQ(r.exitCode, test.exitCode) << r.out << r.err;
    EXPECT_FALSE(Contains(r.out, "Data extracted completly"));
    // The embedded command must not run after an extraction that failed.
    EXPECT_FALSE(fs::exists(dir / "marker"));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    // The window ends with the same status once its run has stopped there.
    fs::remove_all(dir / "c");
    // Emptied because the run before may have restored the files ahead of the damage, and the
    // window could then meet existing files, for which its scripted keys have no answer.
    fs::create_directories(dir / "c");
    const testing::TerminalResult window = RunWindow(sfx);
    EXPECT_EQ(window.exitCode, test.exitCode) << window.screen;

    // Cut inside the archive: the offset word still names the stub's end.
    auto cut = ReadHostFile(sfx);
    // The last 4 bytes are saved, 30000 bytes before them are dropped, and the word is put back at
    // the new end. As 30000 is more than the 25000 used above, the flipped byte is cut away too,
    // so this result comes from the shortening alone.
    const std::vector<std::uint8_t> word(cut.end() - 4, cut.end());
    cut.resize(cut.size() - 4 - 30000);
    cut.insert(cut.end(), word.begin(), word.end());
    WriteHostFile(sfx, cut);
    const Result shortened = Run(sfx, {"--yes"});
    EXPECT_TRUE(shortened.exitCode == 5 || shortened.exitCode == 3) << shortened.exitCode;
}

TEST_F(StubProgram, EncryptedArchiveNeedsItsKey) {
    const std::string key = "example-key-42";
    const std::string sfx = Generate({}, key);

    // Without a terminal the key cannot be asked for, so the run has to end and name the option
    // that supplies it.
    const Result without = Run(sfx, {"--yes"});
    EXPECT_EQ(without.exitCode, 6) << without.out << without.err;
    EXPECT_TRUE(Contains(without.err, "--key")) << without.err;
    // The first block is checked before any file is created.
    EXPECT_TRUE(fs::is_empty(dir / "c"));

    const Result wrong = Run(sfx, {"--test", "--key", "not-the-key"});
    EXPECT_EQ(wrong.exitCode, 6);

    // The newline, as an editor would leave it, must not count as part of the key, or the test
    // below would end like the wrong key above.
    WriteHostFile(dir / "keyfile", key + "\n");
    EXPECT_EQ(Run(sfx, {"--test", "--key-file", dir / "keyfile"}).exitCode, 0);

    fs::remove_all(dir / "c");
    fs::create_directories(dir / "c");
    const Result with = Run(sfx, {"--yes", "--key", key});
    ASSERT_EQ(with.exitCode, 0) << with.out << with.err;
    ExpectRestoredBelow(dir / "c");
    // The key is never echoed.
    EXPECT_FALSE(Contains(with.out + with.err, key));
}

TEST_F(StubProgram, OnATerminalTheKeyIsAskedForWithoutEcho) {
    const std::string key = "example-key-42";
    const std::string sfx = Generate({}, key);
    const std::string telbrixTool = BinDir + "/telbrix";
    // The end of the key prompt, common to both programs, so one step text serves all the cases.
    const std::string prompt = "Ctrl-D: cancel) > ";
    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        std::vector<std::string> typed; // each after a prompt
        int exitCode;
    } cases[] = {
        {"the stub, the right key at the second try",
         sfx,
         {"--target", dir / "out"},
         {"not-the-key\r", key + "\r"},
         0},
        {"the stub, an empty answer gives up", sfx, {"--target", dir / "out"}, {"\r"}, 6},
        {"telbrix restore, three wrong keys",
         telbrixTool,
         {"restore", "--to", dir / "out", dir / "arc/TELBX.001"},
         {"wrong-key-1\r", "wrong-key-2\r", "wrong-key-3\r"},
         6},
        {"telbrix test, the right key",
         telbrixTool,
         {"test", dir / "arc/TELBX.001"},
         {key + "\r"},
         0},
    };
    for (const Case& c : cases) {
        // The failing cases check that this directory does not exist, so what an earlier success
        // restored has to go first.
        fs::remove_all(dir / "out");
        std::vector<testing::TerminalStep> steps;
        for (const std::string& typed : c.typed)
            steps.push_back({prompt, typed});
        const testing::TerminalResult r =
            testing::RunOnTerminal(dir.path(), "env " + environment, c.program, c.args, steps);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.screen;
        // A run started with options prints its result and ends: no box
        // waits for its OK.
        EXPECT_FALSE(Contains(r.screen, "(Enter: OK)")) << c.name << "\n" << r.screen;
        // Each typed answer met a prompt of its own; with three wrong keys the third prompt must
        // have appeared as well.
        EXPECT_EQ(r.steps, steps.size()) << c.name << "\n" << r.screen;
        // Expected even where the first key typed is right, so the message comes before any key
        // has been entered.
        EXPECT_TRUE(Contains(r.screen, "The archive is encrypted or damaged")) << c.name;
        // What was typed never shows.
        for (const std::string& typed : c.typed) {
            // Drops the closing "\r". The answer that gives up is then empty and is skipped,
            // because an empty string is found in every text and the check would fail.
            const std::string secret = typed.substr(0, typed.size() - 1);
            if (!secret.empty()) {
                EXPECT_FALSE(Contains(r.screen, secret)) << c.name << "\n" << r.screen;
            }
        }
        // The successful telbrix case is a test run that restores nothing, so files are compared
        // for the self-extractor alone.
        if (c.exitCode == 0 && c.program == sfx) {
            ExpectRestoredBelow(dir / "out");
        } else if (c.exitCode != 0) {
            // A key that was not accepted must not leave even the target directory behind.
            EXPECT_FALSE(fs::exists(dir / "out")) << c.name;
            EXPECT_TRUE(Contains(r.screen, "key")) << c.name << "\n" << r.screen;
        }
    }
}

TEST_F(StubProgram, StubIsAStaticExecutable) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "sanitizer builds link dynamically";
#endif
    // An ELF file without a program interpreter (PT_INTERP) needs no shared
    // libraries: a self-extractor runs on a machine with nothing installed.
    const auto elf = ReadHostFile(BinDir + "/pakrun32.exe");
    // 64 bytes is the size of a 64-bit ELF header, so the fixed offsets read below lie inside the
    // file.
    ASSERT_GE(elf.size(), 64u);
    ASSERT_EQ(elf[4], 2) << "64-bit ELF expected";
    // Reads n bytes as a little-endian number, highest byte first: 38 00 with n = 2 gives 0, then
    // 0x38, which is 56. It does not check bounds, so callers must.
    auto le = [&](std::size_t at, int n) {
        std::uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | elf[at + static_cast<std::size_t>(i)];
        return v;
    };
    // From the ELF header: where the program header table starts, then the size of an entry and
    // their number.
    const std::uint64_t phoff = le(32, 8);
    const std::uint64_t phentsize = le(54, 2), phnum = le(56, 2);
    // Keeps every read in the loop inside the file; an ASSERT, since going on would index past the
    // end.
    ASSERT_LE(phoff + phentsize * phnum, elf.size());
    // The type is the first 4 bytes of each entry, and type 3 is PT_INTERP.
    for (std::uint64_t i = 0; i < phnum; ++i)
        EXPECT_NE(le(static_cast<std::size_t>(phoff + i * phentsize), 4), 3u) << "PT_INTERP";
}

} // namespace
} // namespace telbrix
