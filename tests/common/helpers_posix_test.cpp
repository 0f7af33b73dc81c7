/*
 * Runs the path, file time, process and search helpers against a real Linux file system. The
 * TELBRIX_DRIVES variable maps drive letters to temporary directories, so a file can be created
 * under its host path and looked up under its drive path. Several helpers report failure in the
 * return value or not at all, so the tests also check what is left on disk. The current directory,
 * the environment and the list of temporary files belong to the whole process, which makes the
 * order of steps matter.
 */
#include "common/helpers.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "test_support.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace telbrix {
namespace {

namespace fs = std::filesystem;
using testing::HostFileExists;
using testing::ScopedEnv;
using testing::TempDir;
using testing::WriteHostFile;

// An empty path stays empty, since a lone backslash would turn it into a root. Otherwise a
// backslash is added unless one is there, also to a path written with slashes.
TEST(Helpers, AddBackslash) {
    const struct {
        std::string input, expected;
    } cases[] = {
        {"", ""},       {"C:\\temp", "C:\\temp\\"},         {"C:\\", "C:\\"},
        {"C:", "C:\\"}, {"/home/me/out", "/home/me/out\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddBackslash(c.input), c.expected) << c.input;
}

TEST(Helpers, ExeDirIsTheProgramsDirectoryWithABackslash) {
    const std::string dir = ExeDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '\\');
    // The test program must carry this very name: joined to the directory, it has to lead to the
    // same file as /proc/self/exe.
    const auto host = platform::HostPath(dir + "test_common_posix");
    ASSERT_TRUE(host);
    EXPECT_TRUE(fs::equivalent(*host, fs::read_symlink("/proc/self/exe")));
}

TEST(Helpers, CanChangeDirKeepsTheCurrentDirectory) {
    TempDir dir;
    const std::string before = platform::GetCurrentDir();
    EXPECT_TRUE(CanChangeDir(dir.path()));
    EXPECT_EQ(platform::GetCurrentDir(), before);
    EXPECT_FALSE(CanChangeDir(dir / "missing"));
    EXPECT_EQ(platform::GetCurrentDir(), before);
    WriteHostFile(dir / "file", "x");
    EXPECT_FALSE(CanChangeDir(dir / "file"));
    EXPECT_EQ(platform::GetCurrentDir(), before);
}

// Maps C: to a temporary directory. root must be declared before drives, whose initializer uses
// its path and which is destroyed first.
class DriveCTest : public ::testing::Test {
  protected:
    TempDir root;
    ScopedEnv drives{"TELBRIX_DRIVES", "C=" + root.path()};
};

TEST_F(DriveCTest, MakePathCreatesTheChainFromTheRootDown) {
    MakePath("C:\\a\\b\\");
    EXPECT_TRUE(fs::is_directory(root / "a/b"));
    MakePath("C:\\a\\b\\c"); // without the trailing backslash
    EXPECT_TRUE(fs::is_directory(root / "a/b/c"));
    MakePath("C:\\a\\b\\"); // existing: nothing to do
    MakePath("C:\\");
    MakePath("C:");
    EXPECT_TRUE(fs::is_directory(root / "a/b/c"));

    // Host paths as a Linux user types them, also mixed with backslashes.
    MakePath(root / "h/i/");
    MakePath(root / "h/j\\k\\");
    EXPECT_TRUE(fs::is_directory(root / "h/i"));
    EXPECT_TRUE(fs::is_directory(root / "h/j/k"));
}

TEST_F(DriveCTest, MakePathTakesAColonAfterTheDriveAsPartOfAName) {
    // A Linux backup's "logs/10:00" folder, and doubled separators.
    MakePath("C:\\logs\\10:00\\x\\");
    EXPECT_TRUE(fs::is_directory(root / "logs/10:00/x"));
    MakePath("C:\\logs\\a:\\");
    EXPECT_TRUE(fs::is_directory(root / "logs/a:"));
    MakePath("C:\\d\\\\\\e\\\\");
    EXPECT_TRUE(fs::is_directory(root / "d/e"));
}

TEST_F(DriveCTest, MakePathOfARelativePathCreatesBelowTheCurrentDirectory) {
    const std::string before = platform::GetCurrentDir();
    ASSERT_TRUE(platform::SetCurrentDir(root.path()));
    MakePath("rel\\sub\\");
    // Names of one and two characters are folders, not drives or roots
    // (a target typed as "--target x").
    MakePath("x\\");
    MakePath("ab\\cd\\");
    // Going back comes before the checks, which use full host paths, and before root is removed
    // with the process still inside it.
    ASSERT_TRUE(platform::SetCurrentDir(before));
    EXPECT_TRUE(fs::is_directory(root / "rel/sub"));
    EXPECT_TRUE(fs::is_directory(root / "x"));
    EXPECT_TRUE(fs::is_directory(root / "ab/cd"));
}

// A file in the way makes MakePath give up silently, so the trouble shows when the path is next
// used; an empty path raises at once.
TEST_F(DriveCTest, MakePathFailuresAreLeftToTheNextStep) {
    WriteHostFile(root / "file", "x");
    EXPECT_NO_THROW(MakePath("C:\\file\\sub\\"));
    EXPECT_FALSE(fs::exists(root / "file/sub"));
    try {
        MakePath("");
        FAIL() << "no error for an empty path";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Das Verzeichnis kann nicht erstellt werden");
    }
}

// 2 January 1998, 10:30:00: date (18 << 9) | (1 << 5) | 2, time (10 << 11) | (30 << 5).
constexpr std::int32_t Jan2nd1998 = 0x242253C0;

TEST_F(DriveCTest, FileDosTimeRoundTrip) {
    // The date half is 0x2422, with the year 18 counted from 1980, and the time half is 0x53C0.
    static_assert(Jan2nd1998 == (((18 << 9) | (1 << 5) | 2) << 16 | ((10 << 11) | (30 << 5))));
    WriteHostFile(root / "a.txt", "HELLO");
    SetFileDosTime("C:\\a.txt", Jan2nd1998);
    EXPECT_EQ(GetFileDosTime("C:\\a.txt"), Jan2nd1998);

    platform::THandleFile file;
    ASSERT_TRUE(file.Open("C:\\a.txt", platform::THandleFile::AccessRead,
                          platform::THandleFile::ShareRead));
    // The creation time is set too where the file system can keep it; the
    // host's birth time cannot be changed, so only the other two are checked.
    std::uint64_t creation = 0, access = 0, write = 0;
    ASSERT_TRUE(file.GetFileTime(&creation, &access, &write));
    EXPECT_EQ(access, write);
}

// Two results are told apart: 0 when the file cannot be found, -1 when its time cannot be
// expressed. Setting a time reports no failure, so the test looks at the file afterwards.
TEST_F(DriveCTest, FileDosTimeFailures) {
    EXPECT_EQ(GetFileDosTime("C:\\missing.txt"), 0);
    SetFileDosTime("C:\\missing.txt", Jan2nd1998); // reports nothing
    EXPECT_FALSE(fs::exists(root / "missing.txt"));

    // Read-only: the times stay as they were (also for root).
    WriteHostFile(root / "ro.txt", "x");
    SetFileDosTime("C:\\ro.txt", Jan2nd1998);
    ASSERT_TRUE(platform::FileSetAttr("C:\\ro.txt", platform::faReadOnly));
    SetFileDosTime("C:\\ro.txt", Jan2nd1998 + 1); // one more two-second step
    EXPECT_EQ(GetFileDosTime("C:\\ro.txt"), Jan2nd1998);

    // A time before 1980 has no DOS form.
    WriteHostFile(root / "old.txt", "x");
    // Sixty years of 365 days back, which for a clock in the 2020s lands in the 1960s.
    fs::last_write_time(root / "old.txt",
                        fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 60));
    EXPECT_EQ(GetFileDosTime("C:\\old.txt"), -1);
}

// The result is the program's own exit code, or -1 when nothing was run: an unknown program, an
// empty line or one over the limit.
TEST(Helpers, RunAndWait) {
    EXPECT_EQ(RunAndWait("sh -c \"exit 3\"", 5), 3);
    EXPECT_EQ(RunAndWait("telbrix-no-such-program-7f3a", 5), -1);
    EXPECT_EQ(RunAndWait("", 5), -1);
    // Longer than 512 characters: refused, not cut.
    std::string line = "sh -c \"exit 4\"";
    // Blanks behind the closing quote bring the line to exactly MaxCommandLine without changing
    // the command, so it still runs and gives 4; one more blank makes it too long.
    line.resize(MaxCommandLine, ' ');
    EXPECT_EQ(RunAndWait(line, 5), 4);
    line.push_back(' ');
    EXPECT_EQ(RunAndWait(line, 5), -1);
}

TEST_F(DriveCTest, FindFileInTreeOrder) {
    const std::string name = "pakrun32.exe";
    EXPECT_EQ(FindFileInTree("C:\\", name), "");

    // A directory that bears the name is no match; dot directories are not
    // entered.
    fs::create_directories(root / "pakrun32.exe");
    fs::create_directories(root / ".hidden");
    WriteHostFile(root / ".hidden/pakrun32.exe", "x");
    EXPECT_EQ(FindFileInTree("C:\\", name), "");

    fs::create_directories(root / "sub/deeper");
    WriteHostFile(root / "sub/deeper/pakrun32.exe", "x");
    EXPECT_EQ(FindFileInTree("C:\\", name), "C:\\sub\\deeper\\pakrun32.exe");
    // The own directory wins over its subdirectories; the name comes back as
    // passed, not as spelled on disk.
    WriteHostFile(root / "sub/PAKRUN32.EXE", "x");
    EXPECT_EQ(FindFileInTree("C:\\sub\\", name), "C:\\sub\\pakrun32.exe");
    // The match ignores case, and sub is looked through before sub/deeper, so the new file now
    // hides the one found earlier.
    EXPECT_EQ(FindFileInTree("C:\\", name), "C:\\sub\\pakrun32.exe");
}

// Entering a/link would find the file at once, and a/loop leads back to the root and so round
// without end. The second search shows that the file is still found through its real directory.
TEST_F(DriveCTest, FindFileInTreeDoesNotFollowDirectoryLinks) {
    fs::create_directories(root / "a");
    fs::create_directory_symlink(root.path(), root / "a/loop");
    fs::create_directories(root / "elsewhere");
    WriteHostFile(root / "elsewhere/target.bin", "x");
    fs::create_directory_symlink(root / "elsewhere", root / "a/link");
    EXPECT_EQ(FindFileInTree("C:\\a\\", "target.bin"), "");
    EXPECT_EQ(FindFileInTree("C:\\", "target.bin"), "C:\\elsewhere\\target.bin");
}

TEST(Helpers, FindFileOnDrivesWalksFixedDrivesInLetterOrder) {
    TempDir base;
    std::string table;
    for (char letter : std::string("ABCDEZ")) {
        const std::string dir = base / std::string(1, letter);
        fs::create_directories(dir);
        table += std::string(1, letter) + "=" + dir + ";";
    }
    fs::create_directories(base / "tmp");
    ScopedEnv drives("TELBRIX_DRIVES", table);
    ScopedEnv tmp("TMP", base / "tmp");
    if (DriveTypeOf('C') != 3) GTEST_SKIP() << "the temporary directory is not on a fixed drive";
    EXPECT_EQ(DriveTypeOf('c'), 3u);
    EXPECT_EQ(DriveTypeOf('K'), 1u); // not in the table

    const std::string name = "pakrun32.exe";
    WriteHostFile(base / "A/pakrun32.exe", "x");
    WriteHostFile(base / "B/pakrun32.exe", "x");
    EXPECT_EQ(FindFileOnDrives(name, true, true, true), "");

    WriteHostFile(base / "E/pakrun32.exe", "x");
    fs::create_directories(base / "D/x");
    WriteHostFile(base / "D/x/pakrun32.exe", "x");
    // D comes before E although its file lies one level deeper, because a drive's whole tree is
    // searched before the next drive.
    EXPECT_EQ(FindFileOnDrives(name, false, false, false), "D:\\x\\pakrun32.exe");
    WriteHostFile(base / "Z/pakrun32.exe", "x");
    fs::remove(base / "D/x/pakrun32.exe");
    EXPECT_EQ(FindFileOnDrives(name, false, true, false), "E:\\pakrun32.exe");
}

// Entries that are missing, name a directory or occur twice must not stop the list: two is deleted
// by its first entry, and the second finds nothing.
TEST(Helpers, TempFileListDeletesExistingFilesAndIgnoresFailures) {
    TempDir dir;
    WriteHostFile(dir / "one", "1");
    WriteHostFile(dir / "two", "2");
    fs::create_directories(dir / "adir");
    TempFileList(dir / "one");
    TempFileList(dir / "missing");
    TempFileList(dir / "adir");
    TempFileList(dir / "two");
    TempFileList(dir / "two");
    ClearTempFileList();
    EXPECT_FALSE(HostFileExists(dir / "one"));
    EXPECT_FALSE(HostFileExists(dir / "two"));
    EXPECT_TRUE(fs::is_directory(dir / "adir"));

    // The list was emptied: a new file of an old name stays.
    WriteHostFile(dir / "one", "1");
    ClearTempFileList();
    EXPECT_TRUE(HostFileExists(dir / "one"));
}

TEST(Helpers, TempFileListIsWorkedOffAtProgramEnd) {
    TempDir dir;
    const std::string path = dir / "at-exit";
    WriteHostFile(path, "x");
    // The statement runs in a child process, so this process's own list stays empty. std::exit
    // runs the exit handlers but does not destroy local objects, hence the deletion comes from the
    // list and not from dir.
    EXPECT_EXIT(
        {
            TempFileList(path);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(HostFileExists(path));
}

} // namespace
} // namespace telbrix
