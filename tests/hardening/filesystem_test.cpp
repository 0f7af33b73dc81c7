// The file system in the way: read-only and directory targets, planted links,
// uncreatable parents, a full disk, a run stopped inside a file. A file that
// cannot be written is skipped and named, the run goes on; a run that stops
// leaves no part of a file and keeps the file it was to replace. Nothing is
// written outside the target.
#include "catalogue_fixture.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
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

TEST_F(FileSystem, ReadOnlyTargetAskedWithoutATerminalIsKept) {
    WriteOneFileSet();
    fs::create_directories(dir / "c/DATA");
    WriteHostFile(dir / "c/DATA/A.TXT", "old");
    fs::permissions(dir / "c/DATA/A.TXT", fs::perms::owner_read | fs::perms::group_read);
    // Nobody to ask: it is kept, the rest is restored, and the status says
    // that not every file was.
    const ProgramResult r = Telbrix({"restore", SetPath()});
    EXPECT_EQ(r.exitCode, 8) << r.err;
    EXPECT_NE(r.err.find("1 file kept: it exists; --overwrite replaces it"), std::string::npos)
        << r.err;
    EXPECT_EQ(ReadHostFile(dir / "c/DATA/A.TXT"), Bytes("old"));
    EXPECT_EQ(ReadHostFile(dir / "c/B.TXT"), Bytes("b"));
}

TEST_F(FileSystem, WhatStandsInTheWayIsKeptAndTheRunGoesOn) {
    // Something under the target's name, or in the place of a folder of its
    // path, that a restore with --overwrite must not replace or write
    // through: the file is skipped and named with the cause, the thing in
    // the way stays as it was, the file after it is restored, status 8.
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::function<void()> check;
        const char* cause;
    };
    const std::vector<Case> cases = {
        {"read-only file",
         [&] {
             WriteHostFile(dir / "c/DATA/A.TXT", "old");
             fs::permissions(dir / "c/DATA/A.TXT", fs::perms::owner_read);
         },
         [&] { EXPECT_EQ(ReadHostFile(dir / "c/DATA/A.TXT"), Bytes("old")); },
         "(the file is read-only)"},
        {"folder", [&] { fs::create_directories(dir / "c/DATA/A.TXT/inner"); },
         [&] { EXPECT_TRUE(fs::is_directory(dir / "c/DATA/A.TXT/inner")); },
         "(a folder stands there)"},
        {"symbolic link",
         [&] {
             WriteHostFile(dir / "victim", "victim");
             fs::create_symlink(dir / "victim", dir / "c/DATA/A.TXT");
         },
         [&] {
             EXPECT_TRUE(fs::is_symlink(dir / "c/DATA/A.TXT"));
             EXPECT_EQ(ReadHostFile(dir / "victim"), Bytes("victim"));
         },
         "(a symbolic link stands there; it is never written through)"},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo((dir / "c/DATA/A.TXT").c_str(), 0600), 0); },
         [&] { EXPECT_TRUE(fs::is_fifo(dir / "c/DATA/A.TXT")); },
         "(a FIFO or a device stands there)"},
        {"file in the place of the folder",
         [&] {
             fs::remove_all(dir / "c/DATA");
             WriteHostFile(dir / "c/DATA", "a file where the folder should be");
         },
         [&] {
             EXPECT_EQ(ReadHostFile(dir / "c/DATA"), Bytes("a file where the folder should be"));
         },
         " is a file, not a folder)"},
    };
    WriteOneFileSet();
    for (const Case& c : cases) {
        fs::remove_all(dir / "c");
        fs::create_directories(dir / "c/DATA");
        c.plant();
        const ProgramResult r = Telbrix({"restore", "--overwrite", SetPath()});
        EXPECT_EQ(r.exitCode, 8) << c.name << ": " << r.out << r.err;
        EXPECT_NE(r.err.find("telbrix: skipped C:\\DATA\\A.TXT: "), std::string::npos)
            << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.cause), std::string::npos) << c.name << ": " << r.err;
        EXPECT_NE(r.out.find("; 1 skipped: it could not be written"), std::string::npos)
            << c.name << ": " << r.out;
        c.check();
        EXPECT_EQ(ReadHostFile(dir / "c/B.TXT"), Bytes("b")) << c.name;
    }
}

TEST_F(FileSystem, LinkedParentDirectoryIsFollowed) {
    // A directory link planted in the place of C:\DATA.
    WriteOneFileSet();
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "c/DATA");
    const ProgramResult r = Telbrix({"restore", SetPath()});
    // Recorded behaviour: the link is a directory the user (or someone with
    // write access to the target) made; see docs/robustness.md.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadHostFile(dir / "elsewhere/A.TXT"), Bytes("fresh"));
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
        EXPECT_EQ(r.exitCode, 8) << target << ": " << r.out << r.err;
        EXPECT_NE(r.err.find("telbrix: skipped " + target +
                             ": its target is a volume of the archive being read"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(ReadHostFile(volume(1)), first.Bytes()) << target;
        EXPECT_EQ(ReadHostFile(volume(2)), second.Bytes()) << target;
        EXPECT_EQ(ReadHostFile(dir / "c/AFTER.TXT"), Bytes("ok")) << target;
    }
}

TEST_F(FileSystem, TheRunningProgramIsNeverWritten) {
    // A stored path that names the program doing the restore: the telbrix
    // tool, and a self-extractor, which holds the archive itself.
    const auto driveForm = [](const std::string& host) {
        std::string path = "Z:" + host;
        for (char& ch : path)
            if (ch == '/') ch = '\\';
        return path;
    };
    fs::create_directories(dir / "own");
    fs::copy_file(std::string(TELBRIX_BIN_DIR) + "/telbrix", dir / "own/telbrix");
    const std::vector<std::uint8_t> tool = ReadHostFile(dir / "own/telbrix");
    struct Case {
        const char* name;
        std::string program; // "" = the self-extractor made here
        std::string host;    // the program's file
    };
    const std::vector<Case> cases = {
        {"telbrix", dir / "own/telbrix", dir / "own/telbrix"},
        {"self-extractor", "", dir / "own/setup.exe"},
    };
    for (const Case& c : cases) {
        TRecordBuilder records;
        records.Header(4);
        records.LongFile(driveForm(c.host), 0x20, 0).Block(Bytes("evil")).EndOfFile();
        records.LongFile("C:\\AFTER.TXT", 0x20, 0).Block(Bytes("ok")).EndOfFile().EndOfSet();
        WriteSet(records.Bytes());
        ProgramResult r;
        if (c.program.empty()) {
            r = Run("pakmak32", {"--archive", SetPath(), "--output", c.host});
            ASSERT_EQ(r.exitCode, 0) << r.err;
        }
        const std::vector<std::uint8_t> before = ReadHostFile(c.host);
        r = c.program.empty() ? Run(c.host, {"--yes", "--no-run"})
                              : Run(c.program, {"restore", "--overwrite", SetPath()});
        EXPECT_EQ(r.exitCode, 8) << c.name << ": " << r.out << r.err;
        EXPECT_NE(r.err.find(": its target is the running program"), std::string::npos)
            << c.name << ": " << r.err;
        EXPECT_EQ(ReadHostFile(c.host), before) << c.name;
        EXPECT_EQ(ReadHostFile(dir / "c/AFTER.TXT"), Bytes("ok")) << c.name;
        fs::remove(dir / "c/AFTER.TXT");
    }
    EXPECT_EQ(ReadHostFile(dir / "own/telbrix"), tool);
}

// What a run that stops inside a file leaves: never a part of the file, and
// the file it was to replace as it was. The large file is the second of
// three; the first is whole, the third is not written.
class StoppedInsideAFile : public FileSystem {
  protected:
    static constexpr std::size_t Large = 2000000;
    void SetUp() override {
        TArchiveWriter writer(dir / "arch", "TELBX", {});
        writer.AddFile("C:\\FIRST.TXT", Bytes("first"));
        writer.AddFile("C:\\DATA\\A.TXT", RandomBytes(Large, 9));
        writer.AddFile("C:\\LAST.TXT", Bytes("last"));
        writer.Write();
        fs::create_directories(dir / "c/DATA");
        WriteHostFile(dir / "c/DATA/A.TXT", "old");
    }
    // The old file is intact, no temporary file is left, nothing after it.
    void ExpectNoPartialFile(const std::string& name) {
        EXPECT_EQ(ReadHostFile(dir / "c/DATA/A.TXT"), Bytes("old")) << name;
        EXPECT_EQ(Written(), (std::set<std::string>{"c/FIRST.TXT", "c/DATA/A.TXT"})) << name;
    }
};

TEST_F(StoppedInsideAFile, ByAFullDiskADamagedBlockOrASignal) {
    // A file-size limit of 1 MiB stands in for a full disk: with the signal
    // ignored the write fails (exit 7); with it the run is killed by
    // SIGXFSZ. A block of the large file damaged in its middle: exit 6.
    std::vector<std::uint8_t> damaged = ReadHostFile(SetPath());
    damaged[damaged.size() / 2] ^= 0x55;
    const std::vector<std::uint8_t> whole = ReadHostFile(SetPath());
    struct Case {
        const char* name;
        const std::vector<std::uint8_t>* set;
        const char* prefix;
        int exitCode; // 128 + n: ended by signal n (as the shell reports it)
    };
    const std::vector<Case> cases = {
        {"full disk", &whole, "trap '' XFSZ; ulimit -f 1024;", 7},
        {"killed by SIGXFSZ", &whole, "ulimit -f 1024;", 128 + SIGXFSZ},
        {"damaged block", &damaged, "", 6},
    };
    for (const Case& c : cases) {
        WriteSet(*c.set);
        fs::remove_all(dir / "c");
        fs::create_directories(dir / "c/DATA");
        WriteHostFile(dir / "c/DATA/A.TXT", "old");
        const ProgramResult r = Run("telbrix", {"restore", "--overwrite", SetPath()}, "", c.prefix);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.out << r.err;
        if (c.exitCode == 7) {
            EXPECT_NE(r.err.find("A.TXT"), std::string::npos) << r.err;
        }
        ExpectNoPartialFile(c.name);
    }
}

TEST_F(StoppedInsideAFile, SelfExtractorKilledInsideAFile) {
    // A compressed archive far smaller than the file it holds, so that a
    // file-size limit lets the temporary copy of the archive through and
    // kills the run by SIGXFSZ inside the large file: both temporary files
    // go, the existing file stays.
    fs::remove_all(dir / "arch");
    fs::create_directories(dir / "arch");
    TWriterOptions options;
    options.Compress = true;
    TArchiveWriter writer(dir / "arch", "TELBX", options);
    writer.AddFile("C:\\FIRST.TXT", Bytes("first"));
    std::string text;
    while (text.size() < Large)
        text += "a line that repeats itself and compresses well\n";
    writer.AddFile("C:\\DATA\\A.TXT", Bytes(text));
    writer.AddFile("C:\\LAST.TXT", Bytes("last"));
    writer.Write();
    ProgramResult r = Run("pakmak32", {"--archive", SetPath(), "--output", dir / "arch/s.exe"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_LT(fs::file_size(SetPath()), 900000u);
    r = Run(dir / "arch/s.exe", {"--yes", "--no-run"}, "", "ulimit -f 1024;");
    EXPECT_EQ(r.exitCode, 128 + SIGXFSZ) << r.out << r.err;
    ExpectNoPartialFile("self-extractor");
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

TEST_F(StoppedInsideAFile, SignalAtTheDiskPromptInsideTheFile) {
    // Volumes on a floppy drive (A:), the second one missing: the restore
    // asks for it in the middle of the large file, and there it is ended by
    // SIGINT, SIGTERM or SIGHUP, through the tool and the self-extractor's
    // engine alike.
    fs::remove_all(dir / "arch");
    fs::create_directories(dir / "arch");
    TWriterOptions options;
    options.VolumeSize = Large / 2;
    TArchiveWriter writer(dir / "arch", "TELBX", options);
    writer.AddFile("C:\\FIRST.TXT", Bytes("first"));
    writer.AddFile("C:\\DATA\\A.TXT", RandomBytes(Large, 9));
    writer.AddFile("C:\\LAST.TXT", Bytes("last"));
    ASSERT_GE(writer.Write().size(), 2u);
    fs::create_directories(dir / "arch/aside");
    fs::rename(dir / "arch/TELBX.002", dir / "arch/aside/TELBX.002");
    const std::string drives =
        "env TELBRIX_DRIVES=" +
        Quoted("A=" + (dir / "arch") + ";C=" + (dir / "c") + ";D=" + (dir / "d")) +
        " TMP=" + Quoted(dir / "tmp");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        fs::remove_all(dir / "c");
        fs::create_directories(dir / "c/DATA");
        WriteHostFile(dir / "c/DATA/A.TXT", "old");
        const TerminalResult r =
            RunOnTerminal(dir.path(), drives, std::string(TELBRIX_BIN_DIR) + "/telbrix",
                          {"restore", "--overwrite", "A:\\TELBX.001"}, {{"2. disk", "", signal}});
        EXPECT_EQ(r.steps, 1u) << r.screen;
        EXPECT_EQ(r.signal, signal) << r.screen;
        ExpectNoPartialFile(strsignal(signal));
    }
}

} // namespace
} // namespace telbrix::testing
