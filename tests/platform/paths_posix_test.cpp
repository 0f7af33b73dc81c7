// Windows-form paths through the drive table, and the code page conversion.
#include "drive_table.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace telbrix::platform {
namespace {

using telbrix::testing::ScopedEnv;

struct HostCase {
    const char* drives; // TELBRIX_DRIVES, nullptr = unset
    const char* win;
    const char* host; // nullptr = no host path
};

TEST(HostPath, MapsThroughTheDriveTable) {
    ScopedEnv tmp("TMP", "/var/tmpdir");
    const HostCase cases[] = {
        // No table: C: and Z: are the host root, T: the temporary directory.
        {nullptr, "C:\\DATA\\A.TXT", "/DATA/A.TXT"},
        {nullptr, "c:/data/a.txt", "/data/a.txt"},
        {nullptr, "Z:\\home\\me", "/home/me"},
        {nullptr, "T:\\TELBX.001", "/var/tmpdir/TELBX.001"},
        {nullptr, "T:\\", "/var/tmpdir"},
        {nullptr, "D:\\x", nullptr},
        // A table: only its drives, plus Z: and T:.
        {"C=/srv/c;d=/mnt/d/", "C:\\DATA\\A.TXT", "/srv/c/DATA/A.TXT"},
        {"C=/srv/c;d=/mnt/d/", "D:\\x\\y", "/mnt/d/x/y"},
        {"C=/srv/c;d=/mnt/d/", "C:\\", "/srv/c"},
        {"C=/srv/c;d=/mnt/d/", "C:", "/srv/c"},
        {"C=/srv/c;d=/mnt/d/", "C:rel\\x", "/srv/c/rel/x"},
        {"C=/srv/c;d=/mnt/d/", "C:\\dir\\", "/srv/c/dir/"},
        {"C=/srv/c;d=/mnt/d/", "Z:\\etc", "/etc"},
        {"C=/srv/c;d=/mnt/d/", "E:\\x", nullptr},
        {"D=/mnt/d", "C:\\x", nullptr},
        {"Z=/srv/z", "Z:\\a", "/srv/z/a"},
        // Malformed entries are ignored; the table still counts as present.
        {"C;Q=relative;XY=/x;=/y;D=/mnt/d", "D:\\a", "/mnt/d/a"},
        {"C;Q=relative;XY=/x;=/y;D=/mnt/d", "Q:\\a", nullptr},
        {"C;Q=relative;XY=/x;=/y;D=/mnt/d", "C:\\a", nullptr},
        // ".." never climbs above the drive root; "." and doubled separators vanish.
        {"C=/srv/c", "C:\\a\\..\\..\\..\\etc\\passwd", "/srv/c/etc/passwd"},
        {"C=/srv/c", "C:\\..", "/srv/c"},
        {"C=/srv/c", "C:\\a\\.\\b\\\\c\\..\\d", "/srv/c/a/b/d"},
        {"C=/srv/c", "C:..\\x", "/srv/c/x"},
        // A table that maps T: moves the temporary drive to Y:.
        {"T=/srv/t", "T:\\a", "/srv/t/a"},
        {"T=/srv/t", "Y:\\a", "/var/tmpdir/a"},
        {"T=/srv/t;Y=/srv/y", "X:\\a", "/var/tmpdir/a"},
        // No drive: a host path as typed, relative stays relative.
        {"C=/srv/c", "/home/me/out", "/home/me/out"},
        {"C=/srv/c", "sub\\a.txt", "sub/a.txt"},
        {"C=/srv/c", "..\\up", "../up"},
        {"C=/srv/c", "", ""},
        // Windows-1252 names become UTF-8.
        {"C=/srv/c", "C:\\M\xFCller\\\x80.txt", "/srv/c/M\xC3\xBCller/\xE2\x82\xAC.txt"},
    };
    for (const auto& c : cases) {
        ScopedEnv drives("TELBRIX_DRIVES", c.drives ? c.drives : "", c.drives == nullptr);
        auto host = HostPath(c.win);
        SCOPED_TRACE(std::string(c.drives ? c.drives : "(no table)") + " " + c.win);
        if (c.host) {
            ASSERT_TRUE(host.has_value());
            EXPECT_EQ(*host, c.host);
        } else {
            EXPECT_FALSE(host.has_value()) << *host;
        }
    }
}

TEST(HostPath, TemporaryDirectoryFallsBackToTmpdirThenTmp) {
    ScopedEnv drives("TELBRIX_DRIVES", "", true);
    {
        ScopedEnv tmp("TMP", "", true);
        ScopedEnv tmpdir("TMPDIR", "/scratch");
        EXPECT_EQ(HostPath("T:\\a").value_or("-"), "/scratch/a");
    }
    {
        ScopedEnv tmp("TMP", "", true);
        ScopedEnv tmpdir("TMPDIR", "", true);
        EXPECT_EQ(HostPath("T:\\a").value_or("-"), "/tmp/a");
    }
}

TEST(TempDriveLetter, IsTUnlessTheTableTakesIt) {
    const std::pair<const char*, char> cases[] = {
        {"", 'T'}, {"C=/c", 'T'}, {"t=/t", 'Y'}, {"T=/t;Y=/y;X=/x", 'W'}};
    for (const auto& [table, letter] : cases) {
        ScopedEnv drives("TELBRIX_DRIVES", table);
        EXPECT_EQ(posix::TempDriveLetter(), letter) << table;
    }
}

TEST(DrivePath, GivesTheLongestMappedRoot) {
    ScopedEnv tmp("TMP", "/var/tmpdir");
    struct Case {
        const char* drives;
        const char* host;
        const char* win;
    };
    const Case cases[] = {
        {"C=/srv/c;D=/srv/c/d", "/srv/c/d/x.txt", "D:\\x.txt"},
        {"C=/srv/c;D=/srv/c/d", "/srv/c/dd/x.txt", "C:\\dd\\x.txt"},
        {"C=/srv/c;D=/srv/c/d", "/srv/c", "C:\\"},
        {"C=/srv/c;D=/srv/c/d", "/home/me", "Z:\\home\\me"},
        {"C=/srv/c;D=/srv/c/d", "/var/tmpdir/TELBX.001", "T:\\TELBX.001"},
        {"C=/srv/c;D=/srv/c/d", "/", "Z:\\"},
        {"C=/srv/c;D=/srv/c/d", "rel/a.txt", "rel\\a.txt"},
        {"C=/srv/c", "/srv/c/M\xC3\xBCller//a", "C:\\M\xFCller\\a"},
        {"C=/srv/c", "/srv/c/\xE4\xB8\xAD", "C:\\?"},
        {"", "/home/me", "C:\\home\\me"},       // C: and Z: are both "/": C: wins
        {"Z=/srv/z", "/home/me", "\\home\\me"}, // nothing covers it: no drive
    };
    for (const auto& c : cases) {
        ScopedEnv drives("TELBRIX_DRIVES", c.drives);
        EXPECT_EQ(DrivePath(c.host), c.win) << c.drives << " " << c.host;
    }
}

TEST(DrivePath, RoundTripsThroughHostPath) {
    ScopedEnv drives("TELBRIX_DRIVES", "C=/srv/c;D=/mnt/d");
    for (const char* host : {"/srv/c/a/b.txt", "/mnt/d", "/opt/x/\xC3\xA9t\xC3\xA9"}) {
        EXPECT_EQ(HostPath(DrivePath(host)).value_or("-"), host);
    }
}

// What a user types on the command line: drive paths as typed, host paths
// (absolute, or relative to the current directory) in their drive form.
TEST(TypedPathToWindows, GivesEveryTypedPathItsDriveForm) {
    telbrix::testing::TempDir dir;
    ScopedEnv drives("TELBRIX_DRIVES", "C=" + dir.path());
    const std::string previous = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDir("C:\\"));
    const std::pair<std::string, std::string> cases[] = {
        {"D:\\x\\y.001", "D:\\x\\y.001"},
        {"d:/x", "d:/x"},
        {dir.path() + "/a/b", "C:\\a\\b"},
        {"/elsewhere/x", "Z:\\elsewhere\\x"},
        {"a/../b/", "C:\\b"},
        {".", "C:\\"},
        {"M\xC3\xBCller.txt", "C:\\M\xFCller.txt"},
    };
    for (const auto& [typed, win] : cases)
        EXPECT_EQ(TypedPathToWindows(typed), win) << typed;
    SetCurrentDir(previous);
}

TEST(Cp1252, ConvertsEveryByteAndBack) {
    std::string all;
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    const std::string utf8 = Cp1252ToUtf8(all);
    EXPECT_EQ(Utf8ToCp1252(utf8), all);
    EXPECT_EQ(Cp1252ToUtf8("\x80\x8A\x9F\xE4"), "\xE2\x82\xAC\xC5\xA0\xC5\xB8\xC3\xA4");
}

TEST(Cp1252, TerminalTextHasNoControlCharacters) {
    // Escape sequences, line breaks and the codes without a character.
    EXPECT_EQ(TerminalText("A\x1B]0;x\x07\r\nB\x7F\x81\x9D\xE4\x80"),
              "A?]0;x???B???\xC3\xA4\xE2\x82\xAC");
}

TEST(Cp1252, UnmappableAndBrokenUtf8BecomeQuestionMarks) {
    const std::pair<const char*, const char*> cases[] = {
        {"\xE4\xB8\xAD", "?"},     // CJK character
        {"\xF0\x9F\x98\x80", "?"}, // emoji
        {"a\xFF"
         "b",
         "a?b"},                  // stray byte
        {"\xC3", "?"},            // cut sequence
        {"\xC0\xAF", "??"},       // overlong form
        {"\xE2\x82\xAC", "\x80"}, // euro sign
    };
    for (const auto& [utf8, cp] : cases)
        EXPECT_EQ(Utf8ToCp1252(utf8), cp) << utf8;
}

TEST(Cp1252, SameTextIgnoresTheCaseOfAsciiAndAccentedLetters) {
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {"TELBX", "telbx", true},
        {"\xE4\xF6\xFC", "\xC4\xD6\xDC", true},         // a, o, u umlaut
        {"\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F", true}, // s/z caron, oe, y diaeresis
        {"\xF7", "\xD7", false},                        // division and multiplication sign
        {"\xDF", "\xFF", false},                        // sharp s has no capital here
        {"abc", "abcd", false},
        {"a.001", "A.002", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SameTextCp1252(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(SameTextCp1252(c.b, c.a), c.same) << c.b << " / " << c.a;
    }
}

TEST(TerminalHostText, KeepsValidNamesAndHidesWhatATerminalWouldObey) {
    const std::pair<const char*, const char*> cases[] = {
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA.txt",
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA.txt"},                                        // kept as it is
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"}, // outside Windows-1252, kept
        {"a\x1B[31mb\x7F", "a?[31mb?"},                           // ESC, DEL
        {"\xC2\x9B"
         "2J",
         "??2J"},                // C1 introducer
        {"\xED\xA0\x80", "???"}, // surrogate
        {"x\xFFy\xC3", "x?y?"},  // no UTF-8
    };
    for (const auto& [host, shown] : cases)
        EXPECT_EQ(TerminalHostText(host), shown) << host;
}

TEST(ExtractParts, SplitAtLastSeparatorOrColon) {
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
    };
    const Case cases[] = {{"C:\\DATA\\A.TXT", "C:\\DATA\\", "A.TXT"},
                          {"C:A.TXT", "C:", "A.TXT"},
                          {"/home/me/a", "/home/me/", "a"},
                          {"a.txt", "", "a.txt"},
                          {"C:\\dir\\", "C:\\dir\\", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.dir);
        EXPECT_EQ(ExtractFileName(c.path), c.name);
    }
}

} // namespace
} // namespace telbrix::platform
