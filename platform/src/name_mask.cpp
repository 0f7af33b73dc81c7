// The wildcard match of the directory listing ("*", "?", "name.*") and the
// comparison of names, without regard to case in Windows-1252.
#include "internal.h"
#include "platform/paths.h"

#include <string>

namespace telbrix::platform {
namespace detail {

unsigned char UpperCp1252(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
    switch (c) {
    case 0x9A:
        return 0x8A; // s caron
    case 0x9C:
        return 0x8C; // oe
    case 0x9E:
        return 0x8E; // z caron
    case 0xFF:
        return 0x9F; // y diaeresis
    default:
        return c;
    }
}

namespace {

bool Match(const unsigned char* name, std::size_t n, const unsigned char* mask, std::size_t m) {
    // Iterative glob with one backtracking point for the last "*".
    std::size_t i = 0, j = 0, starJ = std::string::npos, starI = 0;
    while (i < n) {
        if (j < m && (mask[j] == '?' || UpperCp1252(mask[j]) == UpperCp1252(name[i]))) {
            ++i;
            ++j;
        } else if (j < m && mask[j] == '*') {
            starJ = j++;
            starI = i;
        } else if (starJ != std::string::npos) {
            j = starJ + 1;
            i = ++starI;
        } else {
            return false;
        }
    }
    while (j < m && mask[j] == '*')
        ++j;
    return j == m;
}

} // namespace

bool MatchesMask(const std::string& name, const std::string& mask) {
    if (mask == "*.*" || mask == "*") return true;
    auto n = reinterpret_cast<const unsigned char*>(name.data());
    auto m = reinterpret_cast<const unsigned char*>(mask.data());
    if (Match(n, name.size(), m, mask.size())) return true;
    // "name.*" also matches "name" without an extension.
    if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 &&
        name.find('.') == std::string::npos)
        return Match(n, name.size(), m, mask.size() - 2);
    return false;
}

} // namespace detail

bool SameTextCp1252(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (detail::UpperCp1252(static_cast<unsigned char>(a[i])) !=
            detail::UpperCp1252(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace telbrix::platform
