// Local time on POSIX without the C library's time zone code (see
// time_zone.h): rule strings, compiled zone files, and the zone of the
// process's environment.
#include "time_zone.h"

#include "../src/internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telbrix::platform::posix {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr const char* kDefaultZoneFile = "/etc/localtime";
constexpr const char* kDefaultZoneDir = "/usr/share/zoneinfo";
constexpr std::size_t kMaxZoneFileSize = 1 << 20;

// ---- rule strings --------------------------------------------------------

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A cursor over a rule string; the end reads as '\0', as does an embedded
// '\0' (the string ends there).
class TCursor {
  public:
    explicit TCursor(std::string_view text) : text_(text.substr(0, text.find('\0'))) {}
    char Peek(std::size_t ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }
    void Skip(std::size_t n = 1) { pos_ = std::min(text_.size(), pos_ + n); }
    std::size_t Pos() const { return pos_; }
    void Seek(std::size_t pos) { pos_ = pos; }
    bool AtEnd() const { return pos_ >= text_.size(); }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// A zone name: three or more letters, or "<...>" with three or more letters,
// digits, "+" and "-" inside.
bool ReadName(TCursor& c) {
    const std::size_t start = c.Pos();
    while (IsLetter(c.Peek()))
        c.Skip();
    if (c.Pos() - start >= 3) return true;
    c.Seek(start);
    if (c.Peek() != '<') return false;
    std::size_t len = 0;
    while (IsLetter(c.Peek(1 + len)) || IsDigit(c.Peek(1 + len)) || c.Peek(1 + len) == '+' ||
           c.Peek(1 + len) == '-')
        ++len;
    if (c.Peek(1 + len) != '>' || len < 3) return false;
    c.Skip(len + 2);
    return true;
}

// An unsigned number as the C library's scanf reads "%hu": blanks, a sign,
// digits; a value too large for the conversion saturates, a negative one
// wraps, and the result is cut to 16 bits.
bool ReadNumber(TCursor& c, std::uint16_t& value) {
    std::size_t i = 0;
    while (IsSpace(c.Peek(i)))
        ++i;
    bool negative = false;
    if (c.Peek(i) == '+' || c.Peek(i) == '-') negative = c.Peek(i++) == '-';
    if (!IsDigit(c.Peek(i))) return false;
    std::uint64_t v = 0;
    bool saturated = false;
    for (; IsDigit(c.Peek(i)); ++i) {
        const unsigned digit = static_cast<unsigned>(c.Peek(i) - '0');
        if (v > (UINT64_MAX - digit) / 10) saturated = true;
        if (!saturated) v = v * 10 + digit;
    }
    if (saturated)
        v = UINT64_MAX;
    else if (negative)
        v = 0 - v;
    value = static_cast<std::uint16_t>(v);
    c.Skip(i);
    return true;
}

// "hh[:mm[:ss]]": how many of the three were read; the cursor stands after
// the last one read.
int ReadClock(TCursor& c, std::uint16_t& hh, std::uint16_t& mm, std::uint16_t& ss) {
    if (!ReadNumber(c, hh)) return 0;
    if (c.Peek() != ':') return 1;
    const std::size_t colon = c.Pos();
    c.Skip();
    if (!ReadNumber(c, mm)) {
        c.Seek(colon);
        return 1;
    }
    if (c.Peek() != ':') return 2;
    const std::size_t second = c.Pos();
    c.Skip();
    if (!ReadNumber(c, ss)) {
        c.Seek(second);
        return 2;
    }
    return 3;
}

// An offset west of UTC, "[+|-]hh[:mm[:ss]]", as seconds east of UTC (hours
// above 24 and minutes or seconds above 59 count as those).
bool ReadOffset(TCursor& c, std::int32_t& offset) {
    std::int32_t sign = -1;
    if (c.Peek() == '+' || c.Peek() == '-') {
        sign = c.Peek() == '-' ? 1 : -1;
        c.Skip();
    }
    std::uint16_t hh = 0, mm = 0, ss = 0;
    if (ReadClock(c, hh, mm, ss) == 0) return false;
    offset = sign * (std::min<std::int32_t>(hh, 24) * 3600 + std::min<std::int32_t>(mm, 59) * 60 +
                     std::min<std::int32_t>(ss, 59));
    return true;
}

// ",date[/time]": the day as "Jn", "n" or "Mm.w.d"; an empty rest stands for
// the United States rule (the second Sunday of March, the first of
// November, at 02:00).
bool ReadChange(TCursor& c, TZoneChange& change, bool isStart) {
    if (c.Peek() == ',') c.Skip();
    if (c.Peek() == 'J' || IsDigit(c.Peek())) {
        const bool julian = c.Peek() == 'J';
        if (julian) c.Skip();
        if (!IsDigit(c.Peek())) return false;
        std::uint32_t day = 0;
        while (IsDigit(c.Peek())) {
            day = std::min<std::uint32_t>(day * 10 + static_cast<std::uint32_t>(c.Peek() - '0'),
                                          1000);
            c.Skip();
        }
        if (day > 365 || (julian && day == 0)) return false;
        change.kind = julian ? TZoneChange::Kind::JulianDay : TZoneChange::Kind::DayOfYear;
        change.day = static_cast<std::uint16_t>(day);
    } else if (c.Peek() == 'M') {
        c.Skip();
        std::uint16_t month = 0, week = 0, day = 0;
        if (!ReadNumber(c, month) || c.Peek() != '.') return false;
        c.Skip();
        if (!ReadNumber(c, week) || c.Peek() != '.') return false;
        c.Skip();
        if (!ReadNumber(c, day)) return false;
        if (month < 1 || month > 12 || week < 1 || week > 5 || day > 6) return false;
        change.kind = TZoneChange::Kind::MonthWeekDay;
        change.month = month;
        change.week = week;
        change.day = day;
    } else if (c.AtEnd()) {
        change.kind = TZoneChange::Kind::MonthWeekDay;
        change.month = isStart ? 3 : 11;
        change.week = isStart ? 2 : 1;
        change.day = 0;
    } else {
        return false;
    }
    change.seconds = 2 * 3600;
    if (c.Peek() == '/') {
        c.Skip();
        if (c.AtEnd()) return false;
        const bool negative = c.Peek() == '-';
        if (negative) c.Skip();
        std::uint16_t hh = 2, mm = 0, ss = 0;
        ReadClock(c, hh, mm, ss);
        const std::int32_t seconds = hh * 3600 + mm * 60 + ss;
        change.seconds = negative ? -seconds : seconds;
    } else if (!c.AtEnd() && c.Peek() != ',') {
        return false;
    }
    return true;
}

// ---- instants -------------------------------------------------------------

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

bool IsLeapYear(std::int64_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The instant (UTC) of a change in the given year, where local time is
// offset seconds east of UTC.
std::int64_t ChangeInstant(const TZoneChange& change, std::int64_t year, std::int32_t offset) {
    std::int64_t day = detail::DaysFromCivil(year, 1, 1);
    switch (change.kind) {
    case TZoneChange::Kind::DayOfYear:
        day += change.day;
        break;
    case TZoneChange::Kind::JulianDay:
        day += change.day - 1 + (change.day >= 60 && IsLeapYear(year) ? 1 : 0);
        break;
    case TZoneChange::Kind::MonthWeekDay: {
        static constexpr unsigned kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const std::int64_t first = detail::DaysFromCivil(year, change.month, 1);
        const unsigned length =
            kMonthDays[change.month - 1] + (change.month == 2 && IsLeapYear(year) ? 1 : 0);
        // 1970-01-01 was a Thursday (weekday 4).
        const auto firstWeekday = static_cast<unsigned>(((first + 4) % 7 + 7) % 7);
        unsigned date = (change.day + 7 - firstWeekday) % 7; // days after the first
        for (unsigned w = 1; w < change.week && date + 7 < length; ++w)
            date += 7;
        day = first + date;
        break;
    }
    }
    return day * kSecondsPerDay + change.seconds - offset;
}

// ---- zone files -----------------------------------------------------------

class TByteReader {
  public:
    explicit TByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t Left() const { return bytes_.size() - pos_; }
    bool Has(std::uint64_t n) const { return n <= Left(); }
    std::uint8_t U8() { return bytes_[pos_++]; }
    std::uint32_t U32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | bytes_[pos_++];
        return v;
    }
    std::int64_t S64() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v = (v << 8) | bytes_[pos_++];
        return static_cast<std::int64_t>(v);
    }
    std::int64_t Time(int width) { return width == 8 ? S64() : static_cast<std::int32_t>(U32()); }
    void Skip(std::size_t n) { pos_ += n; }
    std::span<const std::uint8_t> Rest() const { return bytes_.subspan(pos_); }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// The header of a data block: "TZif", the version, 15 reserved bytes and
// six counts.
constexpr std::size_t kHeaderSize = 44;
struct TZoneHeader {
    std::uint8_t version = 0;
    std::uint32_t utCount = 0, standardCount = 0, leapCount = 0, timeCount = 0, typeCount = 0,
                  charCount = 0;

    // Size of the data block after the header, with times of the given width.
    std::uint64_t BlockSize(int width) const {
        return std::uint64_t{timeCount} * (width + 1) + std::uint64_t{typeCount} * 6 + charCount +
               std::uint64_t{leapCount} * (width + 4) + standardCount + utCount;
    }
};

std::optional<TZoneHeader> ReadHeader(TByteReader& r) {
    if (!r.Has(kHeaderSize)) return std::nullopt;
    const std::span<const std::uint8_t> magic = r.Rest().first(4);
    if (std::memcmp(magic.data(), "TZif", 4) != 0) return std::nullopt;
    r.Skip(4);
    TZoneHeader h;
    h.version = r.U8();
    r.Skip(15);
    h.utCount = r.U32();
    h.standardCount = r.U32();
    h.leapCount = r.U32();
    h.timeCount = r.U32();
    h.typeCount = r.U32();
    h.charCount = r.U32();
    return h;
}

std::optional<TZoneData> ReadBlock(TByteReader& r, const TZoneHeader& h, int width) {
    if (!r.Has(h.BlockSize(width)) || h.typeCount == 0 || h.typeCount > 256) return std::nullopt;
    TZoneData zone;
    zone.transitions.reserve(h.timeCount);
    for (std::uint32_t i = 0; i < h.timeCount; ++i)
        zone.transitions.push_back(r.Time(width));
    zone.typeAfter.reserve(h.timeCount);
    for (std::uint32_t i = 0; i < h.timeCount; ++i) {
        const std::uint8_t type = r.U8();
        if (type >= h.typeCount) return std::nullopt;
        zone.typeAfter.push_back(type);
    }
    for (std::uint32_t i = 0; i < h.typeCount; ++i) {
        TZoneType type;
        type.offset = static_cast<std::int32_t>(r.U32());
        const std::uint8_t daylight = r.U8();
        const std::uint8_t nameIndex = r.U8();
        if (daylight > 1 || nameIndex > h.charCount) return std::nullopt;
        type.daylight = daylight != 0;
        zone.types.push_back(type);
    }
    r.Skip(h.charCount);
    for (std::uint32_t i = 0; i < h.leapCount; ++i) {
        TLeapSecond leap;
        leap.at = r.Time(width);
        leap.correction = static_cast<std::int32_t>(r.U32());
        zone.leapSeconds.push_back(leap);
    }
    r.Skip(h.standardCount);
    r.Skip(h.utCount);
    return zone;
}

const TZoneType& TypeBeforeTransitions(const TZoneData& zone) {
    for (const TZoneType& type : zone.types)
        if (!type.daylight) return type;
    return zone.types.front();
}

std::int32_t LeapCorrection(const TZoneData& zone, std::int64_t utc) {
    std::int32_t correction = 0;
    for (const TLeapSecond& leap : zone.leapSeconds) {
        if (leap.at > utc) break;
        correction = leap.correction;
    }
    return correction;
}

// ---- the environment --------------------------------------------------------

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Names the C library refuses in a program with raised privileges.
bool RefusedWhenSecure(const std::string& name) {
    if (name.find("../") != std::string::npos) return true;
    return name[0] == '/' && name != kDefaultZoneFile && !StartsWith(name, kDefaultZoneDir);
}

} // namespace

std::optional<TZoneRule> ParseZoneRule(std::string_view text) {
    TCursor c(text);
    TZoneRule rule;
    if (!ReadName(c)) return std::nullopt;
    if (!IsDigit(c.Peek()) && c.Peek() != '+' && c.Peek() != '-') return std::nullopt;
    if (!ReadOffset(c, rule.standardOffset)) return std::nullopt;
    rule.daylightOffset = rule.standardOffset;
    if (c.AtEnd()) return rule;
    // Daylight time; a malformed daylight part leaves standard time alone.
    TZoneRule daylight = rule;
    if (!ReadName(c)) return rule;
    if (!ReadOffset(c, daylight.daylightOffset))
        daylight.daylightOffset = rule.standardOffset + 3600;
    if (!ReadChange(c, daylight.start, true) || !ReadChange(c, daylight.end, false)) return rule;
    daylight.daylight = true;
    return daylight;
}

std::optional<TZoneData> ParseZoneFile(std::span<const std::uint8_t> bytes) {
    TByteReader r(bytes);
    std::optional<TZoneHeader> header = ReadHeader(r);
    if (!header) return std::nullopt;
    if (header->version == 0) return ReadBlock(r, *header, 4);
    // Version 2 and later: the 32-bit block is there for old readers; the
    // 64-bit block after it and the footer are what counts.
    if (!r.Has(header->BlockSize(4))) return std::nullopt;
    r.Skip(header->BlockSize(4));
    header = ReadHeader(r);
    if (!header) return std::nullopt;
    std::optional<TZoneData> zone = ReadBlock(r, *header, 8);
    if (!zone) return std::nullopt;
    // The footer: a rule string between two newlines (empty when the zone
    // has none). A file that ends before its closing newline is cut.
    const std::span<const std::uint8_t> rest = r.Rest();
    if (rest.empty() || rest[0] != '\n') return std::nullopt;
    const auto end = std::find(rest.begin() + 1, rest.end(), std::uint8_t{'\n'});
    if (end == rest.end()) return std::nullopt;
    const std::string_view footer(reinterpret_cast<const char*>(rest.data()) + 1,
                                  static_cast<std::size_t>(end - rest.begin()) - 1);
    if (!footer.empty()) zone->footer = ParseZoneRule(footer);
    return zone;
}

TLocalTimeAt LocalTimeAt(const TZoneRule& rule, std::int64_t utc) {
    TLocalTimeAt at;
    at.offset = rule.standardOffset;
    // Beyond a billion years from now the calendar is not worked out (its
    // arithmetic would leave 64 bits): standard time.
    constexpr std::int64_t kFarInstant = std::int64_t{1} << 55;
    if (!rule.daylight || utc > kFarInstant || utc < -kFarInstant) return at;
    // The changes of the year in which the instant falls in UTC.
    std::int64_t year;
    unsigned month, day;
    detail::CivilFromDays(FloorDiv(utc, kSecondsPerDay), year, month, day);
    const std::int64_t start = ChangeInstant(rule.start, year, rule.standardOffset);
    const std::int64_t end = ChangeInstant(rule.end, year, rule.daylightOffset);
    // Daylight time from start to end, or (the southern way) around the turn
    // of the year when it ends before it starts.
    at.daylight = start > end ? (utc < end || utc >= start) : (utc >= start && utc < end);
    if (at.daylight) at.offset = rule.daylightOffset;
    return at;
}

TLocalTimeAt LocalTimeAt(const TZoneData& zone, std::int64_t utc) {
    TLocalTimeAt at;
    if (zone.transitions.empty() || utc < zone.transitions.front()) {
        if (zone.transitions.empty() && zone.footer) {
            at = LocalTimeAt(*zone.footer, utc);
        } else {
            const TZoneType& type = TypeBeforeTransitions(zone);
            at.offset = type.offset;
            at.daylight = type.daylight;
        }
    } else if (utc >= zone.transitions.back() && zone.footer) {
        at = LocalTimeAt(*zone.footer, utc);
    } else {
        const auto next = std::upper_bound(zone.transitions.begin(), zone.transitions.end(), utc);
        const std::size_t index = static_cast<std::size_t>(next - zone.transitions.begin()) - 1;
        const TZoneType& type = zone.types[zone.typeAfter[index]];
        at.offset = type.offset;
        at.daylight = type.daylight;
    }
    at.leapCorrection = LeapCorrection(zone, utc);
    return at;
}

TLocalTimeAt LocalTimeAt(const TLocalZone& zone, std::int64_t utc) {
    return std::visit([utc](const auto& z) { return LocalTimeAt(z, utc); }, zone);
}

TLocalZone ZoneFromSetting(const TZoneSetting& setting, const TZoneFileReader& readFile) {
    std::string name;
    if (!setting.tz) {
        name = kDefaultZoneFile;
    } else {
        name = setting.tz;
        if (name.empty()) name = "Universal";
        if (name[0] == ':') name.erase(0, 1);
    }
    if (name.empty()) return TZoneRule{};
    if (!(setting.secure && RefusedWhenSecure(name))) {
        std::string path = name;
        if (name[0] != '/') {
            const bool ownDir = !setting.secure && setting.tzdir && *setting.tzdir;
            path = std::string(ownDir ? setting.tzdir : kDefaultZoneDir) + "/" + name;
        }
        if (std::optional<std::vector<std::uint8_t>> bytes = readFile(path)) {
            if (std::optional<TZoneData> zone = ParseZoneFile(*bytes)) return std::move(*zone);
        }
    }
    if (name == kDefaultZoneFile) return TZoneRule{};
    if (std::optional<TZoneRule> rule = ParseZoneRule(name)) return *rule;
    return TZoneRule{};
}

std::optional<std::vector<std::uint8_t>> ReadZoneFile(const std::string& path) {
    // Not blocking on a FIFO or a device; only regular files are read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> result;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uint64_t>(st.st_size) <= kMaxZoneFileSize) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size) + 1);
        std::size_t got = 0;
        bool failed = false;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = true;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        // One byte more than the size asks whether the file grew meanwhile.
        if (!failed && got <= kMaxZoneFileSize && got <= static_cast<std::size_t>(st.st_size)) {
            bytes.resize(got);
            result = std::move(bytes);
        }
    }
    ::close(fd);
    return result;
}

TLocalTimeAt LocalTimeAt(std::int64_t utc) {
    struct TCache {
        bool loaded = false;
        std::optional<std::string> tz, tzdir;
        TLocalZone zone;
    };
    static std::mutex mutex;
    static TCache cache;
    auto value = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
    std::lock_guard<std::mutex> lock(mutex);
    const std::optional<std::string> tz = value(std::getenv("TZ"));
    const std::optional<std::string> tzdir = value(std::getenv("TZDIR"));
    if (!cache.loaded || cache.tz != tz || cache.tzdir != tzdir) {
        TZoneSetting setting;
        setting.tz = tz ? tz->c_str() : nullptr;
        setting.tzdir = tzdir ? tzdir->c_str() : nullptr;
        setting.secure = ::getauxval(AT_SECURE) != 0;
        cache.zone = ZoneFromSetting(setting, ReadZoneFile);
        cache.tz = tz;
        cache.tzdir = tzdir;
        cache.loaded = true;
    }
    return LocalTimeAt(cache.zone, utc);
}

} // namespace telbrix::platform::posix
