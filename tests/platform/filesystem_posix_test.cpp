// File queries, attributes, the directory listing, drives and the own path.
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "test_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace telbrix::platform {
namespace {

using telbrix::testing::ScopedEnv;
using telbrix::testing::TempDir;
using telbrix::testing::WriteHostFile;

class FsTest : public ::testing::Test {
  protected:
    TempDir dir;
    ScopedEnv drives{"TELBRIX_DRIVES", "C=" + dir.path()};

    // Whether the directory's file system keeps user extended attributes.
    bool HasXattrs() {
        // File systems differ in whether they accept user attributes, so the probe tries one on a
        // real file. The file is removed whatever the outcome, to stay out of later listings.
        WriteHostFile(dir / ".probe", "");
        bool ok = ::setxattr((dir / ".probe").c_str(), "user.probe", "1", 1, 0) == 0;
        ::unlink((dir / ".probe").c_str());
        return ok;
    }
};

TEST_F(FsTest, IdentityFollowsTheFileNotItsSpelling) {
    ASSERT_EQ(::mkdir((dir / "d").c_str(), 0755), 0);
    WriteHostFile(dir / "d/f.txt", "x");
    // g.txt has the same contents as f.txt, so a comparison by contents would wrongly call them
    // the same.
    WriteHostFile(dir / "d/g.txt", "x");
    ASSERT_EQ(::symlink((dir / "d").c_str(), (dir / "linked").c_str()), 0);
    // A hard link is a second name for the same inode and must count as the same file.
    ASSERT_EQ(::link((dir / "d/f.txt").c_str(), (dir / "hard.txt").c_str()), 0);
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"C:\\d\\f.txt", "C:\\d\\..\\d\\f.txt", true},
        {"C:\\d\\f.txt", "C:/d//f.txt", true},
        {"C:\\d\\f.txt", "C:\\linked\\f.txt", true},
        {"C:\\d\\f.txt", "C:\\hard.txt", true},
        {"C:\\d\\", "C:\\linked", true},
        {"C:\\d\\f.txt", "C:\\d\\g.txt", false},
        {"C:\\d\\f.txt", "C:\\d\\missing.txt", false},
        {"C:\\d\\missing.txt", "C:\\d\\missing.txt", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " " << c.b;
        // has_value() is needed because two empty optionals compare equal: without it the missing
        // file would match itself, against the last row.
        EXPECT_EQ(FileIdentity(c.a).has_value() && FileIdentity(c.a) == FileIdentity(c.b), c.same)
            << c.a << " " << c.b;
    }
    EXPECT_FALSE(FileIdentity("C:\\d\\missing.txt"));
    EXPECT_FALSE(FileIdentity("Q:\\f.txt")); // unmapped drive
}

TEST_F(FsTest, QueriesTellFilesDirectoriesAndLinks) {
    WriteHostFile(dir / "f.txt", "x");
    ASSERT_EQ(::mkdir((dir / "d").c_str(), 0755), 0);
    // The target does not exist. FileExists follows the link and says no, while PathEntryExists
    // and IsSymbolicLink look at the entry itself.
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    EXPECT_TRUE(FileExists("C:\\f.txt"));
    EXPECT_FALSE(FileExists("C:\\d"));
    EXPECT_FALSE(FileExists("C:\\dangling"));
    EXPECT_TRUE(DirectoryExists("C:\\d"));
    EXPECT_TRUE(DirectoryExists("C:\\"));
    EXPECT_FALSE(DirectoryExists("C:\\f.txt"));
    EXPECT_TRUE(PathEntryExists("C:\\dangling"));
    EXPECT_TRUE(IsSymbolicLink("C:\\dangling"));
    EXPECT_FALSE(IsSymbolicLink("C:\\f.txt"));
    EXPECT_FALSE(FileExists("Q:\\f.txt")); // unmapped drive

    EXPECT_TRUE(CreateDir("C:\\d\\e"));
    EXPECT_FALSE(CreateDir("C:\\d\\e"));
    EXPECT_FALSE(CreateDir("C:\\x\\y")); // one level only
    EXPECT_TRUE(RemoveDir("C:\\d\\e"));
    EXPECT_TRUE(CreatePrivateDir("C:\\p"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "p").c_str(), &st), 0);
    // Group and others get no access at all. The mode is compared exactly, so a wider default
    // would fail.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // An existing directory is refused, so true means that this call created it.
    EXPECT_FALSE(CreatePrivateDir("C:\\p"));

    EXPECT_FALSE(DeleteFile("C:\\d"));
    EXPECT_TRUE(DeleteFile("C:\\dangling")); // the link, not a target
    EXPECT_TRUE(DeleteFile("C:\\f.txt"));
    EXPECT_FALSE(DeleteFile("C:\\f.txt"));
}

TEST_F(FsTest, ReadOnlyAttributeIsTheWriteBits) {
    WriteHostFile(dir / "a.txt", "x");
    // Group write is set on purpose. Setting read-only clears every write bit (0664 to 0444), and
    // clearing it restores only the owner's (0644), so the group's bit is not remembered.
    ASSERT_EQ(::chmod((dir / "a.txt").c_str(), 0664), 0);
    EXPECT_EQ(FileGetAttr("C:\\a.txt") & faReadOnly, 0);
    EXPECT_TRUE(FileSetAttr("C:\\a.txt", faReadOnly));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(FileGetAttr("C:\\a.txt") & faReadOnly, faReadOnly);
    // POSIX unlink() looks at the permissions of the directory, not of the file, so DeleteFile has
    // to refuse by the attribute itself.
    EXPECT_FALSE(DeleteFile("C:\\a.txt")); // as on Windows
    EXPECT_TRUE(FileSetAttr("C:\\a.txt", 0));
    ASSERT_EQ(::stat((dir / "a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u); // the owner gets write back
    // -1 has all bits set, so a caller must test for it before masking: -1 & faReadOnly would look
    // like a read-only file.
    EXPECT_EQ(FileGetAttr("C:\\missing"), -1);
    EXPECT_FALSE(FileSetAttr("C:\\missing", 0));

    ASSERT_EQ(::mkdir((dir / "d").c_str(), 0755), 0);
    EXPECT_EQ(FileGetAttr("C:\\d"), faDirectory);
    EXPECT_TRUE(FileSetAttr("C:\\d", faReadOnly)); // directories keep their write bits
    EXPECT_EQ(FileGetAttr("C:\\d"), faDirectory);
}

TEST_F(FsTest, HiddenSystemArchiveRoundTripInExtendedAttribute) {
    if (!HasXattrs()) GTEST_SKIP() << "no user extended attributes here";
    WriteHostFile(dir / "a.txt", "x");
    // The bits are 0x01 read-only, 0x02 hidden, 0x04 system and 0x20 archive; 0x27 is all four.
    // The order matters: 0x02 follows 0x01 and 0 follows 0x21, so attributes must also be settable
    // on a file that is read-only at that moment.
    for (std::uint32_t attr : {0u, 0x01u, 0x02u, 0x04u, 0x20u, 0x27u, 0x21u, 0x00u}) {
        EXPECT_TRUE(FileSetAttr("C:\\a.txt", attr));
        EXPECT_EQ(static_cast<std::uint32_t>(FileGetAttr("C:\\a.txt")), attr) << attr;
    }
    FileSetAttr("C:\\a.txt", faHidden | faArchive);
    char buf[16] = {};
    // getxattr() adds no terminating zero. The buffer starts zeroed and one byte is held back, so
    // EXPECT_STREQ finds an end.
    ASSERT_GT(::getxattr((dir / "a.txt").c_str(), "user.DOSATTRIB", buf, sizeof buf - 1), 0);
    // Hidden 0x02 and archive 0x20 combine to 0x22, stored as hexadecimal text.
    EXPECT_STREQ(buf, "0x22");
}

std::vector<std::string> Names(const std::vector<TSearchRec>& recs) {
    std::vector<std::string> names;
    for (const auto& r : recs)
        names.push_back(r.Name);
    // The order of a directory listing is not defined, so names are sorted by byte value. Capitals
    // come before small letters: B.TXT, then the name with M, then a.txt. Expected lists must keep
    // that order.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FsTest, FindFilesMatchesMasksCaseInsensitively) {
    ASSERT_EQ(::mkdir((dir / "src").c_str(), 0755), 0);
    for (const char* name : {"a.txt", "B.TXT", "readme", "c.txt.bak", "M\xC3\xBCller.txt"})
        WriteHostFile(dir / "src/" + name, "12345");
    // The directory's name fits *.txt, so only the mask can keep it out of the result.
    ASSERT_EQ(::mkdir((dir / "src/sub.txt").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir / "src/B.TXT").c_str(), 0444), 0);

    using V = std::vector<std::string>;
    struct Case {
        const char* pattern;
        std::uint32_t mask;
        V names;
    };
    // 0x27 asks for read-only, hidden, system and archive files, 0x10 for directories, 0x37 for
    // both. B.TXT is read-only and drops out of rows without 0x01. As on Windows, *.* and readme.*
    // also match a name without a dot. Names are UTF-8 on disk but Windows-1252 in patterns and
    // results, and case folding covers the umlaut (0xDC matches 0xFC).
    const Case cases[] = {
        {"C:\\src\\*.txt", 0x27, V{"B.TXT", "M\xFCller.txt", "a.txt"}},
        {"C:\\src\\*.TXT", 0x00, V{"M\xFCller.txt", "a.txt"}}, // read-only needs the bit
        {"C:\\src\\*.txt", 0x37, V{"B.TXT", "M\xFCller.txt", "a.txt", "sub.txt"}},
        {"C:\\src\\?.txt", 0x27, V{"B.TXT", "a.txt"}},
        {"C:\\src\\m\xDCLLER.TXT", 0x27, V{"M\xFCller.txt"}},
        {"C:\\src\\readme.*", 0x27, V{"readme"}},
        // Directories need the bit; files without special bits always match.
        {"C:\\src\\*.*", 0x10,
         V{".", "..", "M\xFCller.txt", "a.txt", "c.txt.bak", "readme", "sub.txt"}},
        {"C:\\src\\*", 0x27, V{"B.TXT", "M\xFCller.txt", "a.txt", "c.txt.bak", "readme"}},
        {"C:\\src\\*.bak", 0x27, V{"c.txt.bak"}},
        {"C:\\nodir\\*.*", 0x37, V{}},
        {"Q:\\*.*", 0x37, V{}},
        {"C:\\src\\", 0x37, V{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Names(FindFiles(c.pattern, c.mask)), c.names) << c.pattern;

    auto recs = FindFiles("C:\\src\\a.txt", 0x27);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].Size, 5);
    EXPECT_EQ(recs[0].Attr & faDirectory, 0u);
    // The root of a drive has no "." and "..".
    EXPECT_EQ(Names(FindFiles("C:\\*.*", 0x37)), V{"src"});
}

TEST_F(FsTest, CurrentDirectoryInDriveForm) {
    // The working directory belongs to the whole process, so it is restored at the end for the
    // tests that follow.
    const std::string saved = GetCurrentDir();
    ASSERT_EQ(::mkdir((dir / "cwd").c_str(), 0755), 0);
    ASSERT_TRUE(SetCurrentDir("C:\\cwd"));
    EXPECT_EQ(GetCurrentDir(), "C:\\cwd");
    EXPECT_FALSE(SetCurrentDir("C:\\missing"));
    EXPECT_EQ(GetCurrentDir(), "C:\\cwd");
    ASSERT_TRUE(SetCurrentDir(saved));
}

TEST_F(FsTest, DrivesReportFreeSpaceAndType) {
    EXPECT_GT(DiskFree('C'), 0);
    EXPECT_GT(DiskFree('c'), 0);
    // -1 keeps an unknown drive apart from a full one, which would report 0.
    EXPECT_EQ(DiskFree('Q'), -1);
    const std::uint32_t type = GetDriveType("c:\\");
    // The type depends on where the temporary directory lives, so any real Windows drive type
    // passes, from 2 (removable) to 6 (RAM disk). 1 means that there is no such root.
    EXPECT_TRUE(type >= 2 && type <= 6) << type;
    EXPECT_EQ(GetDriveType("q:\\"), 1u);
    EXPECT_EQ(GetDriveType(""), 1u);
    // This replaces the fixture's mapping: C: is now mapped, but to a directory that does not
    // exist, and counts as having no root.
    ScopedEnv missing("TELBRIX_DRIVES", "C=" + dir.path() + "/gone");
    EXPECT_EQ(GetDriveType("c:\\"), 1u);
}

TEST(GetDriveType, TmpfsIsARamDisk) {
    struct statfs fs {};
    // The number is the file system type that Linux reports for tmpfs.
    if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != 0x01021994)
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    ScopedEnv drives("TELBRIX_DRIVES", "R=/dev/shm");
    EXPECT_EQ(GetDriveType("r:\\"), 6u);
}

TEST(ModuleFileName, IsTheRunningProgramInDriveForm) {
    ScopedEnv drives("TELBRIX_DRIVES", "", true);
    const std::string name = ModuleFileName();
    ASSERT_GE(name.size(), 3u);
    EXPECT_EQ(name[1], ':');
    // The name of the test executable is fixed here, so renaming the build target breaks this
    // test.
    EXPECT_EQ(ExtractFileName(name), "test_platform_posix");
    EXPECT_TRUE(FileExists(name));
}

} // namespace
} // namespace telbrix::platform
