// What a backup cannot store: names outside Windows-1252, FIFOs, devices,
// sockets, links that lead nowhere, and its own volumes under another
// spelling. Each is named on standard error and the run ends with status 8;
// the files it can store are written all the same. The own volumes are never
// read (status 0).
#include "catalogue_fixture.h"

#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace telbrix::testing {
namespace {

namespace fs = std::filesystem;

class Backup : public Catalogue {
  protected:
    // Stored paths of the set, as "telbrix list" prints them.
    std::vector<std::string> Listed(const std::string& set) const {
        const ProgramResult r = Telbrix({"list", set});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> paths;
        std::size_t start = 0;
        for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos;
             start = end + 1) {
            const std::string line = r.out.substr(start, end - start);
            const std::string path = line.substr(0, line.find('\t'));
            paths.push_back(path.substr(path.find_last_of('\\') + 1));
        }
        return paths;
    }
};

void MakeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST_F(Backup, WhatCannotBeStoredIsNamedAndTheRestIsWritten) {
    fs::create_directories(dir / "src/\xC5\xBB" "dir"); // Żdir
    WriteHostFile(dir / "src/ok.txt", "ok");
    WriteHostFile(dir / "src/\xC5\x81\xC3\xB3" "d\xC5\xBA.txt", "x");        // Łódź.txt
    WriteHostFile(dir / "src/\xE6\x97\xA5\xE6\x9C\xAC.txt", "x");            // 日本.txt
    WriteHostFile(dir / "src/bad\xFF.txt", "x");                             // no UTF-8
    WriteHostFile(dir / "src/\xC5\xBB" "dir/inner.txt", "x");
    WriteHostFile(dir / "src/\xC3\xA4rger.txt", "\xC3\xA4");                 // ärger: fits
    ASSERT_EQ(::mkfifo((dir / "src/fifo").c_str(), 0600), 0);
    MakeSocket(dir / "src/sock");
    fs::create_symlink("/dev/zero", dir / "src/zero");
    fs::create_symlink(dir / "nowhere", dir / "src/dangling");

    const ProgramResult r = Telbrix({"backup", "-o", SetPath(), dir / "src"});
    EXPECT_EQ(r.exitCode, 8) << r.out << r.err;
    EXPECT_NE(r.out.find("wrote 2 files"), std::string::npos) << r.out;
    struct Case {
        std::string shown;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"src/\xC5\x81\xC3\xB3" "d\xC5\xBA.txt", "Windows-1252"},
        {"src/\xE6\x97\xA5\xE6\x9C\xAC.txt", "Windows-1252"},
        {"src/bad?.txt", "Windows-1252"},
        {"src/\xC5\xBB" "dir: ", "Windows-1252"},
        {"src/fifo: ", "not a regular file"},
        {"src/sock: ", "not a regular file"},
        {"src/zero: ", "not a regular file"},
        {"src/dangling: ", "leads nowhere"},
    };
    for (const Case& c : cases) {
        const std::size_t at = r.err.find("telbrix: left out " + dir.path() + "/" + c.shown);
        ASSERT_NE(at, std::string::npos) << c.shown << "\n" << r.err;
        const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    }
    EXPECT_NE(r.err.find("8 file(s) or folder(s) left out"), std::string::npos) << r.err;
    EXPECT_EQ(Listed(SetPath()), (std::vector<std::string>{"ok.txt", "\xC3\xA4rger.txt"}));

    // A path typed on the command line that cannot be held is named too.
    const ProgramResult typed = Telbrix({"backup", "-o", dir / "arch2/TELBX.001",
                                         dir / "src/ok.txt", dir / "src/\xE6\x97\xA5.txt"});
    EXPECT_EQ(typed.exitCode, 8) << typed.err;
    EXPECT_NE(typed.err.find("left out " + dir.path() + "/src/\xE6\x97\xA5.txt"),
              std::string::npos)
        << typed.err;
    EXPECT_EQ(Listed(dir / "arch2/TELBX.001"), (std::vector<std::string>{"ok.txt"}));
}

TEST_F(Backup, UnreadableFileIsExplainedAsABackupFailure) {
    if (RunningAsRoot()) GTEST_SKIP() << "root reads every file";
    WriteHostFile(dir / "secret.txt", "x");
    fs::permissions(dir / "secret.txt", fs::perms::none);
    const ProgramResult r = Telbrix({"backup", "-o", SetPath(), dir / "secret.txt"});
    EXPECT_EQ(r.exitCode, 7) << r.err;
    EXPECT_NE(r.err.find("a file to back up cannot be read"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("symbolic link"), std::string::npos) << r.err;
    fs::permissions(dir / "secret.txt", fs::perms::owner_all);
}

TEST_F(Backup, ItsOwnVolumeIsNeverStoredUnderAnySpelling) {
    // A volume left by an earlier backup lies in the folder that is backed
    // up again; the output is named through "..", through a linked folder,
    // and directly.
    WriteHostFile(dir / "arch/a.txt", "a");
    fs::create_directory_symlink(dir / "arch", dir / "linked");
    const std::vector<std::string> outputs = {
        SetPath(), dir / "arch/../arch/TELBX.001", dir / "linked/TELBX.001"};
    for (const std::string& output : outputs) {
        const ProgramResult r = Telbrix({"backup", "-o", output, dir / "arch"});
        EXPECT_EQ(r.exitCode, 0) << output << ": " << r.err;
        EXPECT_EQ(Listed(SetPath()), (std::vector<std::string>{"a.txt"})) << output;
        const ProgramResult test = Telbrix({"test", SetPath()});
        EXPECT_EQ(test.exitCode, 0) << output << ": " << test.err;
    }
    // A hard link to the volume elsewhere is the volume too: it is not read
    // while the volume is written.
    ASSERT_EQ(::link(SetPath().c_str(), (dir / "hard.001").c_str()), 0);
    const ProgramResult r =
        Telbrix({"backup", "-o", SetPath(), dir / "arch/a.txt", dir / "hard.001"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("not stored " + dir.path() + "/hard.001"), std::string::npos) << r.err;
    EXPECT_EQ(Listed(SetPath()), (std::vector<std::string>{"a.txt"}));
}

} // namespace
} // namespace telbrix::testing
