// The restore run on Windows (under wine in the test script): stored paths
// that Windows cannot create as they stand, a later volume named by its
// short name, the running program, a drive that does not exist and a file
// in use. Each such file is skipped and named, and the file after it is
// restored.
#include "platform/files.h"
#include "platform/paths.h"
#include "restore/archive_writer.h"
#include "restore/telbrix.h"
#include "test_support.h"

#include <windows.h>

#include <gtest/gtest.h>
#undef DeleteFile

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace telbrix {
namespace {

namespace fs = std::filesystem;

// A folder at the root of drive C: (short paths: stored paths hold at most
// 80 characters), removed with everything in it.
class RootFolder {
  public:
    RootFolder() {
        for (int i = 0; i < 100 && path_.empty(); ++i) {
            const std::string candidate = "C:\\TBX" +
                                          std::to_string(::GetCurrentProcessId() % 10000) + "-" +
                                          std::to_string(i);
            if (platform::CreateDir(candidate)) path_ = candidate;
        }
    }
    ~RootFolder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(Host(), ignored);
    }
    RootFolder(const RootFolder&) = delete;
    RootFolder& operator=(const RootFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
    fs::path Host(const std::string& name = "") const {
        return fs::path(*platform::HostPath(name.empty() ? path_ : *this / name));
    }

  private:
    std::string path_;
};

std::vector<std::uint8_t> ReadFile(const std::string& winPath) {
    return testing::ReadHostFile(*platform::HostPath(winPath));
}

// What a run reported as skipped: the stored paths, in order.
struct Skips {
    std::vector<std::string> paths;
    std::vector<std::string> reasons;
};

void Watch(TTelbrix& telbrix, Skips& skips) {
    telbrix.OnUnsafePath = [&](platform::TComponent*, const std::string& stored) {
        skips.paths.push_back(stored);
        skips.reasons.push_back(TTelbrix::UnsafePathText);
    };
    telbrix.OnOwnVolume = [&](platform::TComponent*, const std::string& stored) {
        skips.paths.push_back(stored);
        skips.reasons.push_back(TTelbrix::OwnVolumeText);
    };
    telbrix.OnCannotWrite = [&](platform::TComponent*, const std::string& stored,
                                const std::string& reason) {
        skips.paths.push_back(stored);
        skips.reasons.push_back(reason);
    };
}

// A set of one volume: the file under test, then AFTER.TXT.
void WriteSet(const RootFolder& root, const std::string& stored, const std::string& after) {
    TRecordBuilder records;
    records.Header(10);
    records.LongFile(stored, 0x20, 0).Block(testing::Bytes("stored")).EndOfFile();
    records.LongFile(after, 0x20, 0).Block(testing::Bytes("after")).EndOfFile();
    records.EndOfSet();
    records.WriteTo(root / "arch\\TELBX.001");
}

TEST(WindowsRestore, PathsWindowsCannotCreateAreSkippedAndTheRunGoesOn) {
    RootFolder root;
    ASSERT_FALSE(root.Path().empty());
    ASSERT_TRUE(platform::CreateDir(root / "arch"));
    const std::string drive = root.Path().substr(0, 2);
    struct Case {
        const char* name;
        std::string stored;
        std::string target;   // RestoreTo (a target typed on a command line)
        std::string restored; // where it lands, "" = skipped
    };
    // A target of two levels with a drive ("Q:\\T\\"), below which a stored
    // remainder names a drive again, and a target without one (a host
    // folder, relative to the current folder).
    const std::string t = root.Path() + "\\";
    const std::vector<Case> cases = {
        {"NT prefix",
         "\\?"
         "?\\" +
             drive + "\\x",
         t, ""},
        {"drive inside", drive + "\\a\\" + drive + "\\b", t, ""},
        {"long-path prefix", "\\\\?\\" + drive + "\\e", "out", ""},
        {"device prefix", "\\\\.\\" + drive + "\\e", "out", ""},
        {"doubled separators", drive + "\\x\\\\\\\\e", "out", root / "out\\x\\e"},
        {"COM0", drive + "\\S\\COM0", t, ""},
        {"LPT0 with an extension", drive + "\\S\\lpt0.txt", t, ""},
        {"COM superscript two", drive + "\\S\\COM\xB2", t, ""},
    };
    const std::string before = platform::GetCurrentDir();
    ASSERT_TRUE(platform::SetCurrentDir(root.Path()));
    for (const Case& c : cases) {
        WriteSet(root, c.stored, drive + "\\S\\AFTER.TXT");
        TTelbrix telbrix(nullptr);
        telbrix.BackupOn = root / "arch";
        telbrix.RedirectRestore = true;
        telbrix.KeepBelowTarget = true;
        telbrix.RestoreTo = c.target;
        telbrix.Overwrite = true;
        Skips skips;
        Watch(telbrix, skips);
        EXPECT_EQ(telbrix.Restore(), rrDone) << c.name;
        const std::string after = c.target == t ? root / "AFTER.TXT" : root / "out\\S\\AFTER.TXT";
        EXPECT_EQ(ReadFile(after), testing::Bytes("after")) << c.name;
        if (c.restored.empty()) {
            ASSERT_EQ(skips.paths.size(), 1u) << c.name;
            EXPECT_EQ(skips.paths[0], c.stored) << c.name;
        } else {
            EXPECT_TRUE(skips.paths.empty()) << c.name << ": " << skips.reasons[0];
            EXPECT_EQ(ReadFile(c.restored), testing::Bytes("stored")) << c.name;
        }
        std::error_code ignored;
        fs::remove(root.Host("AFTER.TXT"), ignored);
        fs::remove_all(root.Host("out"), ignored);
    }
    ASSERT_TRUE(platform::SetCurrentDir(before));
}

TEST(WindowsRestore, ALaterVolumeNamedByItsShortNameIsNeverWritten) {
    RootFolder root;
    ASSERT_FALSE(root.Path().empty());
    const std::string base = root / "LongArchiveName";
    TRecordBuilder second;
    second.LongFile(root / "AFTER.TXT", 0x20, 0).Block(testing::Bytes("after"));
    second.EndOfFile().EndOfSet();
    second.WriteTo(base + ".002");
    // The short name Windows gives the second volume.
    const std::wstring wide = std::wstring(base.begin(), base.end()) + L".002";
    wchar_t shortName[MAX_PATH] = {};
    const DWORD n = ::GetShortPathNameW(wide.c_str(), shortName, MAX_PATH);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, static_cast<DWORD>(MAX_PATH));
    const std::string shortPath(shortName, shortName + n);
    if (::_wcsicmp(shortName, wide.c_str()) == 0) GTEST_SKIP() << "no short names here";

    TRecordBuilder first;
    first.Header(10);
    first.LongFile(shortPath, 0x20, 0).Block(testing::Bytes("overwrites the volume"));
    first.EndOfFile();
    first.WriteTo(base + ".001");
    TTelbrix telbrix(nullptr);
    telbrix.BackupOn = root.Path();
    telbrix.ArchiveBaseName = "LongArchiveName";
    telbrix.Overwrite = true;
    Skips skips;
    Watch(telbrix, skips);
    EXPECT_EQ(telbrix.Restore(), rrDone);
    ASSERT_EQ(skips.paths.size(), 1u);
    EXPECT_EQ(skips.paths[0], shortPath);
    EXPECT_EQ(skips.reasons[0], TTelbrix::OwnVolumeText);
    EXPECT_EQ(ReadFile(base + ".002"), second.Bytes());
    EXPECT_EQ(ReadFile(root / "AFTER.TXT"), testing::Bytes("after"));
}

TEST(WindowsRestore, DriveThatDoesNotExistAndAFileInUse) {
    RootFolder root;
    ASSERT_FALSE(root.Path().empty());
    ASSERT_TRUE(platform::CreateDir(root / "arch"));
    char missing = 0;
    for (char letter = 'P'; letter <= 'Y' && missing == 0; ++letter) {
        const wchar_t drive[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
        if (::GetDriveTypeW(drive) == DRIVE_NO_ROOT_DIR) missing = letter;
    }
    ASSERT_NE(missing, 0);
    WriteSet(root, std::string(1, missing) + ":\\ADDUSER\\NEWS.GZ", root / "AFTER.TXT");
    {
        TTelbrix telbrix(nullptr);
        telbrix.BackupOn = root / "arch";
        Skips skips;
        Watch(telbrix, skips);
        EXPECT_EQ(telbrix.Restore(), rrDone);
        ASSERT_EQ(skips.reasons.size(), 1u);
        EXPECT_EQ(skips.reasons[0], std::string("drive ") + missing + ": does not exist");
        EXPECT_EQ(ReadFile(root / "AFTER.TXT"), testing::Bytes("after"));
    }

    // A file that another program keeps open without letting it be
    // replaced: reported, and kept whole.
    WriteSet(root, root / "BUSY.TXT", root / "AFTER.TXT");
    testing::WriteHostFile(root.Host("BUSY.TXT").string(), "busy");
    const std::wstring busy = root.Host("BUSY.TXT").wstring();
    const HANDLE open = ::CreateFileW(busy.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    TTelbrix telbrix(nullptr);
    telbrix.BackupOn = root / "arch";
    telbrix.Overwrite = true;
    Skips skips;
    Watch(telbrix, skips);
    EXPECT_EQ(telbrix.Restore(), rrDone);
    ::CloseHandle(open);
    ASSERT_EQ(skips.reasons.size(), 1u);
    EXPECT_NE(skips.reasons[0].find("in use"), std::string::npos) << skips.reasons[0];
    EXPECT_EQ(ReadFile(root / "BUSY.TXT"), testing::Bytes("busy"));
    // Nothing but the kept file, the restored one and the archive's folder.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root.Host()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"AFTER.TXT", "BUSY.TXT", "arch"}));
}

} // namespace
} // namespace telbrix
