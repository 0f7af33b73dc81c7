// The shared command-line layer: the key options, the Windows-1252 check
// and the usage-error report.
#include "common/command_line.h"
#include "common/exit_status.h"
#include "platform/paths.h"
#include "platform/text_stream.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace telbrix {
namespace {

// Neither option given means no key, not an error. A key typed on the command line is converted
// from UTF-8, so the two bytes C3 BC become the single byte FC; a key file gives its first line
// without the line break.
TEST(CommandLineLayer, KeyOptions) {
    testing::TempDir dir;
    testing::WriteHostFile(dir / "key", "geheimnis-1\r\nsecond line\n");
    testing::WriteHostFile(dir / "empty", "\n");
    EXPECT_FALSE(ReadKeyOption(std::nullopt, std::nullopt));
    EXPECT_EQ(ReadKeyOption(std::string("Schl\xC3\xBCssel-1"), std::nullopt),
              "Schl\xFCssel-1"); // Windows-1252
    EXPECT_EQ(ReadKeyOption(std::nullopt, dir / "key"), "geheimnis-1");
    // Here error is a fragment that the message must contain. In the third row the euro sign (E2
    // 82 AC) has a place in Windows-1252; the last character (E6 97 A5) has none and gets the key
    // refused.
    const struct {
        std::optional<std::string> key, file;
        const char* error;
    } wrong[] = {
        {"a-key-1", dir / "key", "--key and --key-file cannot be combined"},
        {"", std::nullopt, "--key needs a key"},
        {"\xE2\x82\xAC-ok-but-\xE6\x97\xA5", std::nullopt, "--key: holds characters"},
        {std::nullopt, dir / "empty", "is empty"},
        {std::nullopt, dir / "missing", "missing"},
    };
    for (const auto& w : wrong) {
        try {
            ReadKeyOption(w.key, w.file);
            // Records the failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << w.error;
        } catch (const TUsageError& e) {
            EXPECT_NE(std::string(e.what()).find(w.error), std::string::npos) << e.what();
        }
    }
}

TEST(CommandLineLayer, Windows1252AndUsageReport) {
    EXPECT_TRUE(platform::FitsWindows1252("Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC"));
    EXPECT_FALSE(platform::FitsWindows1252("\xE6\x97\xA5"));
    EXPECT_THROW(Windows1252Option("--title", "\xE6\x97\xA5"), TUsageError);
    platform::StringOut err;
    EXPECT_EQ(ReportUsageError(err, "setup.exe", "unknown option --x"), ExitUsage);
    EXPECT_EQ(err.str(), "setup.exe: unknown option --x\n"
                         "Try 'setup.exe --help' for more information.\n");
}

} // namespace
} // namespace telbrix
