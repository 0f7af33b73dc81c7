// The POSIX back end's own time zone reader, checked against the C library's
// localtime_r: every zone file on the machine, slim files compiled by zic,
// rule strings, zone files written here, damaged files and the settings of
// TZ and TZDIR.
#include "test_support.h"
#include "time_zone.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace telbrix::platform::posix {
namespace {

using telbrix::testing::HostFileExists;
using telbrix::testing::ReadHostFile;
using telbrix::testing::ScopedEnv;
using telbrix::testing::TempDir;
using telbrix::testing::WriteHostFile;

constexpr const char* kZoneDir = "/usr/share/zoneinfo";
constexpr std::int64_t kDay = 86400;
// 2025-01-15 and 2025-07-15, 12:00 UTC.
constexpr std::int64_t kWinter = 1736942400;
constexpr std::int64_t kSummer = 1752580800;

// Days from 1970-01-01 to a date (the C library's timegm would count the
// leap seconds of a "right/" zone in again).
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The C library's answer at an instant.
struct TReference {
    long offset = 0;
    bool daylight = false;
    std::int64_t wall = 0; // the local date and time as seconds since 1970
};

// Each test sets TZ and TZDIR for the C library and puts both back after.
class TimeZone : public ::testing::Test {
  protected:
    // TZ = tz (unset when null) and TZDIR = tzdir (unset when null) for the
    // C library, which reads a zone again only when TZ has changed.
    void UseZone(const char* tz, const char* tzdir = nullptr) {
        ::setenv("TZ", "XXX0", 1);
        ::tzset();
        if (tzdir)
            ::setenv("TZDIR", tzdir, 1);
        else
            ::unsetenv("TZDIR");
        if (tz)
            ::setenv("TZ", tz, 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

    static TReference CLibraryAt(std::int64_t t) {
        const std::time_t tt = static_cast<std::time_t>(t);
        struct tm local {};
        EXPECT_NE(::localtime_r(&tt, &local), nullptr) << t;
        TReference r;
        r.offset = local.tm_gmtoff;
        r.daylight = local.tm_isdst > 0;
        r.wall = DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) * kDay +
                 local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
        return r;
    }

    // Compares the zone with the C library's current one at every instant;
    // reports the first difference (and how many there were).
    void ExpectSameAsCLibrary(const TLocalZone& zone, const std::vector<std::int64_t>& instants,
                              const std::string& what) {
        int differences = 0;
        std::string first;
        for (std::int64_t t : instants) {
            const TReference expected = CLibraryAt(t);
            const TLocalTimeAt actual = LocalTimeAt(zone, t);
            const std::int64_t wall = t + actual.offset - actual.leapCorrection;
            if (actual.offset != expected.offset || actual.daylight != expected.daylight ||
                wall != expected.wall) {
                if (differences++ == 0)
                    first = "at " + std::to_string(t) + ": offset " +
                            std::to_string(actual.offset) + " (C library " +
                            std::to_string(expected.offset) + "), daylight " +
                            std::to_string(actual.daylight) + " (" +
                            std::to_string(expected.daylight) + "), wall clock " +
                            std::to_string(wall) + " (" + std::to_string(expected.wall) + ")";
            }
        }
        EXPECT_EQ(differences, 0) << what << ": first " << first;
    }

    void SetUp() override {
        tz_.emplace("TZ", "", true);
        tzdir_.emplace("TZDIR", "", true);
    }
    // The environment as it was, and the C library told so.
    void TearDown() override {
        tz_.reset();
        tzdir_.reset();
        ::tzset();
    }

  private:
    std::optional<ScopedEnv> tz_, tzdir_;
};

// Instants from `from` to `to`, step seconds apart (a step of whole days and
// an odd part of one, so the times of day vary), now, and each of the zone's
// transitions with the seconds beside it.
std::vector<std::int64_t> Instants(std::int64_t from, std::int64_t to, std::int64_t step,
                                   const TZoneData* zone = nullptr) {
    std::vector<std::int64_t> instants;
    for (std::int64_t t = from; t < to; t += step)
        instants.push_back(t);
    instants.push_back(static_cast<std::int64_t>(std::time(nullptr)));
    if (zone) {
        for (std::int64_t t : zone->transitions) {
            if (t <= from || t >= to) continue;
            instants.push_back(t - 1);
            instants.push_back(t);
            instants.push_back(t + 1);
        }
    }
    return instants;
}
constexpr std::int64_t k1840 = -4102444800;
constexpr std::int64_t k1971 = 31536000;
constexpr std::int64_t k2101 = 4133980800;

std::optional<TZoneData> ZoneFile(const std::string& path) {
    std::optional<std::vector<std::uint8_t>> bytes = ReadZoneFile(path);
    if (!bytes) return std::nullopt;
    return ParseZoneFile(*bytes);
}

bool IsZoneFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    const std::vector<std::uint8_t> bytes = ReadHostFile(path.string());
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "TZif", 4) == 0;
}

TEST_F(TimeZone, EveryZoneFileMatchesTheCLibrary) {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(kZoneDir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (IsZoneFile(it->path())) files.push_back(it->path().string());
    }
    if (files.empty()) GTEST_SKIP() << "no zone files under " << kZoneDir;
    for (const std::string& file : files) {
        std::optional<TZoneData> zone = ZoneFile(file);
        ASSERT_TRUE(zone) << file;
        UseZone((":" + file).c_str());
        ExpectSameAsCLibrary(*zone, Instants(k1840, k2101, 61 * kDay + 3607, &*zone), file);
    }
}

// Slim zone files hold transitions only until the footer's rule can take
// over; these are compiled here from the machine's zone sources.
TEST_F(TimeZone, SlimZoneFilesMatchTheCLibrary) {
    const std::string source = std::string(kZoneDir) + "/tzdata.zi";
    if (!HostFileExists(source)) GTEST_SKIP() << "no " << source;
    TempDir dir;
    const std::string command = "PATH=\"$PATH:/usr/sbin:/sbin\" zic -b slim -d '" + dir.path() +
                                "' '" + source + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "zic could not compile " << source;
    const char* zones[] = {"Europe/Berlin",    "America/New_York",  "Australia/Lord_Howe",
                           "Asia/Kolkata",     "Pacific/Chatham",   "Africa/Casablanca",
                           "America/Santiago", "America/Nuuk",      "Europe/Dublin",
                           "Asia/Tehran",      "America/Sao_Paulo", "Antarctica/Troll"};
    for (const char* name : zones) {
        const std::string file = dir / name;
        std::optional<TZoneData> zone = ZoneFile(file);
        ASSERT_TRUE(zone) << file;
        UseZone((":" + file).c_str());
        ExpectSameAsCLibrary(*zone, Instants(k1840, k2101, 13 * kDay + 3607, &*zone), file);
    }
    // The slim file of Berlin stops early, and its footer answers for 2040.
    std::optional<TZoneData> berlin = ZoneFile(dir / "Europe/Berlin");
    ASSERT_TRUE(berlin && berlin->footer);
    EXPECT_LT(berlin->transitions.back(), 2208988800);        // 2040-01-01
    EXPECT_EQ(LocalTimeAt(*berlin, 2224800000).offset, 7200); // 2040-07-02
}

// Instants where the C library's answer changes, found by halving the steps
// of a grid, with the seconds before them.
std::vector<std::int64_t> Changes(std::int64_t from, std::int64_t to, std::int64_t step) {
    std::vector<std::int64_t> instants;
    auto offsetAt = [](std::int64_t t) {
        const std::time_t tt = static_cast<std::time_t>(t);
        struct tm local {};
        ::localtime_r(&tt, &local);
        return local.tm_gmtoff;
    };
    for (std::int64_t t = from; t + step < to; t += step) {
        if (offsetAt(t) == offsetAt(t + step)) continue;
        std::int64_t lo = t, hi = t + step; // lo before the change, hi after it
        while (hi - lo > 1) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            (offsetAt(mid) == offsetAt(lo) ? lo : hi) = mid;
        }
        instants.push_back(lo);
        instants.push_back(hi);
    }
    return instants;
}

TEST_F(TimeZone, RuleStringsMatchTheCLibrary) {
    // The C library looks for a zone file of the name first: in an empty
    // folder it finds none (nor a file of default rules).
    TempDir empty;
    const char* rules[] = {
        "CET-1CEST,M3.5.0,M10.5.0/3",
        "EST5EDT", // daylight time without rules
        "EST5EDT,M3.2.0/2:00:00,M11.1.0/2:00:00",
        "EST5EDT,M3.2.0", // no end: the default one
        "CET-1CEST,",
        "<+0330>-3:30",
        "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", // changes at negative times
        "NZST-12NZDT,M9.5.0,M4.1.0/3",      // southern: daylight over the new year
        "<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45",
        "IST-1GMT0,M10.5.0,M3.5.0/1",      // "daylight" time is the winter
        "<-04>4<-03>,M9.1.6/24,M4.1.6/24", // hour 24
        "EST5EDT4,0/0,J365/25",            // daylight time all year
        "XXX3YYY,J60/1,J300/-1",           // Julian days, never counting February 29
        "XXX3YYY,59,300/25",               // zero-based days, counting it
        "XXX-5:30:15YYY-7,M2.5.2/100,M11.4.6/-100:30",
        "AAA+4BBB+3:30,J1/0,J365/23:59:59",
        "ABC-25:70:70", // clamped to 24:59:59
        "UTC0",
        "XXX-14",
        "CET-1CEST,M3.5.0/,M10.5.0", // an empty time is 02:00
        "EST5EDT+,M3.2.0,M11.1.0",   // a sign alone: one hour east
        "EST+ 5EDT,M3.2.0,M11.1.0",
        "CET-1CEST,M3.5.0,M10.5.0/3trailing",
    };
    for (const char* text : rules) {
        std::optional<TZoneRule> rule = ParseZoneRule(text);
        ASSERT_TRUE(rule) << text;
        UseZone(text, empty.path().c_str());
        std::vector<std::int64_t> instants = Instants(k1971, k2101, 3 * kDay + 3607);
        const std::vector<std::int64_t> changes = Changes(k1971, k2101, 5 * kDay);
        instants.insert(instants.end(), changes.begin(), changes.end());
        ExpectSameAsCLibrary(*rule, instants, text);
    }
}

TEST(TimeZoneRule, MalformedStringsGiveStandardTimeOrNothing) {
    struct Case {
        std::string text;
        std::optional<std::int32_t> standardOffset; // nothing: no rule at all
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"AB5", std::nullopt}, // name too short
        {"ABC", std::nullopt}, // no offset
        {"ABC+", std::nullopt},
        {"ABC:5", std::nullopt},
        {"EST 5EDT", std::nullopt},
        {"<AB>5", std::nullopt},
        {"<ABC5", std::nullopt},
        {"5", std::nullopt},
        {"Europe/Berlin", std::nullopt},
        {"ABC99999999999999999999999999", -24 * 3600}, // saturates, then clamped
        {"ABC5DE", -5 * 3600},                         // daylight name too short
        {"CET-1CEST,M13.1.0,M10.5.0", 3600},
        {"CET-1CEST,M0.1.0,M10.5.0", 3600},
        {"CET-1CEST,M3.6.0,M10.5.0", 3600},
        {"CET-1CEST,M3.5.7,M10.5.0", 3600},
        {"CET-1CEST,M3.5,M10.5.0", 3600},
        {"CET-1CEST,M3.5.0x,M10.5.0", 3600},
        {"CET-1CEST,J0,J100", 3600},
        {"CET-1CEST,366,100", 3600},
        {"CET-1CEST,J,100", 3600},
        {"CET-1CEST,Q,100", 3600},
        {"CET-1CEST,M3.5.0/", 3600},
        {"CET-1CEST,M3.5.0/x,M10.5.0", 3600}, // the time is 02:00, then "x" ends the rule
        {std::string("CET-1\0CEST,M3.5.0,M10.5.0", 26), 3600}, // the string ends at the NUL
    };
    for (const Case& c : cases) {
        std::optional<TZoneRule> rule = ParseZoneRule(c.text);
        ASSERT_EQ(rule.has_value(), c.standardOffset.has_value()) << c.text;
        if (!rule) continue;
        EXPECT_FALSE(rule->daylight) << c.text;
        EXPECT_EQ(rule->standardOffset, *c.standardOffset) << c.text;
        EXPECT_EQ(LocalTimeAt(*rule, kSummer).offset, *c.standardOffset) << c.text;
    }
    // Far instants do not overflow the calendar.
    std::optional<TZoneRule> cet = ParseZoneRule("CET-1CEST,M3.5.0,M10.5.0/3");
    ASSERT_TRUE(cet);
    for (std::int64_t t :
         {INT64_MIN, INT64_MIN + 1, INT64_MAX, -(std::int64_t{1} << 55), std::int64_t{1} << 55})
        EXPECT_LE(std::abs(LocalTimeAt(*cet, t).offset), 7200) << t;
}

// ---- zone files written here ------------------------------------------------

struct TZoneFileParts {
    char version = '2';
    std::vector<std::int64_t> times;
    std::vector<std::uint8_t> typeIndex;
    std::vector<std::pair<std::int32_t, std::uint8_t>> types{{0, 0}}; // offset, daylight
    std::vector<std::pair<std::int64_t, std::int32_t>> leaps;
    std::string footer;
};

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}
void Put64(std::vector<std::uint8_t>& out, std::int64_t v) {
    Put32(out, static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32));
    Put32(out, static_cast<std::uint32_t>(v));
}

// Header offsets of the counts: each block's header is "TZif", the
// version, 15 reserved bytes, then isut, isstd, leap, time, type, char.
constexpr std::size_t kTimeCountAt = 32;
constexpr std::size_t kTypeCountAt = 36;

std::vector<std::uint8_t> ZoneFileBytes(const TZoneFileParts& parts) {
    std::vector<std::uint8_t> out;
    auto block = [&](int width, char version) {
        for (char c : std::string("TZif"))
            out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(version));
        out.insert(out.end(), 15, 0);
        Put32(out, 0);
        Put32(out, 0);
        Put32(out, static_cast<std::uint32_t>(parts.leaps.size()));
        Put32(out, static_cast<std::uint32_t>(parts.times.size()));
        Put32(out, static_cast<std::uint32_t>(parts.types.size()));
        Put32(out, 4);
        for (std::int64_t t : parts.times)
            width == 8 ? Put64(out, t) : Put32(out, static_cast<std::uint32_t>(t));
        out.insert(out.end(), parts.typeIndex.begin(), parts.typeIndex.end());
        for (const auto& [offset, daylight] : parts.types) {
            Put32(out, static_cast<std::uint32_t>(offset));
            out.push_back(daylight);
            out.push_back(0);
        }
        for (char c : std::string("XXX", 4))
            out.push_back(static_cast<std::uint8_t>(c));
        for (const auto& [at, correction] : parts.leaps) {
            width == 8 ? Put64(out, at) : Put32(out, static_cast<std::uint32_t>(at));
            Put32(out, static_cast<std::uint32_t>(correction));
        }
    };
    block(4, parts.version);
    if (parts.version == 0) return out;
    block(8, parts.version);
    out.push_back('\n');
    out.insert(out.end(), parts.footer.begin(), parts.footer.end());
    out.push_back('\n');
    return out;
}

// Two changes (2000-03-26 01:00 UTC into daylight time, 2000-10-29 01:00 UTC
// out of it) and Berlin's rule after them.
TZoneFileParts BerlinLike() {
    TZoneFileParts parts;
    parts.times = {954032400, 972781200};
    parts.typeIndex = {1, 0};
    parts.types = {{3600, 0}, {7200, 1}};
    parts.footer = "CET-1CEST,M3.5.0,M10.5.0/3";
    return parts;
}

TEST_F(TimeZone, WrittenZoneFilesMatchTheCLibrary) {
    struct Case {
        const char* name;
        TZoneFileParts parts;
    };
    std::vector<Case> cases;
    cases.push_back({"version 2 with a footer", BerlinLike()});
    {
        TZoneFileParts parts = BerlinLike();
        parts.version = '3';
        parts.footer = "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1";
        cases.push_back({"version 3: negative times in the footer", parts});
    }
    {
        TZoneFileParts parts = BerlinLike();
        parts.version = '4';
        parts.footer = "EST5EDT4,0/0,J365/25";
        parts.types = {{-18000, 0}, {-14400, 1}};
        cases.push_back({"version 4: daylight time all year", parts});
    }
    {
        TZoneFileParts parts = BerlinLike();
        parts.version = 0;
        cases.push_back({"version 1: the last type stays", parts});
    }
    {
        TZoneFileParts parts = BerlinLike();
        parts.footer = "";
        cases.push_back({"no footer: the last type stays", parts});
    }
    {
        TZoneFileParts parts = BerlinLike();
        parts.types = {{7200, 1}, {3600, 0}, {10800, 1}};
        parts.typeIndex = {2, 1};
        cases.push_back({"before the first change: the first standard type", parts});
    }
    {
        TZoneFileParts parts = BerlinLike();
        parts.leaps = {{78796800, 1}, {94694401, 2}, {915148822, 23}};
        cases.push_back({"leap seconds", parts});
    }
    TempDir dir;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string file = dir / ("zone" + std::to_string(i));
        WriteHostFile(file, ZoneFileBytes(cases[i].parts));
        std::optional<TZoneData> zone = ZoneFile(file);
        ASSERT_TRUE(zone) << cases[i].name;
        UseZone((":" + file).c_str());
        ExpectSameAsCLibrary(*zone, Instants(k1840, k2101, 7 * kDay + 3607, &*zone), cases[i].name);
    }
}

// A file without transitions but with a rule: the rule holds throughout (the
// C library would keep standard time all year).
TEST(TimeZoneFile, WithoutTransitionsTheFooterAnswers) {
    TZoneFileParts parts = BerlinLike();
    parts.times.clear();
    parts.typeIndex.clear();
    std::optional<TZoneData> zone = ParseZoneFile(ZoneFileBytes(parts));
    ASSERT_TRUE(zone);
    EXPECT_EQ(LocalTimeAt(*zone, kWinter).offset, 3600);
    EXPECT_EQ(LocalTimeAt(*zone, kSummer).offset, 7200);
}

TEST(TimeZoneFile, DamagedFilesAreRefused) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases;
    const std::vector<std::uint8_t> good = ZoneFileBytes(BerlinLike());
    // The first block: header, two 32-bit times, two type indexes, two
    // types, four bytes of names.
    const std::size_t secondHeader = 44 + 2 * 4 + 2 + 2 * 6 + 4;
    auto patched = [&](std::size_t at, std::vector<std::uint8_t> with) {
        std::vector<std::uint8_t> b = good;
        std::copy(with.begin(), with.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    cases.push_back({"no magic", patched(0, {'T', 'Z', 'i', 'g'})});
    cases.push_back({"no magic in the second header", patched(secondHeader, {'x'})});
    cases.push_back({"huge transition count", patched(kTimeCountAt, {0xFF, 0xFF, 0xFF, 0xFF})});
    cases.push_back({"huge transition count in the second header",
                     patched(secondHeader + kTimeCountAt, {0xFF, 0xFF, 0xFF, 0xFF})});
    cases.push_back({"no types", patched(secondHeader + kTypeCountAt, {0, 0, 0, 0})});
    cases.push_back({"type index out of range", patched(secondHeader + 44 + 16, {2})});
    cases.push_back({"daylight flag 2", patched(secondHeader + 44 + 18 + 4, {2})});
    cases.push_back({"name index beyond the names", patched(secondHeader + 44 + 18 + 5, {5})});
    cases.push_back({"no newline before the footer", patched(good.size() - 28, {'x'})});
    {
        std::vector<std::uint8_t> b = good;
        b.pop_back();
        cases.push_back({"footer without its closing newline", b});
    }
    for (const Case& c : cases)
        EXPECT_FALSE(ParseZoneFile(c.bytes)) << c.name;
    ASSERT_TRUE(ParseZoneFile(good));

    // A real file cut anywhere is refused.
    std::vector<std::uint8_t> real = ReadHostFile(std::string(kZoneDir) + "/Europe/Berlin");
    if (real.empty()) real = good;
    ASSERT_TRUE(ParseZoneFile(real));
    for (std::size_t size = 0; size < real.size(); ++size)
        EXPECT_FALSE(ParseZoneFile(std::span(real.data(), size))) << "cut at " << size;

    // A footer that is no rule string leaves the last type in force.
    TZoneFileParts parts = BerlinLike();
    parts.footer = "garbage";
    std::optional<TZoneData> zone = ParseZoneFile(ZoneFileBytes(parts));
    ASSERT_TRUE(zone);
    EXPECT_FALSE(zone->footer);
    EXPECT_EQ(LocalTimeAt(*zone, kSummer).offset, 3600);
}

// ---- which zone the environment names ---------------------------------------

TEST_F(TimeZone, SettingNamesTheZone) {
    TempDir dir;
    const std::string berlin = std::string(kZoneDir) + "/Europe/Berlin";
    if (!HostFileExists(berlin)) GTEST_SKIP() << "no " << berlin;
    std::filesystem::create_directories(dir / "Zone");
    WriteHostFile(dir / "Zone/Berlin", ReadHostFile(berlin));
    WriteHostFile(dir / "garbage", std::string("TZif2 not really"));
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const std::string own = dir.path();

    struct Case {
        std::string tz;
        const char* tzdir;
        bool secure;
        std::int32_t winter, summer;
    };
    const Case cases[] = {
        {"", nullptr, false, 0, 0}, // "Universal"
        {":", nullptr, false, 0, 0},
        {"Europe/Berlin", nullptr, false, 3600, 7200},
        {":Europe/Berlin", nullptr, false, 3600, 7200},
        {"Zone/Berlin", own.c_str(), false, 3600, 7200},
        {"Zone/Berlin", "", false, 0, 0}, // TZDIR empty: the default folder
        {"Zone/Berlin", nullptr, false, 0, 0},
        {"Europe/Berlin", own.c_str(), false, 0, 0},
        {":" + own + "/Zone/Berlin", nullptr, false, 3600, 7200},
        {"CET-1CEST,M3.5.0,M10.5.0/3", own.c_str(), false, 3600, 7200},
        {"../zoneinfo/Europe/Berlin", nullptr, false, 3600, 7200},
        {":" + own + "/garbage", nullptr, false, 0, 0},
        {":" + own + "/fifo", nullptr, false, 0, 0}, // not waited for
        {":" + own, nullptr, false, 0, 0},           // a folder
        {":/dev/zero", nullptr, false, 0, 0},
        {":/nonexistent/zone", nullptr, false, 0, 0},
        // Raised privileges: only the system's zone files.
        {"Europe/Berlin", nullptr, true, 3600, 7200},
        {":" + berlin, nullptr, true, 3600, 7200},
        {"../zoneinfo/Europe/Berlin", nullptr, true, 0, 0},
        {":" + own + "/Zone/Berlin", nullptr, true, 0, 0},
        {"Zone/Berlin", own.c_str(), true, 0, 0},
        {"CET-1CEST,M3.5.0,M10.5.0/3", nullptr, true, 3600, 7200},
    };
    for (const Case& c : cases) {
        TZoneSetting setting;
        setting.tz = c.tz.c_str();
        setting.tzdir = c.tzdir;
        setting.secure = c.secure;
        const TLocalZone zone = ZoneFromSetting(setting, ReadZoneFile);
        const std::string what =
            c.tz + " (TZDIR " + (c.tzdir ? c.tzdir : "unset") + (c.secure ? ", secure)" : ")");
        EXPECT_EQ(LocalTimeAt(zone, kWinter).offset, c.winter) << what;
        EXPECT_EQ(LocalTimeAt(zone, kSummer).offset, c.summer) << what;
    }

    // TZ unset: the system's zone, as the C library has it.
    const TLocalZone system = ZoneFromSetting(TZoneSetting{}, ReadZoneFile);
    UseZone(nullptr);
    ExpectSameAsCLibrary(system, Instants(k1971, k2101, 29 * kDay + 3607), "TZ unset");

    // The process's zone follows the environment.
    UseZone("Europe/Berlin", own.c_str());
    EXPECT_EQ(LocalTimeAt(kSummer).offset, 0);
    UseZone("Zone/Berlin", own.c_str());
    EXPECT_EQ(LocalTimeAt(kSummer).offset, 7200);
    UseZone("NZST-12NZDT,M9.5.0,M4.1.0/3");
    EXPECT_EQ(LocalTimeAt(kSummer).offset, 12 * 3600);
    EXPECT_EQ(LocalTimeAt(kWinter).offset, 13 * 3600);
}

} // namespace
} // namespace telbrix::platform::posix
