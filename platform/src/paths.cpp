// Windows-form paths, the drive table and the Windows-1252 <-> UTF-8
// conversion.
//
// The drive table is the environment variable TELBRIX_DRIVES, a list of
// "LETTER=/host/root" entries separated by ";" (letters in either case), for
// example "C=/srv/c;D=/mnt/d". Entries that are not of this form (no "=", not
// a single letter, a root that is not absolute) are ignored. When the
// variable is set and not empty, only the drives it names exist, apart from
// two that are always there:
//   - Z: is the host's root "/" unless the table maps Z: itself;
//   - the temporary drive, T: (or, when the table maps T:, the first letter
//     down from Y: that the table leaves free), is the host's temporary
//     directory: $TMP, else $TMPDIR, else /tmp.
// Without the variable (or with it empty) C: is "/" as well.
#include "platform/paths.h"

#include "internal.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace telbrix::platform {
namespace {

struct DriveTable {
    bool present = false; // TELBRIX_DRIVES set and not empty
    std::array<std::optional<std::string>, 26> roots;
};

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
bool IsSep(char c) {
    return c == '\\' || c == '/';
}

// A root without trailing slashes ("/" stays "/").
std::string TrimRoot(std::string root) {
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

DriveTable ReadTable() {
    DriveTable table;
    const char* env = std::getenv("TELBRIX_DRIVES");
    if (!env || !*env) return table;
    table.present = true;
    std::string text(env);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string entry = text.substr(start, end - start);
        start = end + 1;
        std::size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        std::string key = entry.substr(0, eq);
        std::string root = entry.substr(eq + 1);
        while (!key.empty() && (key.back() == ' ' || key.back() == ':'))
            key.pop_back();
        while (!key.empty() && key.front() == ' ')
            key.erase(key.begin());
        if (key.size() != 1 || !IsAsciiLetter(key[0])) continue;
        if (root.empty() || root[0] != '/') continue;
        table.roots[Upper(key[0]) - 'A'] = TrimRoot(root);
    }
    return table;
}

char TempLetterOf(const DriveTable& table) {
    if (!table.roots['T' - 'A']) return 'T';
    for (char c = 'Y'; c >= 'A'; --c)
        if (!table.roots[c - 'A']) return c;
    return 0;
}

std::optional<std::string> RootOf(const DriveTable& table, char letter) {
    if (!IsAsciiLetter(letter)) return std::nullopt;
    letter = Upper(letter);
    if (table.roots[letter - 'A']) return table.roots[letter - 'A'];
    if (letter == TempLetterOf(table)) return TrimRoot(detail::HostTempDir());
    if (letter == 'Z') return std::string("/");
    if (letter == 'C' && !table.present) return std::string("/");
    return std::nullopt;
}

// Windows-1252 code points of 0x80..0x9F; 0 where the code page has no
// character (those bytes pass through as the C1 control of the same value).
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char ToCp1252(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == cp || (kHigh[i] == 0 && cp == 0x80 + i)) return static_cast<char>(0x80 + i);
    }
    return '?';
}

} // namespace

namespace detail {

std::string HostTempDir() {
    for (const char* name : {"TMP", "TMPDIR"}) {
        const char* v = std::getenv(name);
        if (v && *v) return v;
    }
    return "/tmp";
}

} // namespace detail

std::string ExtractFilePath(const std::string& path) {
    std::size_t pos = path.find_last_of("\\/:");
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string ExtractFileName(const std::string& path) {
    std::size_t pos = path.find_last_of("\\/:");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::optional<std::string> DriveRoot(char letter) {
    return RootOf(ReadTable(), letter);
}

char TempDriveLetter() {
    return TempLetterOf(ReadTable());
}

std::optional<std::string> HostPath(const std::string& winPath) {
    if (winPath.size() >= 2 && IsAsciiLetter(winPath[0]) && winPath[1] == ':') {
        auto root = DriveRoot(winPath[0]);
        if (!root) return std::nullopt;
        // Drive-relative ("C:x") and root-relative ("C:\x") both start at the
        // root; ".." stops there.
        std::vector<std::string> parts;
        std::size_t i = 2;
        while (i < winPath.size()) {
            std::size_t j = i;
            while (j < winPath.size() && !IsSep(winPath[j]))
                ++j;
            std::string part = winPath.substr(i, j - i);
            i = j + 1;
            if (part.empty() || part == ".") continue;
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
                continue;
            }
            parts.push_back(Cp1252ToUtf8(part));
        }
        std::string out = *root;
        for (const auto& part : parts) {
            if (out.back() != '/') out += '/';
            out += part;
        }
        if (!parts.empty() && IsSep(winPath.back())) out += '/';
        return out;
    }
    std::string out = Cp1252ToUtf8(winPath);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string DrivePath(const std::string& hostPath) {
    std::string win = Utf8ToCp1252(hostPath);
    if (hostPath.empty() || hostPath[0] != '/') {
        for (char& c : win)
            if (c == '/') c = '\\';
        return win;
    }
    DriveTable table = ReadTable();
    char best = 0;
    std::size_t bestLen = 0;
    // Z: goes last so that an equally long root of another letter wins.
    for (char letter : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ")) {
        auto root = RootOf(table, letter);
        if (!root) continue;
        bool covers =
            *root == "/" || hostPath == *root ||
            (hostPath.compare(0, root->size(), *root) == 0 && hostPath[root->size()] == '/');
        std::size_t len = *root == "/" ? 0 : root->size();
        if (covers && (best == 0 || len > bestLen || (len == bestLen && best == 'Z'))) {
            best = letter;
            bestLen = len;
        }
    }
    std::string rest = best ? hostPath.substr(bestLen) : hostPath;
    std::string out;
    if (best) {
        out += best;
        out += ':';
    }
    bool lastSep = false;
    for (char c : Utf8ToCp1252(rest)) {
        bool sep = c == '/';
        if (sep && lastSep) continue; // collapse "//"
        out += sep ? '\\' : c;
        lastSep = sep;
    }
    if (best && out.size() == 2) out += '\\';
    return out;
}

std::string Cp1252ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0xA0) {
            char16_t cp = kHigh[c - 0x80];
            AppendUtf8(out, cp ? cp : c);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

std::string Utf8ToCp1252(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        int len = (c >= 0xC2 && c <= 0xDF)   ? 2
                  : (c >= 0xE0 && c <= 0xEF) ? 3
                  : (c >= 0xF0 && c <= 0xF4) ? 4
                                             : 0;
        char32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = len != 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (ok && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            ok = false;
        if (!ok) {
            out += '?';
            ++i;
            continue;
        }
        out += ToCp1252(cp);
        i += len;
    }
    return out;
}

std::string TerminalText(const std::string& text) {
    std::string safe = text;
    for (char& c : safe) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 ||
            u == 0x9D) {
            c = '?';
        }
    }
    return Cp1252ToUtf8(safe);
}

std::string TerminalHostText(const std::string& hostText) {
    std::string out;
    out.reserve(hostText.size());
    std::size_t i = 0;
    const std::size_t n = hostText.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(hostText[i]);
        if (c < 0x80) {
            out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
            ++i;
            continue;
        }
        const int len = (c >= 0xC2 && c <= 0xDF)   ? 2
                        : (c >= 0xE0 && c <= 0xEF) ? 3
                        : (c >= 0xF0 && c <= 0xF4) ? 4
                                                   : 0;
        char32_t cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = len != 0 && i + static_cast<std::size_t>(len) <= n;
        for (int k = 1; ok && k < len; ++k) {
            const auto cc = static_cast<unsigned char>(hostText[i + static_cast<std::size_t>(k)]);
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                   (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0x80 && cp < 0xA0)))
            ok = false;
        if (!ok) {
            out += '?';
            ++i;
            continue;
        }
        out.append(hostText, i, static_cast<std::size_t>(len));
        i += static_cast<std::size_t>(len);
    }
    return out;
}

std::string MessagePath(const std::string& path) {
    if (path.empty() || path[0] != '/') return path;
    std::string shown = path;
    std::replace(shown.begin(), shown.end(), '\\', '/');
    return shown;
}

} // namespace telbrix::platform
