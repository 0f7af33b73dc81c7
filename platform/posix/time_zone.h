// Local time on POSIX, read by the back end itself: the offset of local time
// from UTC in force at an instant, from the TZ variable, a rule string and the
// compiled zone files (TZif, versions 1 to 4), the way the C library reads
// them. The C library's own reader parses TZ with scanf, which would bring
// its whole formatted-input machinery into every self-extractor.
//
// Which zone a setting names (ZoneFromSetting):
//   - TZ unset: the file /etc/localtime;
//   - TZ empty: the zone file "Universal";
//   - otherwise TZ without a leading ":" is the name of a zone file: a path
//     when it starts with "/", else a name under $TZDIR (when set and not
//     empty) or /usr/share/zoneinfo;
//   - when that file cannot be read or is no zone file, TZ is read as a rule
//     string ("CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT", "<+0330>-3:30"; see
//     ParseZoneRule);
//   - whatever is not usable is UTC.
// In a program started with raised privileges (AT_SECURE) TZDIR is ignored,
// and names with "../" or absolute paths other than /etc/localtime and those
// under /usr/share/zoneinfo are refused, as the C library refuses them.
// Zone files are read only when they are regular files of at most 1 MiB.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace telbrix::platform::posix {

// The day and time at which a rule string changes to or from daylight time.
struct TZoneChange {
    enum class Kind : std::uint8_t {
        DayOfYear,    // "n": day 0 to 365, February 29 counted in leap years
        JulianDay,    // "Jn": day 1 to 365, February 29 never counted
        MonthWeekDay, // "Mm.w.d": weekday d (0 = Sunday) of week w (5 = the last) of month m
    };
    Kind kind = Kind::DayOfYear;
    std::uint16_t day = 0;
    std::uint16_t week = 0;
    std::uint16_t month = 0;
    // Local time of day of the change ("/time", 02:00 when not given); may be
    // negative or more than a day.
    std::int32_t seconds = 0;
};

// A rule string: a standard offset, and maybe daylight time with the days of
// its start (given in standard time) and end (given in daylight time).
struct TZoneRule {
    std::int32_t standardOffset = 0; // seconds east of UTC
    std::int32_t daylightOffset = 0;
    bool daylight = false;
    TZoneChange start, end;
};

struct TZoneType {
    std::int32_t offset = 0; // seconds east of UTC
    bool daylight = false;
};

struct TLeapSecond {
    std::int64_t at = 0;         // from this instant on
    std::int32_t correction = 0; // seconds the clock has counted in leap seconds
};

// A compiled zone file.
struct TZoneData {
    std::vector<std::int64_t> transitions; // instants (seconds since 1970, UTC)
    std::vector<std::uint8_t> typeAfter;   // index into types, one per transition
    std::vector<TZoneType> types;          // never empty
    std::vector<TLeapSecond> leapSeconds;
    // The rule for instants from the last transition on (versions 2 and later).
    std::optional<TZoneRule> footer;
};

// What is in force at an instant.
struct TLocalTimeAt {
    std::int32_t offset = 0; // seconds east of UTC
    bool daylight = false;
    // Leap seconds the clock has counted (zone files of "right/"): the wall
    // clock shows instant + offset - leapCorrection.
    std::int32_t leapCorrection = 0;
};

// Reads a rule string: a name of three or more letters or "<...>" of three or
// more letters, digits, "+" and "-"; an offset west of UTC "[+|-]hh[:mm[:ss]]";
// optionally a daylight name, its offset (one hour east of the standard one
// when not given) and ",start[/time],end[/time]" with the changes as "Jn",
// "n" or "Mm.w.d". Daylight time without rules follows the rules of the
// United States since 2007 (M3.2.0,M11.1.0). Nothing when the standard name
// or offset is missing; standard time alone when the daylight part is
// malformed. Anything after a change's time is ignored.
std::optional<TZoneRule> ParseZoneRule(std::string_view text);

// Reads a compiled zone file. Nothing unless the bytes are a whole, consistent
// file: the magic "TZif", every count within the bytes, at least one type,
// type indexes and daylight flags in range, and from version 2 on the 64-bit
// part with its footer between two newlines (a footer that is no rule string
// is ignored).
std::optional<TZoneData> ParseZoneFile(std::span<const std::uint8_t> bytes);

// The changes are worked out for the year in which the instant falls in UTC;
// beyond a billion years from 1970 a rule gives standard time.
TLocalTimeAt LocalTimeAt(const TZoneRule& rule, std::int64_t utc);
// Before the first transition the first standard-time type (the first type
// when all are daylight time) is in force; from the last transition on the
// footer, when there is one; without transitions the footer or that type.
TLocalTimeAt LocalTimeAt(const TZoneData& zone, std::int64_t utc);

// UTC is the rule with no offset and no daylight time.
using TLocalZone = std::variant<TZoneRule, TZoneData>;
TLocalTimeAt LocalTimeAt(const TLocalZone& zone, std::int64_t utc);

// The environment that names the zone; null pointers for unset variables.
struct TZoneSetting {
    const char* tz = nullptr;
    const char* tzdir = nullptr;
    bool secure = false;
};
// The contents of a file, or nothing when it cannot be read.
using TZoneFileReader = std::function<std::optional<std::vector<std::uint8_t>>(const std::string&)>;

TLocalZone ZoneFromSetting(const TZoneSetting& setting, const TZoneFileReader& readFile);
// Reads a zone file from disk: nothing unless it is a regular file of at most
// 1 MiB that can be read whole.
std::optional<std::vector<std::uint8_t>> ReadZoneFile(const std::string& path);

// What is in force at an instant in this process's zone (TZ and TZDIR of the
// environment; read again whenever either changes).
TLocalTimeAt LocalTimeAt(std::int64_t utc);

} // namespace telbrix::platform::posix
