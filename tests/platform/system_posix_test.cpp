// System services: DOS times, the local offset, date formatting, the command
// line splitter, processes and the environment.
#include "platform/system.h"
#include "test_support.h"

#include <cmath>
#include <ctime>
#include <gtest/gtest.h>

namespace telbrix::platform {
namespace {

using telbrix::testing::ScopedEnv;
using telbrix::testing::TempDir;
using telbrix::testing::WriteHostFile;

// Packs the year since 1980 into the top seven bits, the month into four and the day into five:
// 1998-01-02 is 18 << 9 | 1 << 5 | 2 = 0x2422. Nothing is range-checked, so the rejection test can
// build month 13 or April 31 with it.
constexpr std::uint16_t DosDate(int y, int m, int d) {
    return static_cast<std::uint16_t>(((y - 1980) << 9) | (m << 5) | d);
}
// Five bits of hour, six of minute and five of two-second units, so an odd second is lost:
// 10:30:01 packs to the same 0x53C0 as 10:30:00.
constexpr std::uint16_t DosTime(int h, int n, int s) {
    return static_cast<std::uint16_t>((h << 11) | (n << 5) | (s / 2));
}

TEST(DosDateTime, ConvertsToFileTimeAndBack) {
    struct Case {
        std::uint16_t date, time;
        std::uint64_t fileTime; // from Python: (datetime(...) - datetime(1601, 1, 1)) in 100 ns
    };
    const Case cases[] = {
        {DosDate(1980, 1, 1), DosTime(0, 0, 0), 119600064000000000ULL},
        {DosDate(1998, 1, 2), DosTime(10, 30, 0), 125282106000000000ULL},
        {DosDate(2000, 2, 29), DosTime(23, 59, 58), 125963423980000000ULL},
        {DosDate(2107, 12, 31), DosTime(23, 59, 58), 159992927980000000ULL},
    };
    for (const auto& c : cases) {
        std::uint64_t ft = 0;
        ASSERT_TRUE(DosDateTimeToFileTime(c.date, c.time, ft));
        EXPECT_EQ(ft, c.fileTime);
        std::uint16_t date = 0, time = 0;
        ASSERT_TRUE(FileTimeToDosDateTime(ft, date, time));
        EXPECT_EQ(date, c.date);
        EXPECT_EQ(time, c.time);
    }
    // Odd seconds and fractions go down to the even second.
    std::uint16_t date, time;
    // One tick of 100 ns short of two seconds past 10:30:00, the largest excess that must still
    // round down to it.
    ASSERT_TRUE(FileTimeToDosDateTime(125282106000000000ULL + 19999999, date, time));
    EXPECT_EQ(time, DosTime(10, 30, 0));
}

// Each bad value still fits its bit field, so the refusal has to come from a calendar check. The
// raw time 30 sets only the two-second units, which makes 60 seconds.
TEST(DosDateTime, RejectsInvalidFields) {
    struct Case {
        std::uint16_t date, time;
        const char* what;
    };
    const Case cases[] = {
        {DosDate(1998, 0, 1), 0, "month 0"},
        {DosDate(1998, 13, 1), 0, "month 13"},
        {DosDate(1998, 1, 0), 0, "day 0"},
        {DosDate(1998, 4, 31), 0, "April 31"},
        {DosDate(1999, 2, 29), 0, "February 29 of a common year"},
        {DosDate(1998, 1, 1), DosTime(24, 0, 0), "hour 24"},
        {DosDate(1998, 1, 1), DosTime(0, 60, 0), "minute 60"},
        {DosDate(1998, 1, 1), static_cast<std::uint16_t>(30), "seconds 60"},
    };
    for (const auto& c : cases) {
        std::uint64_t ft = 7;
        EXPECT_FALSE(DosDateTimeToFileTime(c.date, c.time, ft)) << c.what;
    }
    std::uint16_t date, time;
    // One tick before 1980-01-01 00:00, where the year field would have to go below zero.
    EXPECT_FALSE(FileTimeToDosDateTime(119600064000000000ULL - 1, date, time)); // 1979
    // Two seconds after the last DOS time, 2107-12-31 23:59:58. Seven bits of year end at 1980 +
    // 127 = 2107.
    EXPECT_FALSE(FileTimeToDosDateTime(159992928000000000ULL, date, time));     // 2108
}

TEST(LocalFileTime, UsesTheOffsetInForceNow) {
    std::time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // tm_gmtoff counts seconds east of UTC; ten million ticks of 100 ns make a second.
    const std::int64_t offset = local.tm_gmtoff * 10000000LL;
    // Both a winter and a summer date shift by today's offset.
    for (std::uint64_t t : {125282106000000000ULL, 125400000000000000ULL}) {
        std::uint64_t utc = 0, back = 0;
        ASSERT_TRUE(LocalFileTimeToFileTime(t, utc));
        // West of UTC the unsigned difference wraps around, and the cast to a signed type turns it
        // back into the negative offset.
        EXPECT_EQ(static_cast<std::int64_t>(t - utc), offset);
        ASSERT_TRUE(FileTimeToLocalFileTime(utc, back));
        EXPECT_EQ(back, t);
    }
}

TEST(LocalFileTime, FollowsTheTimeZone) {
    std::uint64_t utc = 0;
    {
        ScopedEnv tz("TZ", "UTC-2"); // POSIX sign: two hours east of UTC
        tzset();
        ASSERT_TRUE(LocalFileTimeToFileTime(125282106000000000ULL, utc));
    }
    // Has to follow the closing brace: only there has the TZ setting of the block ended, and the C
    // library would otherwise keep the two-hour zone for later tests.
    tzset();
    EXPECT_EQ(125282106000000000ULL - utc, 2ULL * 3600 * 10000000);
}

// A value counts days from 30.12.1899 and its fraction is the time of day: 35797.4375 is
// 02.01.1998 plus 0.4375 * 24 = 10.5 hours. In the formats "mm" is the month and "nn" the minutes.
// 0.999999999 of a day is 86399.9999 seconds, which rounds to 86400 and shows as 0:00:00.
TEST(FormatDateTime, ShortDateLongTimeAndHours) {
    struct Case {
        const char* format;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {"c", 35797.0, "02.01.1998"}, // midnight: no time
        {"c", 35797.4375, "02.01.1998 10:30:00"},
        {"c", 35797.0 + 1.0 / 86400, "02.01.1998 00:00:01"},
        {"c", 0.0, "30.12.1899"},
        {"h:nn:ss", 0.0, "0:00:00"},
        {"h:nn:ss", 1.0 / 24 + 2.0 / 1440 + 3.0 / 86400, "1:02:03"},
        {"h:nn:ss", 13.5 / 24, "13:30:00"},
        {"h:nn:ss", 2.75, "18:00:00"},       // the time of day only
        {"h:nn:ss", 0.999999999, "0:00:00"}, // rounds to the next day
        {"dd.mm.yyyy hh:nn", 36585.25, "29.02.2000 06:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.format, c.value), c.text) << c.format;
}

TEST(Now, IsTodaysLocalDateTime) {
    std::time_t t = std::time(nullptr);
    struct tm local {};
    localtime_r(&t, &local);
    const double now = Now();
    char expected[16];
    std::strftime(expected, sizeof expected, "%d.%m.%Y", &local);
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy", now), expected);
    const double seconds = (now - std::floor(now)) * 86400;
    const int localSeconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    // The clock is read once for the expected value and again inside Now(), so the two may differ
    // slightly; hence the tolerance of two seconds.
    EXPECT_NEAR(seconds, localSeconds, 2.0);
}

TEST(Format, ReplacesTheFirstPercentS) {
    EXPECT_EQ(Format("File %s exists", "A.TXT"), "File A.TXT exists");
    EXPECT_EQ(Format("%s and %s", "x"), "x and %s");
    EXPECT_EQ(Format("100%% of %s", "y"), "100% of y");
    EXPECT_EQ(Format("no argument", "z"), "no argument");
    // The inserted argument is not scanned again, so a "%s" inside a file name stays as it is.
    EXPECT_EQ(Format("%s", "%s"), "%s");
    EXPECT_EQ(IntToStr(-42), "-42");
    EXPECT_EQ(IntToStr(9001), "9001");
}

// The first word, the program, follows simpler rules than the arguments: a backslash before its
// closing quote is literal. In an argument, backslashes before a quote are halved and an odd one
// escapes the quote, so three of them and a quote give one backslash and a literal quote. A blank
// line gives an empty list, without even a program name.
TEST(SplitCommandLine, FollowsTheWindowsRules) {
    using V = std::vector<std::string>;
    const std::pair<const char*, V> cases[] = {
        {"", V{}},
        {"   ", V{}},
        {"setup.exe", V{"setup.exe"}},
        {"  prog  a\tb  ", V{"prog", "a", "b"}},
        {"\"C:\\Program Files\\x.exe\" /s", V{"C:\\Program Files\\x.exe", "/s"}},
        {"C:\\dir\\x.exe \"a b\" c", V{"C:\\dir\\x.exe", "a b", "c"}},
        {"p a\\\\b", V{"p", "a\\\\b"}},       // backslashes alone are literal
        {"p a\\\"b", V{"p", "a\"b"}},         // \" is a quote
        {"p a\\\\\"b c\"", V{"p", "a\\b c"}}, // \\" is a backslash, then quoting
        {"p a\\\\\\\"b", V{"p", "a\\\"b"}},   // \\\" is a backslash and a quote
        {"p \"a\"\"b\"", V{"p", "a\"b"}},     // "" inside quotes is a quote
        {"p \"\"", V{"p", ""}},               // an empty argument
        {"p x\"y z\"w", V{"p", "xy zw"}},
        {"\"C:\\dir\\\" a", V{"C:\\dir\\", "a"}}, // the program keeps its backslash
        {"p \"unterminated arg", V{"p", "unterminated arg"}},
    };
    for (const auto& [line, args] : cases)
        EXPECT_EQ(SplitCommandLine(line), args) << line;
}

TEST(TProcess, ReportsExitCodeAndFailureToStart) {
    // With the drive table unset, Z: is the host root, so Z:\bin\sh runs /bin/sh, while Q: has no
    // host path and cannot start.
    ScopedEnv drives("TELBRIX_DRIVES", "", true);
    struct Case {
        const char* commandLine;
        std::uint32_t exitCode;
    };
    // A process ended by a signal reports 128 plus the signal number; the shell kills itself with
    // signal 9 through $$, which gives 137.
    const Case cases[] = {
        {"true", 0},
        {"false", 1},
        {"sh -c \"exit 7\"", 7},
        {"/bin/sh -c \"kill -9 $$\"", 128 + 9},
        {"Z:\\bin\\sh -c \"exit 3\"", 3},
    };
    for (const auto& c : cases) {
        TProcess p;
        ASSERT_TRUE(p.Start(c.commandLine, 5, 0x30)) << c.commandLine;
        EXPECT_EQ(p.Wait(), c.exitCode) << c.commandLine;
    }
    // Start itself must report these failures; they may not surface later as an exit code from
    // Wait.
    for (const char* bad : {"", "no-such-program-telbrix", "/no/such/program", "Q:\\x.exe"}) {
        TProcess p;
        EXPECT_FALSE(p.Start(bad, 5, 0)) << bad;
    }
    TempDir dir; // a file that is not executable does not start either
    WriteHostFile(dir / "plain.txt", "#!/bin/sh\nexit 0\n");
    TProcess p;
    EXPECT_FALSE(p.Start(dir / "plain.txt", 5, 0));
}

TEST(TProcess, PassesArgumentsWithoutAShell) {
    TempDir dir;
    TProcess p;
    const std::string out = dir / "out.txt";
    // After splitting, sh receives the script, then "sh" as its $0, then four arguments that
    // printf writes with a bar after each. Had another shell read the line first, ";" would have
    // ended the command and $HOME would have been expanded. The Windows-1252 byte FC must reach
    // the child as UTF-8 C3 BC.
    ASSERT_TRUE(
        p.Start("sh -c \"printf '%s|' \\\"$@\\\" > " + out + "\" sh \"a b\" ; $HOME M\xFC", 5, 0));
    // The output file is complete only once the child has ended, so the wait comes before the
    // read.
    EXPECT_EQ(p.Wait(), 0u);
    EXPECT_EQ(telbrix::testing::ReadHostFile(out),
              telbrix::testing::Bytes("a b|;|$HOME|M\xC3\xBC|"));
}

TEST(GetEnvironmentVariable, TmpIsTheTemporaryDriveAndWindirIsEmpty) {
    ScopedEnv drives("TELBRIX_DRIVES", "", true);
    ScopedEnv windir("windir", "C:\\WINDOWS");
    // The answer is the drive form of the temporary directory, whatever the host's own TMP holds,
    // and the name matches in either case.
    EXPECT_EQ(GetEnvironmentVariable("TMP"), "T:\\");
    EXPECT_EQ(GetEnvironmentVariable("tmp"), "T:\\");
    EXPECT_EQ(GetEnvironmentVariable("windir"), "");
    {
        // A table that takes T: moves the temporary drive to Y:, and TMP has to follow it.
        ScopedEnv mapped("TELBRIX_DRIVES", "T=/srv/t");
        EXPECT_EQ(GetEnvironmentVariable("TMP"), "Y:\\");
    }
    ScopedEnv longValue("TELBRIX_TEST_LONG", std::string(300, 'x'));
    // Values are cut to 254 characters, here from 300.
    EXPECT_EQ(GetEnvironmentVariable("TELBRIX_TEST_LONG"), std::string(254, 'x'));
    ScopedEnv utf8("TELBRIX_TEST_UTF8", "M\xC3\xBCller");
    EXPECT_EQ(GetEnvironmentVariable("TELBRIX_TEST_UTF8"), "M\xFCller");
    ScopedEnv unset("TELBRIX_TEST_UNSET", "", true);
    EXPECT_EQ(GetEnvironmentVariable("TELBRIX_TEST_UNSET"), "");
}

TEST(Random, StaysBelowTheBound) {
    Randomize();
    bool seen[7] = {};
    for (int i = 0; i < 1000; ++i) {
        std::uint32_t r = Random(7);
        // Must stop the test on failure, since r indexes the seven flags next.
        ASSERT_LT(r, 7u);
        seen[r] = true;
    }
    // With 1000 draws, a fair generator misses one of seven values with a chance too small to
    // matter, so a gap means the range is not covered.
    for (bool s : seen)
        EXPECT_TRUE(s);
    EXPECT_EQ(Random(1), 0u);
    // No number lies below a bound of 0; the result is 0, as for a bound of 1.
    EXPECT_EQ(Random(0), 0u);
}

} // namespace
} // namespace telbrix::platform
