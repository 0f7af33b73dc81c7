// What a backup cannot store: names outside Windows-1252 or that the archive
// would read as another path, FIFOs, devices, sockets, links that lead
// nowhere, unreadable files and folders, paths over 80 characters, and its
// own volumes under another spelling; what it stores without all its
// details (links to folders, empty folders, old dates, file modes). Each is
// named or counted on standard error and the run ends with status 8; the
// files it can store are written all the same. The own volumes are never
// read (status 0).
#include "catalogue_fixture.h"

#include <chrono>
#include <filesystem>
#include <functional>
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
    // Whole stored paths of the set, in order: the last column of the
    // listing's lines between its header and its total.
    std::vector<std::string> StoredPaths(const std::string& set) const {
        const ProgramResult r = Telbrix({"list", set});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(r.out.substr(start, end - start));
        EXPECT_GE(lines.size(), 2u) << r.out;
        std::vector<std::string> paths;
        for (std::size_t i = 1; i + 1 < lines.size(); ++i)
            paths.push_back(lines[i].substr(std::min<std::size_t>(41, lines[i].size())));
        return paths;
    }
    // Stored names of the set, as "telbrix list" prints them.
    std::vector<std::string> Listed(const std::string& set) const {
        std::vector<std::string> names;
        for (const std::string& path : StoredPaths(set))
            names.push_back(path.substr(path.find_last_of('\\') + 1));
        return names;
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
    fs::create_directories(dir / "src/\xC5\xBB"
                                 "dir"); // Żdir
    WriteHostFile(dir / "src/ok.txt", "ok");
    WriteHostFile(dir / "src/\xC5\x81\xC3\xB3"
                        "d\xC5\xBA.txt",
                  "x");                                           // Łódź.txt
    WriteHostFile(dir / "src/\xE6\x97\xA5\xE6\x9C\xAC.txt", "x"); // 日本.txt
    WriteHostFile(dir / "src/bad\xFF.txt", "x");                  // no UTF-8
    WriteHostFile(dir / "src/\xC5\xBB"
                        "dir/inner.txt",
                  "x");
    WriteHostFile(dir / "src/\xC3\xA4rger.txt", "\xC3\xA4"); // ärger: fits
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
        {"src/\xC5\x81\xC3\xB3"
         "d\xC5\xBA.txt",
         "Windows-1252"},
        {"src/\xE6\x97\xA5\xE6\x9C\xAC.txt", "Windows-1252"},
        {"src/bad?.txt", "Windows-1252"},
        {"src/\xC5\xBB"
         "dir: ",
         "Windows-1252"},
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
    EXPECT_NE(r.err.find("8 files or folders left out"), std::string::npos) << r.err;
    EXPECT_EQ(Listed(SetPath()), (std::vector<std::string>{"ok.txt", "\xC3\xA4rger.txt"}));

    // A path typed on the command line that cannot be held is named too.
    const ProgramResult typed = Telbrix({"backup", "-o", dir / "arch2/TELBX.001",
                                         dir / "src/ok.txt", dir / "src/\xE6\x97\xA5.txt"});
    EXPECT_EQ(typed.exitCode, 8) << typed.err;
    EXPECT_NE(typed.err.find("left out " + dir.path() + "/src/\xE6\x97\xA5.txt"), std::string::npos)
        << typed.err;
    EXPECT_EQ(Listed(dir / "arch2/TELBX.001"), (std::vector<std::string>{"ok.txt"}));
}

TEST_F(Backup, AnUnreadableFileIsNamedAndTheOthersAreStored) {
    if (RunningAsRoot()) GTEST_SKIP() << "root reads every file";
    fs::create_directories(dir / "src");
    WriteHostFile(dir / "src/secret.txt", "x");
    WriteHostFile(dir / "src/ok.txt", "ok");
    fs::create_directories(dir / "src/closed");
    WriteHostFile(dir / "src/closed/inner.txt", "x");
    fs::permissions(dir / "src/secret.txt", fs::perms::none);
    fs::permissions(dir / "src/closed", fs::perms::none);
    const ProgramResult r = Telbrix({"backup", "-o", SetPath(), dir / "src"});
    fs::permissions(dir / "src/secret.txt", fs::perms::owner_all);
    fs::permissions(dir / "src/closed", fs::perms::owner_all);
    EXPECT_EQ(r.exitCode, 8) << r.err;
    EXPECT_NE(r.err.find("left out " + dir.path() + "/src/secret.txt: it cannot be read"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("left out " + dir.path() + "/src/closed: the folder cannot be listed"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Listed(SetPath()), (std::vector<std::string>{"ok.txt"}));
}

// Host names that the archive would read as another path: "\" separates,
// ":" names a drive or a stream, control characters are refused by every
// restore. Each is named and left out; nothing is stored under another
// file's name, and no two files share one stored path.
TEST_F(Backup, NamesThatWouldBeReadAsAnotherPathAreLeftOut) {
    fs::create_directories(dir / "s/a");
    fs::create_directories(dir / "s/x\\y");
    WriteHostFile(dir / "s/a/b.txt", "REAL");
    WriteHostFile(dir / "s/a\\b.txt", "BS");
    WriteHostFile(dir / "s/x\\y/c.txt", "Z");
    WriteHostFile(dir / "s/10:00.log", "log");
    WriteHostFile(dir / "s/tab\there", "tab");
    WriteHostFile(dir / "s/ok.txt", "ok");
    const ProgramResult r = Telbrix({"backup", "-o", SetPath(), "--as", "D:\\S", dir / "s"});
    EXPECT_EQ(r.exitCode, 8) << r.out << r.err;
    EXPECT_NE(r.out.find("wrote 2 files"), std::string::npos) << r.out;
    const std::vector<std::pair<std::string, std::string>> named = {
        {"s/a\\b.txt", "backslash"},
        {"s/x\\y", "backslash"},
        {"s/10:00.log", "colon"},
        {"s/tab?here", "control characters"},
    };
    for (const auto& [shown, reason] : named) {
        const std::size_t at = r.err.find("telbrix: left out " + dir.path() + "/" + shown + ": ");
        ASSERT_NE(at, std::string::npos) << shown << "\n" << r.err;
        const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
        EXPECT_NE(line.find(reason), std::string::npos) << line;
    }
    EXPECT_NE(r.err.find("4 files or folders left out"), std::string::npos) << r.err;
    EXPECT_EQ(StoredPaths(SetPath()),
              (std::vector<std::string>{"D:\\S\\a\\b.txt", "D:\\S\\ok.txt"}));
    const ProgramResult restored = Telbrix({"restore", "--to", dir / "out", SetPath()});
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_EQ(ReadHostFile(dir / "out/S/a/b.txt"), Bytes("REAL"));

    // Two folders stored under one archive path: a file whose path is taken
    // is named; the same file reached twice is stored once, without a word.
    fs::create_directories(dir / "t/a");
    WriteHostFile(dir / "t/a/b.txt", "OTHER");
    WriteHostFile(dir / "t/new.txt", "new");
    const ProgramResult twice = Telbrix({"backup", "-o", dir / "arch2/TELBX.001", "--as", "D:\\S",
                                         dir / "s/a", "--as", "D:\\S", dir / "t/a", "--as", "D:\\T",
                                         dir / "t", dir / "s/ok.txt", dir / "s/ok.txt"});
    EXPECT_EQ(twice.exitCode, 8) << twice.err;
    EXPECT_NE(twice.err.find("left out " + dir.path() +
                             "/t/a/b.txt: its archive path D:\\S\\b.txt "
                             "is taken by " +
                             dir.path() + "/s/a/b.txt"),
              std::string::npos)
        << twice.err;
    EXPECT_NE(twice.err.find("1 file or folder left out"), std::string::npos) << twice.err;
    const std::string okPath = StoredPaths(dir / "arch2/TELBX.001").back();
    EXPECT_EQ(
        StoredPaths(dir / "arch2/TELBX.001"),
        (std::vector<std::string>{"D:\\S\\b.txt", "D:\\T\\a\\b.txt", "D:\\T\\new.txt", okPath}));
}

// Trees as users have them, each stored below D:\T: what cannot be stored
// is named, or counted in one line that --verbose spells out, and the
// status says whether everything was stored as it is.
TEST_F(Backup, RealTreesReportWhatTheArchiveCannotHold) {
    const std::string deep = "d/" + std::string(40, 'x') + "/" + std::string(40, 'y') + ".txt";
    struct Case {
        const char* name;
        std::function<void(const fs::path& tree)> make;
        bool verbose;
        int exitCode;
        std::vector<std::string> said; // on standard error, "TREE" for the tree's host path
        std::vector<std::string> stored;
    };
    const auto file = [](const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        WriteHostFile(p, text);
    };
    const std::vector<Case> cases = {
        {"a plain tree",
         [&](const fs::path& t) { file(t / "a.txt", "a"); },
         false,
         0,
         {},
         {"D:\\T\\a.txt"}},
        {"a path over 80 characters",
         [&](const fs::path& t) {
             file(t / "a.txt", "a");
             file(t / deep, "deep");
         },
         false,
         8,
         {"left out TREE/" + deep + ": its archive path D:\\T\\d\\", "more than the 80",
          "1 file or folder left out"},
         {"D:\\T\\a.txt"}},
        {"links to folders",
         [&](const fs::path& t) {
             file(t / "real/a.txt", "a");
             fs::create_directory_symlink(t / "real", t / "link");
             fs::create_directory_symlink("/usr", t / "usr");
         },
         false,
         8,
         {"2 symbolic links to folders not followed: what they lead to is not stored "
          "(--verbose names them)"},
         {"D:\\T\\real\\a.txt"}},
        {"links to folders, named",
         [&](const fs::path& t) {
             file(t / "real/a.txt", "a");
             fs::create_directory_symlink(t / "real", t / "link");
         },
         true,
         8,
         {"not followed (a symbolic link to a folder): TREE/link\n",
          "1 symbolic link to a folder not followed: what it leads to is not stored\n"},
         {"D:\\T\\real\\a.txt"}},
        {"empty folders",
         [&](const fs::path& t) {
             file(t / "a.txt", "a");
             fs::create_directories(t / "e1");
             fs::create_directories(t / "e2/e3");
         },
         true,
         8,
         {"not stored (an empty folder): TREE/e1\n", "not stored (an empty folder): TREE/e2/e3\n",
          "2 empty folders not stored: an archive holds files only\n"},
         {"D:\\T\\a.txt"}},
        {"a date before 1980",
         [&](const fs::path& t) {
             file(t / "old.txt", "old");
             file(t / "new.txt", "new");
             fs::last_write_time(t / "old.txt", fs::file_time_type::clock::now() -
                                                    std::chrono::hours(24 * 365 * 60));
         },
         true,
         8,
         {"stored without its date: TREE/old.txt\n",
          "1 file stored without its date: it lies outside 1980 to 2107"},
         {"D:\\T\\new.txt", "D:\\T\\old.txt"}},
        {"execute bits",
         [&](const fs::path& t) {
             file(t / "run.sh", "#!/bin/sh\n");
             file(t / "tool", "x");
             fs::permissions(t / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
             fs::permissions(t / "tool", fs::perms::others_exec, fs::perm_options::add);
         },
         false,
         0,
         {"file modes are not stored; the archive keeps DOS attributes only\n"},
         {"D:\\T\\run.sh", "D:\\T\\tool"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path tree = dir / ("tree" + std::to_string(++n));
        c.make(tree);
        const std::string set = dir / ("out" + std::to_string(n) + "/TELBX.001");
        std::vector<std::string> args = {"backup", "-o", set, "--as", "D:\\T", tree};
        if (c.verbose) args.push_back("--verbose");
        const ProgramResult r = Telbrix(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.err;
        for (std::string text : c.said) {
            for (std::size_t at; (at = text.find("TREE")) != std::string::npos;)
                text.replace(at, 4, tree.string());
            EXPECT_NE(r.err.find(text), std::string::npos) << c.name << ": " << text << "\n"
                                                           << r.err;
        }
        if (c.said.empty()) {
            EXPECT_EQ(r.err, "") << c.name;
        }
        // The note on modes comes once, whatever the number of files.
        const std::size_t modes = r.err.find("file modes are not stored");
        if (modes != std::string::npos) {
            EXPECT_EQ(r.err.find("file modes are not stored", modes + 1), std::string::npos);
        }
        EXPECT_EQ(StoredPaths(set), c.stored) << c.name;
    }
}

// --as takes only a place that a restore takes as one of its own.
TEST_F(Backup, TheArchivePathOfAsIsChecked) {
    fs::create_directories(dir / "s");
    WriteHostFile(dir / "s/a.txt", "a");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"--as", "APP", dir / "s"}, "starts at a drive's root"},
        {{"--as", "\\\\server\\share", dir / "s"}, "starts at a drive's root"},
        {{"--as", "D:\\a\\..\\..\\b", dir / "s"}, "\"..\" levels"},
        {{"--as", "D:\\a\\\\b", dir / "s"}, "empty"},
        {{"--as", "D:\\a:b", dir / "s"}, "\":\""},
        {{"--as", std::string("D:\\") + "\xE6\x97\xA5", dir / "s"}, "Windows-1252"},
        {{dir / "s", "--as", "D:\\X"}, "is not followed by a PATH"},
        {{"--as", "D:\\X", "--as", "D:\\Y", dir / "s"}, "is not followed by a PATH"},
        {{"--as", "D:\\", dir / "s/a.txt"}, "needs a file's archive path"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"backup", "-o", SetPath()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult r = Telbrix(args);
        EXPECT_EQ(r.exitCode, 2) << c.args[1] << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args[1] << "\n" << r.err;
        EXPECT_FALSE(fs::exists(SetPath())) << c.args[1];
    }
    // A file stored under a name of its own; "/" separates too, and the
    // drive letter is stored upper case.
    const ProgramResult r =
        Telbrix({"backup", "-o", SetPath(), "--as", "d:/DOC/README.TXT", dir / "s/a.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(StoredPaths(SetPath()), (std::vector<std::string>{"D:\\DOC\\README.TXT"}));
}

TEST_F(Backup, ItsOwnVolumeIsNeverStoredUnderAnySpelling) {
    // A volume left by an earlier backup lies in the folder that is backed
    // up again; the output is named through "..", through a linked folder,
    // and directly.
    WriteHostFile(dir / "arch/a.txt", "a");
    fs::create_directory_symlink(dir / "arch", dir / "linked");
    const std::vector<std::string> outputs = {SetPath(), dir / "arch/../arch/TELBX.001",
                                              dir / "linked/TELBX.001"};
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
