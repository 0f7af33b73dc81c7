// The archive tool telbrix as a user runs it: exit statuses, messages, and
// backup -> list/test/restore round trips with times and attributes.
#include "common/helpers.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "restore/archive_writer.h"
#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace telbrix::testing {
namespace {

// TELBRIX_BIN_DIR is a macro supplied by the build; it has to expand to something std::string can
// be built from, such as a string literal.
const std::string Telbrix = std::string(TELBRIX_BIN_DIR) + "/telbrix";

// 2 January 1998, 10:30:00 and 3 March 2001, 08:15:20 (DOS date-times).
constexpr std::int32_t Jan2nd1998 = 0x242253C0;
// The high word holds the date, the low word the time. 0x2A63 splits into year 21 (counted from
// 1980), month 3, day 3; 0x41EA into hour 8, minute 15 and 10 units of two seconds, hence :20. Odd
// seconds cannot be expressed, so a new constant needs an even number.
constexpr std::int32_t Mar3rd2001 = 0x2A6341EA;

using Result = telbrix::testing::ProgramResult;

// Each test gets a fresh directory in which drives C: and A: are mapped to c and a. Tests put
// files or a crafted set there, call Run, and judge the exit status, the captured text and the
// files left behind.
class TelbrixTool : public ::testing::Test {
  protected:
    TelbrixTool() {
        // The empty directory a stands for drive A:. c is not created here, so a test that plants
        // files below C: creates it first.
        std::filesystem::create_directories(dir / "a");
        std::filesystem::create_directories(dir / "src/sub");
    }

    // Runs telbrix in the test directory with no terminal on any stream.
    Result Run(const std::vector<std::string>& args) const {
        // Relative arguments resolve against the test directory, so "arch/TELBX.001" on a command
        // line and dir / "arch/TELBX.001" in a check are the same file.
        return telbrix::testing::RunProgram(dir.path(), "", Telbrix, args);
    }

    // Host path below the restore target of a file backed up from host.
    std::string RestoredUnder(const std::string& target, const std::string& host) const {
        // The stored name loses its drive and first backslash, and the rest becomes a host path:
        // for C:\DATA\A.TXT and target out the result is out/DATA/A.TXT. Only the stored part is
        // converted to UTF-8, as target is a host path already.
        std::string stored = platform::DrivePath(host);
        std::string rest = stored.substr(stored.find('\\') + 1);
        for (char& c : rest) {
            if (c == '\\') c = '/';
        }
        return target + "/" + platform::Cp1252ToUtf8(rest);
    }

    // A small set in arch/ built by the writer.
    void WriteSet(const std::vector<std::uint8_t>& bytes) const {
        // An existing directory is no error for create_directories, so WriteSet can follow
        // ValidSet or an earlier WriteSet in the same test.
        std::filesystem::create_directories(dir / "arch");
        WriteHostFile(dir / "arch/TELBX.001", bytes);
    }
    // Returns the bytes of a one-file set for a test to damage and hand to WriteSet. The intact
    // set also stays on disk as arch/TELBX.001.
    std::vector<std::uint8_t> ValidSet(const std::string& key = "") const {
        TWriterOptions options;
        options.Key = key;
        TArchiveWriter writer(dir / "arch", "TELBX", options);
        writer.AddFile("C:\\DATA\\A.TXT", RandomBytes(3000, 3), 0x20, Jan2nd1998);
        // In a fresh test directory arch does not exist yet; it has to be there before Write puts
        // the volume into it.
        std::filesystem::create_directories(dir / "arch");
        writer.Write();
        return ReadHostFile(dir / "arch/TELBX.001");
    }

    // Must stay declared before drives, whose initializer uses it. Destruction runs in reverse, so
    // drives goes first.
    TempDir dir;
    ScopedEnv drives{"TELBRIX_DRIVES", "C=" + dir / "c" + ";A=" + dir / "a"};
};

// Wrong command lines must end with status 2 and a message that starts with the program's name.
TEST_F(TelbrixTool, HelpAndUsageErrors) {
    const Result help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* word :
         {"list", "test", "restore", "backup", "--volume-size", "Exit status", "TELBRIX_DRIVES"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
    // The archives named here do not exist, yet status 2 is expected and not the 7 of a missing
    // file, so arguments are judged before an archive is opened. Some rows differ from valid calls
    // in one point only: --flat without --to, a volume other than .001, or --key together with
    // --key-file. An unreadable key file counts as a usage error too.
    const std::vector<std::vector<std::string>> usage = {
        {},
        {"frobnicate"},
        {"list"},
        {"list", "a.001", "b.001"},
        {"list", "--flat", "arch/TELBX.001"},
        {"restore", "--flat", "arch/TELBX.001"},
        {"restore", "arch/TELBX.002"},
        {"restore", "arch/TELBX"},
        {"restore", "--to"},
        {"backup", "src"},
        {"backup", "-o", "arch/TELBX.001"},
        {"backup", "--key", "short", "-o", "arch/TELBX.001", "src"},
        {"backup", "--volume-size", "1000", "-o", "arch/TELBX.001", "src"},
        {"backup", "--volume-size", "12x", "-o", "arch/TELBX.001", "src"},
        {"backup", "--compress=smallest", "-o", "arch/TELBX.001", "src"},
        {"restore", "--compress=best", "arch/TELBX.001"},
        {"test", "--key", "k1234567", "--key-file", "key.txt", "arch/TELBX.001"},
        {"test", "--key-file", "no-such-key.txt", "arch/TELBX.001"},
    };
    for (const auto& args : usage) {
        const Result r = Run(args);
        std::string line;
        // Rebuilds the command line so that a failure message tells which row broke.
        for (const auto& a : args)
            line += a + " ";
        EXPECT_EQ(r.exitCode, 2) << line;
        EXPECT_NE(r.err.find("telbrix: "), std::string::npos) << line;
    }
    // The round trip below shows that backup creates a missing arch by itself, so the file's
    // absence means that no rejected backup got as far as writing.
    EXPECT_FALSE(HostFileExists(dir / "arch/TELBX.001"));
}

// One set, compressed, encrypted and split, goes through every command. The inputs cover plain
// text, data larger than a volume, an empty file and a read-only one.
TEST_F(TelbrixTool, BackupListTestRestoreRoundTrip) {
    WriteHostFile(dir / "src/a.txt", "hello\n");
    WriteHostFile(dir / "src/sub/data.bin", RandomBytes(70000, 9));
    WriteHostFile(dir / "src/sub/empty.txt", "");
    WriteHostFile(dir / "src/sub/ro.txt", "read only");
    // Times are set after the contents, because writing a file updates its modification time.
    // empty.txt gets no fixed time, and none is checked for it.
    SetFileDosTime(dir / "src/a.txt", Jan2nd1998);
    SetFileDosTime(dir / "src/sub/data.bin", Mar3rd2001);
    SetFileDosTime(dir / "src/sub/ro.txt", Mar3rd2001);
    // Set last, since a read-only file may refuse the writes above.
    ASSERT_TRUE(platform::FileSetAttr(dir / "src/sub/ro.txt", platform::faReadOnly));

    const Result backup = Run({"backup", "--compress", "--key", "tool test key", "--volume-size",
                               "20k", "-o", "arch/TELBX.001", "src"});
    ASSERT_EQ(backup.exitCode, 0) << backup.err;
    // The 70000 random bytes of data.bin cannot fit into one 20k volume, so a second one must
    // exist.
    EXPECT_TRUE(HostFileExists(dir / "arch/TELBX.002"));

    const Result list = Run({"list", "--key", "tool test key", "arch/TELBX.001"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    const std::string stored = platform::Cp1252ToUtf8(platform::DrivePath(dir / "src/a.txt"));
    // Sizes are right-aligned in twelve columns: "hello\n" has 6 bytes, "read only" below has 9.
    // The stored name is converted because list prints UTF-8 while archives hold Windows-1252.
    EXPECT_NE(list.out.find("           6  1998-01-02 10:30:00  ---A  " + stored + "\n"),
              std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find("           9  2001-03-03 08:15:20  R--A  "), std::string::npos)
        << list.out;

    EXPECT_EQ(Run({"test", "--key", "tool test key", "arch/TELBX.001"}).exitCode, 0);
    // Only the first line is the key, without its CR LF; were anything more taken, the test run
    // below would fail.
    WriteHostFile(dir / "key.txt", "tool test key\r\nsecond line\n");
    EXPECT_EQ(Run({"test", "--key-file", "key.txt", "arch/TELBX.001"}).exitCode, 0);
    const Result noKey = Run({"test", "arch/TELBX.001"});
    // Read without the key, the data is garbage. Whether that shows first as a broken record (3)
    // or as a wrong check value (6) depends on the bytes, so both are accepted, but the hint must
    // appear.
    EXPECT_TRUE(noKey.exitCode == 3 || noKey.exitCode == 6) << noKey.exitCode;
    EXPECT_NE(noKey.err.find("try --key"), std::string::npos) << noKey.err;

    const Result restore =
        Run({"restore", "--key", "tool test key", "--to", dir / "out", dir / "arch/TELBX.001"});
    ASSERT_EQ(restore.exitCode, 0) << restore.err;
    const std::string out = dir / "out";
    EXPECT_EQ(ReadHostFile(RestoredUnder(out, dir / "src/a.txt")), Bytes("hello\n"));
    EXPECT_EQ(ReadHostFile(RestoredUnder(out, dir / "src/sub/data.bin")),
              ReadHostFile(dir / "src/sub/data.bin"));
    EXPECT_TRUE(ReadHostFile(RestoredUnder(out, dir / "src/sub/empty.txt")).empty());
    EXPECT_EQ(GetFileDosTime(RestoredUnder(out, dir / "src/a.txt")), Jan2nd1998);
    EXPECT_EQ(GetFileDosTime(RestoredUnder(out, dir / "src/sub/ro.txt")), Mar3rd2001);
    EXPECT_TRUE(platform::FileGetAttr(RestoredUnder(out, dir / "src/sub/ro.txt")) &
                platform::faReadOnly);
    // Guards against a restore that marks every file read-only.
    EXPECT_FALSE(platform::FileGetAttr(RestoredUnder(out, dir / "src/a.txt")) &
                 platform::faReadOnly);

    // Flat: every file directly in the target.
    const Result flat =
        Run({"restore", "--key", "tool test key", "--to", "flat", "--flat", "arch/TELBX.001"});
    ASSERT_EQ(flat.exitCode, 0) << flat.err;
    // data.bin was stored below src/sub; with --flat none of these directories may reappear in the
    // target.
    EXPECT_EQ(ReadHostFile(dir / "flat/data.bin"), ReadHostFile(dir / "src/sub/data.bin"));
}

TEST_F(TelbrixTool, EveryCompressionLevelRestores) {
    // Repetitive text with variation, so that the levels choose differently.
    std::string text;
    // The first number runs 0, 919, 838 and so on, and repeats after 1000 lines, the block number
    // after 13. Together they repeat only after 13000 lines, far more than 60000 bytes hold, so no
    // line occurs twice in full.
    for (int line = 0; text.size() < 60000; ++line) {
        text += "line " + std::to_string(line * 7919 % 1000) + " of the restore test, block " +
                std::to_string(line % 13) + "\n";
    }
    WriteHostFile(dir / "src/a.txt", text);
    struct Case {
        std::string option;
        std::uintmax_t size = 0;
    };
    std::vector<Case> cases = {{"--compress"}, {"--compress=fast"}, {"--compress=best"}};
    // Taken by reference because each pass stores its size for the comparisons after the loop.
    for (Case& c : cases) {
        SCOPED_TRACE(c.option);
        // Both directories are cleared so that no pass meets files of the one before. A leftover
        // in out would be kept, not replaced, as restore runs without --overwrite.
        std::filesystem::remove_all(dir / "arch");
        std::filesystem::remove_all(dir / "out");
        std::filesystem::create_directories(dir / "arch");
        const Result backup = Run({"backup", c.option, "-o", "arch/TELBX.001", "src/a.txt"});
        ASSERT_EQ(backup.exitCode, 0) << backup.err;
        c.size = std::filesystem::file_size(dir / "arch/TELBX.001");
        const Result restore = Run({"restore", "--to", dir / "out", "arch/TELBX.001"});
        ASSERT_EQ(restore.exitCode, 0) << restore.err;
        EXPECT_EQ(ReadHostFile(RestoredUnder(dir / "out", dir / "src/a.txt")), Bytes(text));
    }
    EXPECT_LT(cases[0].size, text.size() / 2);
    EXPECT_EQ(cases[0].size, cases[1].size); // fast is the default
    // Strictly smaller, so this needs an input on which the two levels really differ; a simpler
    // text could make them equal.
    EXPECT_LT(cases[2].size, cases[1].size);
}

// Restoring without --to writes to the original places, so the files under src are themselves the
// ones in the way.
TEST_F(TelbrixTool, ExistingFilesWithoutATerminal) {
    WriteHostFile(dir / "src/a.txt", "archived a");
    WriteHostFile(dir / "src/b.txt", "archived b");
    ASSERT_EQ(Run({"backup", "-o", "arch/TELBX.001", "src/a.txt", "src/b.txt"}).exitCode, 0);
    const std::string summary = "telbrix: 2 files kept: they exist; --overwrite replaces them\n";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int exitCode;
        std::size_t namedFiles; // "kept ..." lines
        std::string summary;    // the end of standard error
        const char* content;    // of a.txt afterwards
    } cases[] = {
        // Nobody can answer: both are kept, one summary, no line per file.
        {"kept", {}, 8, 0, summary, "changed"},
        {"kept, each named", {"--verbose"}, 8, 2, summary, "changed"},
        {"replaced", {"--overwrite"}, 0, 0, "", "archived a"},
    };
    for (const Case& c : cases) {
        // Written anew for each case, so the content afterwards tells whether the file was kept or
        // replaced. b.txt is left as it was, but it exists and so counts as the second kept file.
        WriteHostFile(dir / "src/a.txt", "changed");
        std::vector<std::string> args = {"restore"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("arch/TELBX.001");
        const Result r = Run(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.err;
        std::size_t named = 0;
        // Each search starts one past the last hit, so every occurrence is counted once.
        for (std::size_t at = r.err.find("telbrix: kept "); at != std::string::npos;
             at = r.err.find("telbrix: kept ", at + 1))
            ++named;
        EXPECT_EQ(named, c.namedFiles) << c.name << "\n" << r.err;
        EXPECT_TRUE(r.err.ends_with(c.summary)) << c.name << "\n" << r.err;
        // An empty summary passes ends_with whatever was printed. Comparing the whole text closes
        // that gap: with --overwrite standard error must be empty.
        if (c.namedFiles == 0) {
            EXPECT_EQ(r.err, c.summary) << c.name;
        }
        EXPECT_EQ(ReadHostFile(dir / "src/a.txt"), Bytes(c.content)) << c.name;
    }
}

// Three kinds of damage to the same good set must give three statuses: 6 for altered data, 3 for
// an unknown record, 5 for a volume cut short.
TEST_F(TelbrixTool, DamageGivesTheResultCode) {
    const std::vector<std::uint8_t> good = ValidSet();

    std::vector<std::uint8_t> bytes = good;
    // XOR with 0xFF flips all eight bits, so the byte is sure to differ whatever its value was.
    bytes[95 + 88 + 12 + 10] ^= 0xFF;
    WriteSet(bytes);
    const Result mismatch = Run({"test", "arch/TELBX.001"});
    EXPECT_EQ(mismatch.exitCode, 6);
    EXPECT_NE(mismatch.err.find("check value mismatch"), std::string::npos) << mismatch.err;
    EXPECT_EQ(Run({"restore", "--to", "out", "arch/TELBX.001"}).exitCode, 6);

    bytes = good;
    // The end-of-set record is the last two bytes, so the insertion leaves everything before it
    // intact and the status comes from the tag alone.
    bytes.insert(bytes.end() - 2, {0x07, 0x00}); // a tag 7 before the end-of-set record
    WriteSet(bytes);
    EXPECT_EQ(Run({"list", "arch/TELBX.001"}).exitCode, 3);
    // --overwrite is given because an earlier restore may have left a file in out, and a kept file
    // has a status of its own.
    EXPECT_EQ(Run({"restore", "--overwrite", "--to", "out", "arch/TELBX.001"}).exitCode, 3);

    bytes = good;
    // Contrast with the next test: removing just the two bytes of the end-of-set record makes the
    // tool ask for TELBX.002 and end with 7, not 5.
    bytes.resize(bytes.size() - 100);
    WriteSet(bytes);
    EXPECT_EQ(Run({"test", "arch/TELBX.001"}).exitCode, 5);
    EXPECT_EQ(Run({"restore", "--overwrite", "--to", "out", "arch/TELBX.001"}).exitCode, 5);
}

TEST_F(TelbrixTool, FileErrorsGive7WithTheFile) {
    // The directory exists, so only the volume itself is missing.
    std::filesystem::create_directories(dir / "empty");
    const Result missing = Run({"list", "empty/TELBX.001"});
    EXPECT_EQ(missing.exitCode, 7);
    EXPECT_NE(missing.err.find("Datei nicht gefunden"), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("TELBX.001"), std::string::npos) << missing.err;

    // Without its end-of-set record the set needs a second volume.
    std::vector<std::uint8_t> bytes = ValidSet();
    bytes.resize(bytes.size() - 2);
    WriteSet(bytes);
    const Result noSecond = Run({"restore", "--to", "out", "arch/TELBX.001"});
    EXPECT_EQ(noSecond.exitCode, 7);
    EXPECT_NE(noSecond.err.find("TELBX.002"), std::string::npos) << noSecond.err;

    // A symbolic link planted where a file is to be restored is not followed.
    WriteSet(ValidSet());
    // The set stores C:\DATA\A.TXT, and C: is mapped to c, so the link lies exactly where that
    // file would be restored.
    std::filesystem::create_directories(dir / "c/DATA");
    WriteHostFile(dir / "secret.txt", "secret");
    std::filesystem::create_symlink(dir / "secret.txt", dir / "c/DATA/A.TXT");
    // It is skipped and named (status 8), the rest is restored.
    const Result link = Run({"restore", "--overwrite", "arch/TELBX.001"});
    EXPECT_EQ(link.exitCode, 8);
    EXPECT_NE(link.err.find("A.TXT"), std::string::npos) << link.err;
    EXPECT_EQ(ReadHostFile(dir / "secret.txt"), Bytes("secret"));

    EXPECT_EQ(Run({"backup", "-o", "arch/TELBX.001", "no-such-file"}).exitCode, 7);
}

TEST_F(TelbrixTool, ListShowsNoControlCharactersFromTheArchive) {
    TRecordBuilder records;
    // The name holds two control characters, ESC (0x1B) and the byte 0x9D. The listing turns each
    // into one question mark and keeps the printable "[2J" between them.
    records.Header(1).LongFile("C:\\\x1B[2J\x9D.TXT", 0x20, Jan2nd1998).Block(Bytes("x"));
    records.EndOfFile().EndOfSet();
    WriteSet(records.Bytes());
    const Result list = Run({"list", "arch/TELBX.001"});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_EQ(list.out, "        Size  Date                 Attr  Path\n"
                        "           1  1998-01-02 10:30:00  ---A  C:\\?[2J?.TXT\n"
                        "1 file, 1 bytes\n");
    // In JSON the name is UTF-8 with its control characters escaped.
    const Result json = Run({"list", "--json", "arch/TELBX.001"});
    EXPECT_EQ(json.out,
              "{\"path\":\"C:\\\\\\u001b[2J\\u009d.TXT\",\"size\":1,"
              "\"date\":\"1998-01-02T10:30:00\",\"attributes\":\"---A\",\"complete\":true}\n");
}

// Drive A: is mapped to an empty directory. A volume missing there leads to a request for the
// disk, not to status 7 as for list above, and with nobody to answer the run ends with 1.
TEST_F(TelbrixTool, MissingFloppyVolumeWithoutATerminalCancels) {
    const Result r = Run({"restore", "A:\\TELBX.001"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Please insert the first disk of the backup set in drive"),
              std::string::npos)
        << r.err;
}

} // namespace
} // namespace telbrix::testing
