// The Windows back end of the platform layer, run on Windows (under wine in
// the test script): names and paths, long paths, Windows-1252 names on
// disk, the I/O error codes, attributes, file times, the private directory
// and processes.
#include "common/helpers.h"
#include "platform/errors.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "test_support.h"

#include <windows.h>

#include <gtest/gtest.h>
// The platform's functions of these names are meant, not Windows' macros.
#undef DeleteFile
#undef GetDriveType
#undef GetEnvironmentVariable
#undef ReplaceFile

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace telbrix {
namespace {

using platform::EInOutError;
using testing::TempDir;
namespace fs = std::filesystem;

// Files of every attribute (read-only, hidden, system, volume, archive).
constexpr std::uint32_t AnyFile = 0x2F;

// The Windows form of a test directory (its path has "/" separators).
std::string WinPath(const TempDir& dir, const std::string& name = "") {
    std::string path = platform::TypedPathToWindows(dir.path());
    if (!name.empty()) path += "\\" + name;
    return path;
}

TEST(WindowsNames, WhatTheHostCannotHold) {
    const struct {
        const char* path;
        bool holds;
    } cases[] = {
        {"C:\\DATA\\A.TXT", true},
        {"C:\\DATA\\CON", false},
        {"C:\\DATA\\con.txt", false},
        {"C:\\nul", false},
        {"C:\\x\\Aux.tar.gz", false},
        {"C:\\x\\PRN ", false},
        {"C:\\x\\COM1.log", false},
        {"C:\\x\\LPT9", false},
        {"C:\\x\\COM\xB9", false}, // superscript one
        {"C:\\x\\CONIN$", false},
        {"C:\\x\\COM0", false}, // a device on current Windows versions
        {"C:\\x\\lpt0.txt", false},
        {"C:\\x\\LPT\xB2", false}, // superscript two
        {"C:\\x\\COM\xB3.log", false},
        {"C:\\x\\COM10", true},
        {"C:\\x\\CONSOLE.TXT", true},
        {"C:\\x\\AUXILIARY", true},
        {"C:\\x\\NUL_\\A", true},
        {"C:\\DATA\\a:stream", false},
        {"C:\\DATA\\trailing.", false},
        {"C:\\DATA\\blank ", false},
        {"C:\\DATA\\.hidden", true},
        {"C:\\DATA\\a*b", false},
        {"C:\\DATA\\a?b", false},
        {"C:\\DATA\\a<b", false},
        {"C:\\DATA\\a|b", false},
        {"C:\\DATA\\tab\there", false},
        {"C:\\DATA\\Gr\xFC\xDF"
         "e \x80.txt",
         true},
        {"\\\\.\\PhysicalDrive0", false},
        {"C:\\x\\..\\y", true},
        {"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::HostCanHoldPath(c.path), c.holds) << c.path;
}

TEST(WindowsNames, HostPathIsTheWindowsPathInUtf8) {
    const struct {
        const char* winPath;
        const char* host; // nullptr: no host path
    } cases[] = {
        {"c:/data/./x/../A.TXT", "C:\\data\\A.TXT"},
        {"C:\\..\\..\\x", "C:\\x"},
        {"C:\\DATA\\", "C:\\DATA\\"},
        {"C:", "C:\\"},
        {"C:\\DATA\\Gr\xFC\xDF"
         "e\x80",
         "C:\\DATA\\Gr\xC3\xBC\xC3\x9F"
         "e\xE2\x82\xAC"},
        {"\\\\server\\share\\x\\..\\y", "\\\\server\\share\\y"},
        {"\\\\?\\C:\\long", "C:\\long"},
        {"C:\\DATA\\NUL", nullptr},
        {"\\\\.\\C:", nullptr},
    };
    for (const auto& c : cases) {
        const auto host = platform::HostPath(c.winPath);
        if (c.host) {
            ASSERT_TRUE(host) << c.winPath;
            EXPECT_EQ(*host, c.host) << c.winPath;
        } else {
            EXPECT_FALSE(host) << c.winPath;
        }
    }
}

TEST(WindowsFiles, LongPathsWork) {
    TempDir dir;
    // Well past MAX_PATH (260): every operation needs the "\\?\" form.
    std::string path = WinPath(dir);
    for (int level = 0; level < 6; ++level) {
        path += "\\" + std::string(60, static_cast<char>('a' + level));
        ASSERT_TRUE(platform::CreateDir(path)) << path.size();
    }
    ASSERT_GT(path.size(), 400u);
    const std::string file = path + "\\data.bin";
    platform::TByteFile out(file);
    out.Rewrite();
    out.BlockWrite("12345", 5);
    out.Close();
    EXPECT_TRUE(platform::FileExists(file));
    EXPECT_TRUE(platform::DirectoryExists(path));
    platform::TByteFile in(file);
    in.Reset();
    EXPECT_EQ(in.Size(), 5);
    in.Close();
    EXPECT_EQ(platform::FindFiles(path + "\\*.bin", AnyFile).size(), 1u);
    EXPECT_TRUE(platform::DeleteFile(file));
    EXPECT_FALSE(platform::FileExists(file));
}

TEST(WindowsFiles, Windows1252NamesAreExactOnDisk) {
    TempDir dir;
    // Umlauts, sharp s, the euro sign (0x80) and a typographic quote (0x93).
    const std::string name = "Gr\xFC\xDF"
                             "e \x80 \x93x\x94.txt";
    platform::TByteFile out(WinPath(dir, name));
    out.Rewrite();
    out.Close();
    // The name on disk, as Windows itself reads it.
    const fs::path expected =
        fs::path(dir.path()) / fs::path(L"Gr\u00FC\u00DFe \u20AC \u201Cx\u201D.txt");
    EXPECT_TRUE(fs::exists(expected));
    const auto found = platform::FindFiles(WinPath(dir, "*.txt"), AnyFile);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Name, name);
}

// A name with characters Windows-1252 has no byte for is listed, marked as
// not fitting, with its own spelling for messages.
TEST(WindowsFiles, NamesOutsideWindows1252AreListedAsNotFitting) {
    TempDir dir;
    { std::ofstream(fs::path(dir.path()) / fs::path(L"\u0141ukasz.txt")) << "x"; }
    const auto found = platform::FindFiles(WinPath(dir, "*.*"), AnyFile);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_FALSE(found[0].NameFits);
    EXPECT_EQ(found[0].Name, "?ukasz.txt");
    EXPECT_EQ(found[0].HostName, "\xC5\x81ukasz.txt");
}

// Identities and kinds by the volume serial number and file index: another
// spelling of a path ("..", other case, "/") is the same file.
TEST(WindowsFiles, IdentityAndKindOfWhatStandsUnderAPath) {
    TempDir dir;
    ASSERT_TRUE(platform::CreateDir(WinPath(dir, "sub")));
    {
        platform::TByteFile f(WinPath(dir, "sub\\a.txt"));
        f.Rewrite();
        f.Close();
    }
    const std::string file = WinPath(dir, "sub\\a.txt");
    const std::string other = WinPath(dir, "sub\\..\\SUB/A.TXT");
    ASSERT_TRUE(platform::FileIdentity(file));
    EXPECT_EQ(platform::FileIdentity(file), platform::FileIdentity(other));
    EXPECT_NE(platform::FileIdentity(file), platform::FileIdentity(WinPath(dir, "sub")));
    EXPECT_TRUE(platform::SameFile(file, other));
    EXPECT_FALSE(platform::FileIdentity(WinPath(dir, "none.txt")));
    EXPECT_FALSE(platform::SameFile(file, WinPath(dir, "none.txt")));

    EXPECT_EQ(platform::EntryKind(file), platform::TEntryKind::RegularFile);
    EXPECT_EQ(platform::EntryKind(WinPath(dir, "sub")), platform::TEntryKind::Directory);
    EXPECT_EQ(platform::EntryKind(WinPath(dir, "none.txt")), platform::TEntryKind::None);

    // A regular file opens as one; a folder does not.
    platform::TByteFile in(file);
    in.Reset(platform::OpenKind::RegularFile);
    in.Close();
    platform::THandleFile handle;
    EXPECT_TRUE(
        handle.Open(file, platform::THandleFile::AccessRead, platform::THandleFile::ShareRead));
    handle.Close();
    EXPECT_FALSE(handle.Open(WinPath(dir, "sub"), platform::THandleFile::AccessRead,
                             platform::THandleFile::ShareRead));
}

// A new file takes an old one's place in one step; a folder never gives way.
TEST(WindowsFiles, ReplaceFilePutsANewFileInPlace) {
    TempDir dir;
    const auto write = [&](const std::string& name, const std::string& text) {
        platform::TByteFile f(WinPath(dir, name));
        f.Rewrite();
        f.BlockWrite(text.data(), text.size());
        f.Close();
    };
    write("new.tmp", "new");
    write("out.exe", "old contents");
    EXPECT_TRUE(platform::ReplaceFile(WinPath(dir, "new.tmp"), WinPath(dir, "out.exe")));
    EXPECT_FALSE(platform::FileExists(WinPath(dir, "new.tmp")));
    EXPECT_EQ(testing::ReadHostFile(dir / "out.exe"), testing::Bytes("new"));
    write("second.tmp", "2");
    EXPECT_TRUE(platform::ReplaceFile(WinPath(dir, "second.tmp"), WinPath(dir, "fresh.exe")));
    EXPECT_EQ(testing::ReadHostFile(dir / "fresh.exe"), testing::Bytes("2"));

    ASSERT_TRUE(platform::CreateDir(WinPath(dir, "folder")));
    write("third.tmp", "3");
    EXPECT_FALSE(platform::ReplaceFile(WinPath(dir, "third.tmp"), WinPath(dir, "folder")));
    EXPECT_TRUE(platform::DirectoryExists(WinPath(dir, "folder")));
    EXPECT_EQ(testing::ReadHostFile(dir / "third.tmp"), testing::Bytes("3"));
}

int CodeOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const EInOutError& e) {
        return e.ErrorCode();
    }
    return 0;
}

TEST(WindowsFiles, ErrorsCarryTheSameCodesAsEverywhere) {
    TempDir dir;
    const std::string readOnly = WinPath(dir, "ro.txt");
    {
        platform::TByteFile f(readOnly);
        f.Rewrite();
        f.Close();
    }
    ASSERT_TRUE(platform::FileSetAttr(readOnly, platform::faReadOnly));
    ASSERT_TRUE(platform::CreateDir(WinPath(dir, "sub")));

    const struct {
        const char* name;
        std::function<void()> operation;
        int code;
    } cases[] = {
        {"missing file", [&] { platform::TByteFile(WinPath(dir, "none.txt")).Reset(); }, 2},
        {"missing folder", [&] { platform::TByteFile(WinPath(dir, "no\\x.txt")).Reset(); }, 3},
        {"read-only file replaced", [&] { platform::TByteFile(readOnly).Rewrite(); }, 5},
        {"existing name, exclusive",
         [&] { platform::TByteFile(readOnly).Rewrite(platform::CreateMode::Exclusive); }, 5},
        {"a folder opened as a file", [&] { platform::TByteFile(WinPath(dir, "sub")).Reset(); }, 5},
        {"a folder opened as a regular file",
         [&] { platform::TByteFile(WinPath(dir, "sub")).Reset(platform::OpenKind::RegularFile); },
         5},
        {"a device name", [&] { platform::TByteFile(WinPath(dir, "NUL")).Rewrite(); }, 3},
        {"closed twice",
         [&] {
             platform::TByteFile f(WinPath(dir, "twice.txt"));
             f.Rewrite();
             f.Close();
             f.Close();
         },
         103},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodeOf(c.operation), c.code) << c.name;
    EXPECT_EQ(platform::IoErrorMessage(5), "Dateizugriff verweigert");
    platform::FileSetAttr(readOnly, 0);
}

TEST(WindowsFiles, AttributesAndTimesAreKept) {
    TempDir dir;
    const std::string file = WinPath(dir, "a.txt");
    platform::TByteFile f(file);
    f.Rewrite();
    f.Close();
    const std::uint32_t attributes[] = {platform::faArchive,
                                        platform::faHidden | platform::faSysFile,
                                        platform::faReadOnly | platform::faArchive, 0u};
    for (const std::uint32_t attr : attributes) {
        ASSERT_TRUE(platform::FileSetAttr(file, attr));
        // Wine reports every file with the archive bit; Windows keeps it
        // exactly.
        const auto got = static_cast<std::uint32_t>(platform::FileGetAttr(file));
        EXPECT_EQ(got & ~platform::faArchive, attr & ~platform::faArchive) << attr;
    }
    EXPECT_EQ(platform::FileGetAttr(WinPath(dir)) & platform::faDirectory, platform::faDirectory);

    // 17.05.2024 10:20:30, local time, back as it was stored.
    const std::int32_t dos = (((2024 - 1980) << 9 | 5 << 5 | 17) << 16) | (10 << 11 | 20 << 5 | 15);
    SetFileDosTime(file, dos);
    EXPECT_EQ(GetFileDosTime(file), dos);
}

TEST(WindowsSystem, PrivateDirectoryIsNewAndOwn) {
    TempDir dir;
    const std::string path = WinPath(dir, "TELBX-abc123");
    ASSERT_TRUE(platform::CreatePrivateDir(path));
    EXPECT_TRUE(platform::DirectoryExists(path));
    EXPECT_FALSE(platform::CreatePrivateDir(path)); // never an existing one
    platform::TByteFile inside(path + "\\TELBX.001");
    inside.Rewrite();
    inside.Close();
    EXPECT_TRUE(platform::DeleteFile(path + "\\TELBX.001"));
    EXPECT_TRUE(platform::RemoveDir(path));
}

TEST(WindowsSystem, ProcessesRunAndReportTheirExitCode) {
    platform::TProcess process;
    ASSERT_TRUE(process.Start("cmd.exe /c exit 3", 0, 0));
    EXPECT_EQ(process.Wait(), 3u);
    platform::TProcess missing;
    EXPECT_FALSE(missing.Start("C:\\no such folder\\program.exe", 0, 0));
    EXPECT_FALSE(missing.Start("   ", 0, 0));
}

// Stands last in the chain of console handlers (the newest is asked first)
// and keeps the test program alive after the interrupt.
HANDLE interruptSeen = nullptr;
BOOL WINAPI SwallowInterrupt(DWORD) {
    ::SetEvent(interruptSeen);
    return TRUE;
}

TEST(WindowsSystem, InterruptRemovesTheTemporaryCopy) {
    TempDir dir;
    const std::string folder = WinPath(dir, "TELBX-int123");
    const std::string volume = folder + "\\TELBX.001";
    ASSERT_TRUE(platform::CreatePrivateDir(folder));
    // Open, as it is while the archive is copied and restored.
    platform::TByteFile file(volume);
    file.Rewrite(platform::CreateMode::Exclusive);
    file.BlockWrite("data", 4);

    interruptSeen = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(::SetConsoleCtrlHandler(SwallowInterrupt, TRUE));
    {
        platform::TRemoveOnInterrupt guard(volume, folder + "\\");
        if (!::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) {
            ::SetConsoleCtrlHandler(SwallowInterrupt, FALSE);
            GTEST_SKIP() << "no console to send Ctrl-Break to";
        }
        ASSERT_EQ(::WaitForSingleObject(interruptSeen, 10000), WAIT_OBJECT_0);
    }
    ::SetConsoleCtrlHandler(SwallowInterrupt, FALSE);
    ::CloseHandle(interruptSeen);
    // The file is gone for everyone at once; the folder goes when the
    // process ends and the file's last handle closes.
    EXPECT_FALSE(platform::FileExists(volume));
    file.Close();
}

TEST(WindowsSystem, TemporaryDirectoryComesFromTmp) {
    const std::string tmp = platform::GetEnvironmentVariable("TMP");
    ASSERT_GE(tmp.size(), 3u);
    EXPECT_EQ(tmp[1], ':');
    EXPECT_TRUE(platform::DirectoryExists(tmp));
    EXPECT_GE(platform::DiskFree(tmp[0]), 0);
    EXPECT_EQ(platform::GetDriveType(std::string(1, tmp[0]) + ":\\"), 3u); // fixed
}

} // namespace
} // namespace telbrix
