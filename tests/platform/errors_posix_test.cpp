// The I/O error codes: their texts and the one mapping from errno.
#include "../../platform/posix/posix_io.h"
#include "platform/errors.h"
#include "test_support.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace telbrix::platform {
namespace {

TEST(IoErrorMessage, GermanTextsInWindows1252) {
    const std::pair<int, const char*> cases[] = {
        {2, "Datei nicht gefunden"},
        {3, "Ung\xFCltiger Dateiname"},
        {4, "Zu viele Dateien ge\xF6"
            "ffnet"},
        {5, "Dateizugriff verweigert"},
        {100, "Lesen nach Dateiende (EOF)"},
        {101, "Kapazit\xE4t der Diskette/Festplatte ersch\xF6pft"},
        {32, "I/O-Fehler 32"},
        {103, "I/O-Fehler 103"},
        {1005, "I/O-Fehler 1005"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(IoErrorMessage(code), text) << code;
}

TEST(EInOutError, CarriesCodeAndFileName) {
    EInOutError e(2, "C:\\X.TXT");
    EXPECT_EQ(e.ErrorCode(), 2);
    EXPECT_STREQ(e.what(), "Datei nicht gefunden");
    EXPECT_EQ(e.Describe(), "Datei nicht gefunden: C:\\X.TXT");
    EXPECT_EQ(EInOutError(5, "").Describe(), "Dateizugriff verweigert");
    // A host path below which the run appended Windows separators is shown
    // with "/" throughout; the file name keeps the path itself.
    const EInOutError host(5, "/tmp/out\\hx\\A.TXT");
    EXPECT_EQ(host.Describe(), "Dateizugriff verweigert: /tmp/out/hx/A.TXT");
    EXPECT_EQ(host.FileName(), "/tmp/out\\hx\\A.TXT");
}

TEST(IoCodeFromErrno, MapsToTheWindowsCodes) {
    const std::pair<int, int> cases[] = {
        {ENOENT, 2},   {ENOTDIR, 3},      {ENAMETOOLONG, 3}, {EMFILE, 4},       {ENFILE, 4},
        {EACCES, 5},   {EPERM, 5},        {EROFS, 5},        {EISDIR, 5},       {ELOOP, 5},
        {EEXIST, 5},   {EBUSY, 32},       {ETXTBSY, 32},     {EWOULDBLOCK, 32}, {ENOSPC, 101},
        {EDQUOT, 101}, {EIO, 1000 + EIO}, // not 5: EIO's number must not read as "access denied"
    };
    for (const auto& [err, code] : cases)
        EXPECT_EQ(posix::IoCodeFromErrno(err), code) << err;
}

TEST(IoCodeFromErrno, MissingParentDirectoryIsPathNotFound) {
    telbrix::testing::TempDir dir;
    EXPECT_EQ(posix::IoCodeFromErrno(ENOENT, dir / "missing.txt"), 2);
    EXPECT_EQ(posix::IoCodeFromErrno(ENOENT, dir / "nodir/missing.txt"), 3);
}

} // namespace
} // namespace telbrix::platform
