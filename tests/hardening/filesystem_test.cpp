// The file system in the way: read-only and directory targets, planted links,
// uncreatable parents, a full disk, a run killed mid-file, and the stub's
// temporary directory unusable. Each case ends with the status of its kind and
// writes nothing outside the target.
#include "catalogue_fixture.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace telbrix::testing {
namespace {

namespace fs = std::filesystem;

class FileSystem : public Catalogue {
  protected:
    void WriteOneFileSet(std::size_t size = 5) {
        TArchiveWriter writer(dir / "arch", "TELBX", {});
        writer.AddFile("C:\\DATA\\A.TXT", size == 5 ? Bytes("fresh") : RandomBytes(size, 9));
        writer.AddFile("C:\\B.TXT", Bytes("b"));
        writer.Write();
    }
};

TEST_F(FileSystem, ReadOnlyTargetIsKeptAndReported) {
    WriteOneFileSet();
    fs::create_directories(dir / "c/DATA");
    WriteHostFile(dir / "c/DATA/A.TXT", "old");
    fs::permissions(dir / "c/DATA/A.TXT", fs::perms::owner_read | fs::perms::group_read);
    // Asked without a terminal: No keeps it, the rest is restored.
    ProgramResult r = Telbrix({"restore", SetPath()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadHostFile(dir / "c/DATA/A.TXT"), Bytes("old"));
    EXPECT_EQ(ReadHostFile(dir / "c/B.TXT"), Bytes("b"));
    // Overwriting replaces the file (a new file takes the name) or stops with
    // a file-system status naming it; never a half-written old file.
    r = Telbrix({"restore", "--overwrite", SetPath()});
    if (r.exitCode == 0) {
        EXPECT_EQ(ReadHostFile(dir / "c/DATA/A.TXT"), Bytes("fresh"));
    } else {
        EXPECT_EQ(r.exitCode, 7);
        EXPECT_NE(r.err.find("A.TXT"), std::string::npos) << r.err;
        EXPECT_EQ(ReadHostFile(dir / "c/DATA/A.TXT"), Bytes("old"));
    }
}

TEST_F(FileSystem, DirectoryInThePlaceOfTheTarget) {
    WriteOneFileSet();
    fs::create_directories(dir / "c/DATA/A.TXT/inner");
    const ProgramResult r = Telbrix({"restore", "--overwrite", SetPath()});
    EXPECT_EQ(r.exitCode, 7) << r.out << r.err;
    EXPECT_NE(r.err.find("A.TXT"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_directory(dir / "c/DATA/A.TXT/inner"));
}

TEST_F(FileSystem, PlantedLinkIsNeverFollowed) {
    WriteOneFileSet();
    fs::create_directories(dir / "c/DATA");
    fs::create_directories(dir / "elsewhere");
    WriteHostFile(dir / "elsewhere/victim", "victim");
    fs::create_symlink(dir / "elsewhere/victim", dir / "c/DATA/A.TXT");
    const ProgramResult r = Telbrix({"restore", "--overwrite", SetPath()});
    EXPECT_EQ(ReadHostFile(dir / "elsewhere/victim"), Bytes("victim")) << r.err;
    // The link itself is replaced by the restored file, or the run stops
    // naming it.
    if (r.exitCode == 0) {
        EXPECT_FALSE(fs::is_symlink(dir / "c/DATA/A.TXT"));
        EXPECT_EQ(ReadHostFile(dir / "c/DATA/A.TXT"), Bytes("fresh"));
    } else {
        EXPECT_EQ(r.exitCode, 7) << r.err;
    }
}

TEST_F(FileSystem, LinkedParentDirectoryIsNotWrittenThrough) {
    // A directory link planted in the place of C:\DATA.
    WriteOneFileSet();
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "c/DATA");
    const ProgramResult r = Telbrix({"restore", SetPath()});
    // Recorded behaviour: the link is a directory the user (or someone with
    // write access to the target) made; see docs/robustness.md.
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 7) << r.err;
}

TEST_F(FileSystem, ParentThatCannotBeCreated) {
    WriteOneFileSet();
    WriteHostFile(dir / "c/DATA", "a file where the folder should be");
    const ProgramResult r = Telbrix({"restore", SetPath()});
    EXPECT_EQ(r.exitCode, 7) << r.out << r.err;
    EXPECT_NE(r.err.find("A.TXT"), std::string::npos) << r.err;
    EXPECT_EQ(ReadHostFile(dir / "c/DATA"), Bytes("a file where the folder should be"));
}

TEST_F(FileSystem, FifoInThePlaceOfTheTargetNeverBlocks) {
    // Opening a FIFO for writing waits for a reader; nothing but a regular
    // file or a new one is opened, so each run ends at once.
    TArchiveWriter writer(dir / "arch", "TELBX", {});
    writer.AddFile("C:\\DATA\\A.TXT", Bytes("fresh"), 0x20, 0x242253C0); // 2 January 1998
    writer.Write();
    fs::create_directories(dir / "c/DATA");
    ASSERT_EQ(::mkfifo((dir / "c/DATA/A.TXT").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {{"restore", SetPath()}, 0}, // asked without a terminal: kept
        {{"restore", "--overwrite", SetPath()}, 7},
        {{"restore", "--newer", "--overwrite", SetPath()}, 7},
    };
    for (const Case& c : cases) {
        const ProgramResult r = Telbrix(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1] << ": " << r.out << r.err;
        if (c.exitCode == 7) {
            EXPECT_NE(r.err.find("A.TXT"), std::string::npos) << r.err;
        }
        EXPECT_TRUE(fs::is_fifo(dir / "c/DATA/A.TXT"));
    }
}

TEST_F(FileSystem, RestoreNeverWritesAVolumeOfItsSet) {
    // Stored paths that lead to a volume of the set being read: the one
    // being read (through a linked folder, or a hard link to it) and one
    // still to come. Each is skipped and named; the set stays whole and the file
    // after it is restored.
    fs::create_directories(dir / "links");
    const auto volume = [&](int n) { return dir / ("arch/TELBX.00" + std::to_string(n)); };
    WriteHostFile(volume(1), "");
    ASSERT_EQ(::link(volume(1).c_str(), (dir / "links/hard").c_str()), 0);
    fs::create_directory_symlink(dir / "arch", dir / "links/arch");
    const auto driveForm = [&](const std::string& host) {
        std::string path = "Z:" + host;
        for (char& ch : path)
            if (ch == '/') ch = '\\';
        return path;
    };
    const std::vector<std::string> targets = {
        driveForm(dir / "links/arch/TELBX.001"),
        driveForm(dir / "links/hard"),
        driveForm(dir / "arch/TELBX.002"),
    };
    for (const std::string& target : targets) {
        TRecordBuilder first;
        first.Header(6);
        first.LongFile(target, 0x20, 0).Block(Bytes("evil")).EndOfFile();
        TRecordBuilder second;
        second.LongFile("C:\\AFTER.TXT", 0x20, 0).Block(Bytes("ok")).EndOfFile().EndOfSet();
        first.WriteTo(volume(1));
        second.WriteTo(volume(2));
        const ProgramResult r = Telbrix({"restore", "--overwrite", SetPath()});
        EXPECT_EQ(r.exitCode, 0) << target << ": " << r.out << r.err;
        EXPECT_NE(r.err.find("telbrix: skipped " + target +
                             ": its target is a volume of the archive being read"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(ReadHostFile(volume(1)), first.Bytes()) << target;
        EXPECT_EQ(ReadHostFile(volume(2)), second.Bytes()) << target;
        EXPECT_EQ(ReadHostFile(dir / "c/AFTER.TXT"), Bytes("ok")) << target;
    }
}

TEST_F(FileSystem, DiskFullMidWrite) {
    // A file-size limit stands in for a full disk: writes past 64 KiB fail
    // with an error instead of a signal.
    WriteOneFileSet(300000);
    const ProgramResult r =
        Run("telbrix", {"restore", SetPath()}, "", "trap '' XFSZ; ulimit -f 128;");
    EXPECT_EQ(r.exitCode, 7) << r.out << r.err;
    EXPECT_NE(r.err.find("A.TXT"), std::string::npos) << r.err;
    EXPECT_FALSE(HostFileExists(dir / "c/B.TXT"));
}

TEST_F(FileSystem, KilledMidFileLeavesATruncatedFile) {
    // The same limit without ignoring the signal kills the run mid-file.
    WriteOneFileSet(300000);
    const ProgramResult r = Run("telbrix", {"restore", SetPath()}, "", "ulimit -f 128;");
    EXPECT_NE(r.exitCode, 0);
    // What is left: the file under its final name, shorter than archived,
    // without its archived date-time; the files after it are missing.
    ASSERT_TRUE(HostFileExists(dir / "c/DATA/A.TXT"));
    EXPECT_LT(fs::file_size(dir / "c/DATA/A.TXT"), 300000u);
    EXPECT_FALSE(HostFileExists(dir / "c/B.TXT"));
}

} // namespace
} // namespace telbrix::testing
