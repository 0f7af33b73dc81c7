// Calendar arithmetic, MS-DOS date and time, FILETIME values and the
// formatting of date-time values.
#include "internal.h"
#include "platform/system.h"

#include <cmath>

namespace telbrix::platform {
namespace detail {

// Howard Hinnant's days-from-civil algorithm.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts years from March, so that January and February belong to the year before and a leap
    // day is the last day of its year.
    y -= m <= 2;
    // Rounds down for negative years as well, where plain division would round towards zero: year
    // -1 falls in era -1, which keeps yoe between 0 and 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Day of the year with March 1 as 0. For 1970-01-01 the year is 1969, so era is 4, yoe 369,
    // doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 gives 0.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same eras of 146097 days and years starting in March.
void CivilFromDays(std::int64_t z, std::int64_t& year, unsigned& month, unsigned& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. On the last day of an era, 146096, this is
    // (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400, a year too many.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts from March as 0, so 10 and 11 are January and February, which the next line moves
    // into the following calendar year.
    month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2);
}

// False for instants before 1601, which a FILETIME cannot hold; fileTime is then left alone.
// Nanoseconds are cut to whole ticks of 100, so 150 becomes one tick.
bool UnixToFileTime(std::int64_t seconds, std::int64_t nanoseconds, std::uint64_t& fileTime) {
    std::int64_t s = seconds + kFileTimeEpochOffset;
    if (s < 0) return false;
    fileTime = static_cast<std::uint64_t>(s) * kTicksPerSecond +
               static_cast<std::uint64_t>(nanoseconds / 100);
    return true;
}

// Nanoseconds never come out negative: one tick before 1970 gives -1 second and 999999900
// nanoseconds.
void FileTimeToUnix(std::uint64_t fileTime, std::int64_t& seconds, std::int64_t& nanoseconds) {
    seconds = static_cast<std::int64_t>(fileTime / kTicksPerSecond) - kFileTimeEpochOffset;
    nanoseconds = static_cast<std::int64_t>(fileTime % kTicksPerSecond) * 100;
}

} // namespace detail

namespace {

constexpr std::int64_t kDaysFrom1601To1970 = 134774;
constexpr std::int64_t kMsPerDay = 86400000;

bool IsLeap(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table.
unsigned DaysInMonth(std::int64_t year, unsigned month) {
    static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Two digits, written out by hand: the C library's formatted printing is
// a large piece of every Windows program that links it.
std::string Two(unsigned v) {
    v %= 100;
    return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

struct Decoded {
    std::int64_t year;
    unsigned month, day, hour, minute, second, ms;
};

// Days since 1899-12-30 with the time of day as the fraction; a negative
// value counts its whole days backwards and its fraction as a time forwards.
Decoded Decode(TDateTime value) {
    double whole = std::trunc(value);
    std::int64_t ms = std::llround(std::fabs(value - whole) * kMsPerDay);
    std::int64_t days = static_cast<std::int64_t>(whole);
    // Rounding to milliseconds can fill up a whole day, which would decode as hour 24:
    // 1.9999999999 rounds to 86400000 ms and becomes day 2 at 00:00.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        days += value < 0 ? -1 : 1;
    }
    Decoded d{};
    // 1899-12-30 lies 25569 days before 1970, so the value 25569 decodes as 1970-01-01.
    detail::CivilFromDays(days + detail::DaysFromCivil(1899, 12, 30), d.year, d.month, d.day);
    d.hour = static_cast<unsigned>(ms / 3600000);
    d.minute = static_cast<unsigned>(ms / 60000 % 60);
    d.second = static_cast<unsigned>(ms / 1000 % 60);
    d.ms = static_cast<unsigned>(ms % 1000);
    return d;
}

// Only the text is folded to lower case, so the token must be given in lower case.
bool StartsWithNoCase(const std::string& s, std::size_t pos, const char* token) {
    for (std::size_t i = 0; token[i]; ++i) {
        if (pos + i >= s.size()) return false;
        char c = s[pos + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != token[i]) return false;
    }
    return true;
}

} // namespace

// The date packs years since 1980, month and day into 7, 4 and 5 bits; the time packs hour, minute
// and two-second units into 5, 6 and 5. So 0x5A21 and 0x7BEF give 2025-01-01 15:31:30. No time
// zone is applied.
bool DosDateTimeToFileTime(std::uint16_t date, std::uint16_t time, std::uint64_t& fileTime) {
    const std::int64_t year = 1980 + (date >> 9);
    const unsigned month = (date >> 5) & 0x0F;
    const unsigned day = date & 0x1F;
    const unsigned hour = time >> 11;
    const unsigned minute = (time >> 5) & 0x3F;
    const unsigned sec2 = time & 0x1F;
    // The month is checked first, since DaysInMonth would otherwise index outside its table. A
    // date of zero fails here, and fileTime stays unchanged.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    if (hour > 23 || minute > 59 || sec2 > 29) return false;
    const std::int64_t days = detail::DaysFromCivil(year, month, day) + kDaysFrom1601To1970;
    const std::int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + sec2 * 2;
    fileTime = static_cast<std::uint64_t>(seconds) * detail::kTicksPerSecond;
    return true;
}

bool FileTimeToDosDateTime(std::uint64_t fileTime, std::uint16_t& date, std::uint16_t& time) {
    const std::int64_t seconds = static_cast<std::int64_t>(fileTime / detail::kTicksPerSecond);
    const std::int64_t days = seconds / 86400;
    const std::int64_t secOfDay = seconds % 86400;
    std::int64_t year;
    unsigned month, day;
    detail::CivilFromDays(days - kDaysFrom1601To1970, year, month, day);
    // Seven bits hold 1980 to 1980 + 127; for other years both results stay unchanged.
    if (year < 1980 || year > 2107) return false;
    date = static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
    // Odd seconds are lost, as the field counts in twos: 59 is stored as 29 and reads back as 58.
    time = static_cast<std::uint16_t>(((secOfDay / 3600) << 11) | ((secOfDay / 60 % 60) << 5) |
                                      (secOfDay % 60 / 2));
    return true;
}

// Longer tokens must be tested before their shorter forms, or "yyyy" would be taken as "yy" twice.
// Letters have one meaning wherever they stand: "m" is the month even after "hh:", and minutes are
// "n".
std::string FormatDateTime(const std::string& format, TDateTime value) {
    const Decoded d = Decode(value);
    const bool midnight = d.hour == 0 && d.minute == 0 && d.second == 0 && d.ms == 0;
    std::string out;
    std::size_t i = 0;
    while (i < format.size()) {
        if (format[i] == '"' || format[i] == '\'') { // quoted literal
            const char quote = format[i];
            std::size_t end = format.find(quote, i + 1);
            // A quote without its partner runs to the end of the format.
            if (end == std::string::npos) end = format.size();
            out += format.substr(i + 1, end - i - 1);
            i = end + 1;
        } else if (StartsWithNoCase(format, i, "yyyy")) {
            out += std::to_string(d.year);
            i += 4;
        } else if (StartsWithNoCase(format, i, "yy")) {
            out += Two(static_cast<unsigned>(d.year % 100));
            i += 2;
        } else if (StartsWithNoCase(format, i, "dd")) {
            out += Two(d.day);
            i += 2;
        } else if (StartsWithNoCase(format, i, "d")) {
            out += std::to_string(d.day);
            i += 1;
        } else if (StartsWithNoCase(format, i, "mm")) {
            out += Two(d.month);
            i += 2;
        } else if (StartsWithNoCase(format, i, "m")) {
            out += std::to_string(d.month);
            i += 1;
        } else if (StartsWithNoCase(format, i, "hh")) {
            out += Two(d.hour);
            i += 2;
        } else if (StartsWithNoCase(format, i, "h")) {
            out += std::to_string(d.hour);
            i += 1;
        } else if (StartsWithNoCase(format, i, "nn")) {
            out += Two(d.minute);
            i += 2;
        } else if (StartsWithNoCase(format, i, "n")) {
            out += std::to_string(d.minute);
            i += 1;
        } else if (StartsWithNoCase(format, i, "ss")) {
            out += Two(d.second);
            i += 2;
        } else if (StartsWithNoCase(format, i, "s")) {
            out += std::to_string(d.second);
            i += 1;
        } else if (StartsWithNoCase(format, i, "c")) {
            // The value 2 gives "01.01.1900" and 1.5 gives "31.12.1899 12:00:00". Half a second
            // past midnight still shows a time, 00:00:00, because midnight also looks at the
            // milliseconds.
            out += Two(d.day) + "." + Two(d.month) + "." + std::to_string(d.year);
            if (!midnight) out += " " + Two(d.hour) + ":" + Two(d.minute) + ":" + Two(d.second);
            i += 1;
        } else {
            // Anything that is no token is copied, including a single "y".
            out += format[i++];
        }
    }
    return out;
}

// Replaces the first "%s" only, and the argument itself is not scanned: "%s: 100%% %s" with "a"
// gives "a: 100% %s". A "%" at the end is copied.
std::string Format(const std::string& format, const std::string& argument) {
    std::string out;
    bool used = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 's' && !used) {
                out += argument;
                used = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

std::string IntToStr(std::int64_t value) {
    return std::to_string(value);
}

} // namespace telbrix::platform
