// Helpers shared by the portable sources and the back ends of the
// platform layer. Not part of the public interface.
#pragma once

#include <cstdint>
#include <string>

namespace telbrix::platform::detail {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day);
// Civil date of a day count from 1970-01-01.
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day);

// Seconds between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kFileTimeEpochOffset = 11644473600LL;
constexpr std::uint64_t kTicksPerSecond = 10000000ULL;

// Unix time (seconds, nanoseconds) to FILETIME; false for times before 1601.
bool UnixToFileTime(std::int64_t seconds, std::int64_t nanoseconds, std::uint64_t& fileTime);
void FileTimeToUnix(std::uint64_t fileTime, std::int64_t& seconds, std::int64_t& nanoseconds);

// Case-insensitive match of a Windows-1252 name against a mask with "*" and
// "?"; "*.*" matches every name, and "name.*" also matches "name".
bool MatchesMask(const std::string& name, const std::string& mask);
// Whether a equals b with the ASCII letters' case ignored (environment
// variable names).
inline bool EqualsNoCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return i == a.size() && !b[i];
}
// Upper case of a Windows-1252 character.
unsigned char UpperCp1252(unsigned char c);

// A word from the system's source of unpredictable numbers, which Randomize
// mixes into its seed (0 where the source fails).
std::uint32_t SystemEntropyWord();

} // namespace telbrix::platform::detail
