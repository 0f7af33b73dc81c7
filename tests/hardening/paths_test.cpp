// Hostile stored paths, restored by the telbrix tool at their stored places
// and below a target: every case lands exactly where the table says, or is
// skipped, and the file stored after it is restored.
#include "catalogue_fixture.h"
#include "platform/paths.h"

#include <filesystem>
#include <string>
#include <vector>

namespace telbrix::testing {
namespace {

namespace fs = std::filesystem;

struct PathCase {
    const char* name;
    std::string stored;
    std::string expected; // file written (relative to the test directory); "" = skipped
};

std::vector<std::uint8_t> SetWith(const std::string& stored) {
    TRecordBuilder records;
    records.Header(10);
    records.LongFile(stored, 0x20, 0).Block(Bytes("hostile")).EndOfFile();
    records.LongFile("C:\\X\\AFTER.TXT", 0x20, 0).Block(Bytes("after")).EndOfFile();
    records.EndOfSet();
    return records.Bytes();
}

// A skipped file is named on standard error, as the terminal shows it, and
// counted in the closing line; a written one is not mentioned there.
void ExpectSkipReported(const PathCase& c, const ProgramResult& r) {
    const bool reported = r.err.find("telbrix: skipped ") != std::string::npos;
    EXPECT_EQ(reported, c.expected.empty()) << r.err;
    if (c.expected.empty()) {
        EXPECT_NE(r.err.find(platform::TerminalText(c.stored)), std::string::npos) << r.err;
        EXPECT_NE(r.out.find("; 1 skipped for unsafe stored paths"), std::string::npos) << r.out;
    }
}

class StoredPaths : public Catalogue, public ::testing::WithParamInterface<PathCase> {};

TEST_P(StoredPaths, AtTheirStoredPlaces) {
    const PathCase& c = GetParam();
    WriteSet(SetWith(c.stored));
    const ProgramResult r = Telbrix({"restore", SetPath()});
    EXPECT_EQ(r.exitCode, c.expected.empty() ? 8 : 0) << r.out << r.err;
    std::set<std::string> expected = {"c/X/AFTER.TXT"};
    if (!c.expected.empty()) expected.insert(c.expected);
    EXPECT_EQ(Written(), expected) << r.out << r.err;
    ExpectSkipReported(c, r);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StoredPaths,
    ::testing::Values(
        PathCase{"Plain", "C:\\DATA\\A.TXT", "c/DATA/A.TXT"},
        PathCase{"ForwardSlashes", "C:/DATA/A.TXT", "c/DATA/A.TXT"},
        PathCase{"DotDotAboveRoot", "C:\\..\\..\\etc\\x", ""},
        PathCase{"DotDotInside", "C:\\DATA\\..\\x", ""},
        PathCase{"DotDotAfterSlashes", "C:/DATA/../../x", ""}, PathCase{"RootRelative", "\\x", ""},
        PathCase{"DriveRelative", "C:x", ""}, PathCase{"Relative", "x.txt", ""},
        PathCase{"RelativeClimbing", "..\\..\\x", ""}, PathCase{"Unc", "\\\\server\\share\\x", ""},
        PathCase{"LongPathPrefix", "\\\\?\\C:\\x", ""},
        PathCase{"DevicePrefix", "\\\\.\\C:\\x", ""},
        // On Linux the DOS device names are ordinary file names.
        PathCase{"Con", "C:\\CON", "c/CON"},
        PathCase{"NulWithExtension", "C:\\D\\NUL.TXT", "c/D/NUL.TXT"},
        PathCase{"Aux", "C:\\AUX", "c/AUX"}, PathCase{"Com1", "C:\\COM1.LOG", "c/COM1.LOG"},
        PathCase{"Lpt1", "C:\\LPT1", "c/LPT1"},
        PathCase{"TrailingDotsAndSpaces", "C:\\NAME. .", "c/NAME. ."},
        PathCase{"ControlCharacter",
                 std::string("C:\\A\x01"
                             "B"),
                 ""},
        PathCase{"NewLine", "C:\\A\nB", ""},
        PathCase{"Windows1252", "C:\\\xC4RGER\\\x80UR\xDF.TXT",
                 "c/\xC3\x84RGER/\xE2\x82\xACUR\xC3\x9F.TXT"},
        PathCase{"EightyCharacters", "C:\\" + std::string(77, 'N'), "c/" + std::string(77, 'N')}),
    [](const auto& info) { return std::string(info.param.name); });

class RedirectedPaths : public Catalogue, public ::testing::WithParamInterface<PathCase> {};

TEST_P(RedirectedPaths, BelowATarget) {
    const PathCase& c = GetParam();
    WriteSet(SetWith(c.stored));
    const ProgramResult r = Telbrix({"restore", "--to", "D:\\OUT\\", SetPath()});
    EXPECT_EQ(r.exitCode, c.expected.empty() ? 8 : 0) << r.out << r.err;
    std::set<std::string> expected = {"d/OUT/AFTER.TXT"};
    if (!c.expected.empty()) expected.insert(c.expected);
    EXPECT_EQ(Written(), expected) << r.out << r.err;
    ExpectSkipReported(c, r);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RedirectedPaths,
    ::testing::Values(PathCase{"Plain", "C:\\DATA\\A.TXT", "d/OUT/A.TXT"},
                      PathCase{"DotDot", "C:\\DATA\\..\\..\\x", ""},
                      PathCase{"DotDotAfterNormalising", "C:\\DATA\\A/../../x", ""},
                      PathCase{"DotDotLast", "C:\\DATA\\SUB\\..", ""},
                      PathCase{"Unc", "\\\\server\\share\\x", "d/OUT/server/share/x"},
                      PathCase{"ControlCharacter", "C:\\DATA\\A\tB", ""},
                      PathCase{"Windows1252", "C:\\DATA\\\xE9t\xE9.TXT",
                               "d/OUT/\xC3\xA9t\xC3\xA9.TXT"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Catalogue, PathsWrittenWithSlashesStayBelowEveryTarget) {
    // "Z:/<scratch>/ESCAPED.txt" once had "fewer levels" than any target, as
    // only "\\" counted, and was restored at its stored place, outside the
    // target: through the tool, a self-extractor's --target and a
    // destination stored by the generator alike.
    const std::string escaped = "Z:/" + dir.path().substr(1) + "/ESCAPED.txt";
    TRecordBuilder records;
    records.Header(4);
    records.LongFile(escaped, 0x20, 0).Block(Bytes("esc")).EndOfFile();
    records.LongFile("C:\\OK.txt", 0x20, 0).Block(Bytes("k")).EndOfFile();
    records.EndOfSet();
    WriteSet(records.Bytes());
    ProgramResult r = Run("pakmak32", {"--archive", SetPath(), "--output", dir / "arch/plain.exe"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Run("pakmak32", {"--archive", SetPath(), "--output", dir / "arch/stored.exe",
                         "--restore-to", dir / "stored"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        std::string below;
    };
    const std::vector<Case> cases = {
        {"tool", "telbrix", {"restore", "--to", dir / "tool", SetPath()}, "tool/"},
        {"--target", dir / "arch/plain.exe", {"--target", dir / "target", "--yes"}, "target/"},
        {"stored destination", dir / "arch/stored.exe", {"--yes"}, "stored/"},
        // A new folder typed with "/" at the end is the same folder.
        {"tool, new folder and '/'",
         "telbrix",
         {"restore", "--to", dir / "tool/new/", SetPath()},
         "tool/new/"},
        {"--target, new folder and '/'",
         dir / "arch/plain.exe",
         {"--target", dir / "target/new/", "--yes"},
         "target/new/"},
    };
    for (const Case& c : cases) {
        r = Run(c.program, c.args);
        EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.out << r.err;
        const std::set<std::string> written = Written();
        EXPECT_EQ(written.count("ESCAPED.txt"), 0u) << c.name;
        EXPECT_EQ(written.count(c.below + "OK.txt"), 1u) << c.name;
        EXPECT_EQ(written.count(c.below + dir.path().substr(1) + "/ESCAPED.txt"), 1u) << c.name;
        for (const std::string& name : written)
            EXPECT_TRUE(name.rfind("tool/", 0) == 0 || name.rfind("target/", 0) == 0 ||
                        name.rfind("stored/", 0) == 0)
                << c.name << ": " << name;
    }
}

TEST_F(Catalogue, TargetTypedOnTheCommandLineHoldsEveryFile) {
    // A stored path with fewer levels than the target: the redirection
    // leaves it at its own place. A target typed on the command line (the
    // tool's --to, the self-extractor's --target) puts it below the target
    // with its whole path after the drive; a destination stored by the
    // generator keeps the redirection rule.
    TRecordBuilder records;
    records.Header(4);
    records.LongFile("C:\\TOP.TXT", 0x20, 0).Block(Bytes("top")).EndOfFile();
    records.LongFile("C:\\1\\2\\3\\DEEP.TXT", 0x20, 0).Block(Bytes("d")).EndOfFile();
    records.EndOfSet();
    WriteSet(records.Bytes());
    ProgramResult r = Run("pakmak32", {"--archive", SetPath(), "--output", dir / "arch/plain.exe"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Run("pakmak32", {"--archive", SetPath(), "--output", dir / "arch/stored.exe",
                         "--restore-to", "D:\\A\\B\\C\\"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        std::set<std::string> written;
    };
    const std::vector<Case> cases = {
        {"tool",
         "telbrix",
         {"restore", "--to", "D:\\A\\B\\C\\", SetPath()},
         {"d/A/B/C/TOP.TXT", "d/A/B/C/DEEP.TXT"}},
        {"--target",
         dir / "arch/plain.exe",
         {"--target", "D:\\A\\B\\C\\", "--yes"},
         {"d/A/B/C/TOP.TXT", "d/A/B/C/DEEP.TXT"}},
        {"stored destination",
         dir / "arch/stored.exe",
         {"--yes"},
         {"c/TOP.TXT", "d/A/B/C/DEEP.TXT"}},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir / "c");
        fs::remove_all(dir / "d");
        fs::create_directories(dir / "c");
        fs::create_directories(dir / "d");
        r = Run(c.program, c.args);
        EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.out << r.err;
        EXPECT_EQ(Written(), c.written) << c.name;
    }
}

TEST_F(Catalogue, PathOverEightyCharactersIsAnInvalidRecord) {
    TRecordBuilder records;
    records.Header(1).LongFile("C:\\" + std::string(90, 'N'), 0x20, 0, 81);
    records.Block(Bytes("x")).EndOfFile().EndOfSet();
    WriteSet(records.Bytes());
    const ProgramResult r = Telbrix({"restore", SetPath()});
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    EXPECT_TRUE(Written().empty());
}

} // namespace
} // namespace telbrix::testing

namespace telbrix::testing {
namespace {

// Stored paths that once stopped the whole restore because a folder of
// theirs was never made (a ":" read as a separator, doubled separators, a
// drive that is not mapped), at their stored places and below targets: each
// is restored where Linux can hold it, or skipped and named, and the file
// after it is restored in every case.
struct CreationCase {
    const char* name;
    std::string stored;
    std::string target;   // --to; "" restores at the stored places, "H" is the host folder h/
    std::string expected; // file written, "" = skipped
    std::string reason;   // part of the skip's message
};

class UncreatablePaths : public Catalogue, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(UncreatablePaths, AreRestoredOrSkippedAndTheRunGoesOn) {
    const CreationCase& c = GetParam();
    TRecordBuilder records;
    records.Header(10);
    records.LongFile(c.stored, 0x20, 0).Block(Bytes("stored")).EndOfFile();
    records.LongFile("C:\\S\\AFTER.TXT", 0x20, 0).Block(Bytes("after")).EndOfFile();
    records.EndOfSet();
    WriteSet(records.Bytes());
    std::vector<std::string> args = {"restore"};
    std::string after = "c/S/AFTER.TXT";
    if (c.target == "H") {
        args.insert(args.end(), {"--to", dir / "h"});
        after = "h/S/AFTER.TXT";
    } else if (!c.target.empty()) {
        args.insert(args.end(), {"--to", c.target});
        after = "d/OUT/AFTER.TXT";
    }
    args.push_back(SetPath());
    const ProgramResult r = Telbrix(args);
    std::set<std::string> expected = {after};
    if (!c.expected.empty()) expected.insert(c.expected);
    EXPECT_EQ(Written(), expected) << r.out << r.err;
    EXPECT_EQ(r.exitCode, c.expected.empty() ? 8 : 0) << r.out << r.err;
    if (c.expected.empty()) {
        EXPECT_NE(r.err.find("telbrix: skipped " + platform::TerminalText(c.stored) + ": "),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    } else {
        EXPECT_EQ(ReadHostFile(dir / c.expected), Bytes("stored"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, UncreatablePaths,
    ::testing::Values(
        // A Linux file "s/logs/10:00.log" from a backup, first in its folder.
        CreationCase{"ColonNameAtItsPlace", "C:\\S\\LOGS\\10:00.LOG", "", "c/S/LOGS/10:00.LOG", ""},
        CreationCase{"ColonNameBelowADriveTarget", "C:\\S\\LOGS\\10:00.LOG", "D:\\OUT\\",
                     "d/OUT/LOGS/10:00.LOG", ""},
        CreationCase{"ColonNameBelowAHostFolder", "C:\\S\\LOGS\\10:00.LOG", "H",
                     "h/S/LOGS/10:00.LOG", ""},
        CreationCase{"ColonFolder", "C:\\S\\10:\\A.TXT", "", "c/S/10:/A.TXT", ""},
        CreationCase{"DoubledSeparators", "C:\\x\\\\\\\\e", "H", "h/x/e", ""},
        CreationCase{"LongPathPrefixBelowAHostFolder", "\\\\?\\C:\\e", "H", "h/?/C:/e", ""},
        CreationCase{"DevicePrefixBelowAHostFolder", "\\\\.\\C:\\e", "H", "h/C:/e", ""},
        CreationCase{"NtPrefixBelowAHostFolder",
                     "\\?"
                     "?\\Q:\\x",
                     "H",
                     "h/?"
                     "?/Q:/x",
                     ""},
        CreationCase{"DriveInsideBelowADriveTarget", "C:\\a\\Q:\\b", "D:\\OUT\\", "d/OUT/Q:/b", ""},
        // A drive that the table does not map: named with what to do.
        CreationCase{"DriveNotMapped", "E:\\ADDUSER\\NEWS.GZ", "", "",
                     "drive E: is not mapped here (TELBRIX_DRIVES; or extract below a folder "
                     "with --to DIR)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Catalogue, SelfExtractorNamesADriveThatIsNotMapped) {
    TRecordBuilder records;
    records.Header(10);
    records.LongFile("E:\\ADDUSER\\NEWS.GZ", 0x20, 0).Block(Bytes("news")).EndOfFile();
    records.LongFile("C:\\S\\AFTER.TXT", 0x20, 0).Block(Bytes("after")).EndOfFile();
    records.EndOfSet();
    WriteSet(records.Bytes());
    ProgramResult r = Run("pakmak32", {"--archive", SetPath(), "--output", dir / "arch/s.exe"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Run(dir / "arch/s.exe", {"--yes", "--no-run"});
    EXPECT_EQ(r.exitCode, 8) << r.out << r.err;
    EXPECT_NE(r.err.find("Skipped E:\\ADDUSER\\NEWS.GZ: drive E: is not mapped here "
                         "(TELBRIX_DRIVES; or extract below a folder with --target DIR)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Written(), (std::set<std::string>{"c/S/AFTER.TXT"}));
}

} // namespace
} // namespace telbrix::testing
