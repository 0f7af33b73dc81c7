// Windows-form paths on a POSIX host: the drive table that maps drive
// letters to host directories, and the host forms of paths (see
// drive_table.h for the table).
#include "drive_table.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace telbrix::platform {
namespace {

// Index 0 is A: and 25 is Z:. A letter the variable does not name stays empty here, even Z: and
// the temporary drive: RootOf adds those when it is asked.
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

// base/relative with "." and empty names dropped and each ".." taking away
// the name before it (never above the root of an absolute base). Written
// here rather than taken from std::filesystem, whose path class brings the
// C++ library's locale machinery into the static stub.
std::string JoinNormal(const std::string& base, const std::string& relative) {
    const bool absolute = !base.empty() && base[0] == '/';
    std::vector<std::string> names;
    const std::string joined = base + "/" + relative;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos) end = joined.size();
        const std::string name = joined.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".") continue;
        // A ".." with no name left to remove is dropped below an absolute base but kept in a
        // relative result: "/a" with "../../b" gives "/b", while "a" with the same gives "../b".
        if (name == ".." && !names.empty() && names.back() != "..")
            names.pop_back();
        else if (name != ".." || !absolute)
            names.push_back(name);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i ? "/" : "") + names[i];
    return out.empty() ? "." : out;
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
    // Set before the entries are checked, so a variable whose entries are all ignored still takes
    // the default root away from C:.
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
        // Spaces and colons around the letter are tolerated (" c: =/srv/c" maps C:), but the root
        // is not trimmed, so a space after the "=" makes the entry ignored.
        while (!key.empty() && (key.back() == ' ' || key.back() == ':'))
            key.pop_back();
        while (!key.empty() && key.front() == ' ')
            key.erase(key.begin());
        if (key.size() != 1 || !IsAsciiLetter(key[0])) continue;
        if (root.empty() || root[0] != '/') continue;
        // A letter named twice keeps its last root. Trailing slashes must go, because DrivePath
        // expects the "/" directly after the root.
        table.roots[Upper(key[0]) - 'A'] = TrimRoot(root);
    }
    return table;
}

// With T: and Y: mapped the answer is X:. Z: is not tried, since it stands for the host's root;
// the result is 0 when A: to Y: are all mapped, which matches no letter in RootOf.
char TempLetterOf(const DriveTable& table) {
    if (!table.roots['T' - 'A']) return 'T';
    for (char c = 'Y'; c >= 'A'; --c)
        if (!table.roots[c - 'A']) return c;
    return 0;
}

std::optional<std::string> RootOf(const DriveTable& table, char letter) {
    if (!IsAsciiLetter(letter)) return std::nullopt;
    letter = Upper(letter);
    // The order decides: an entry of the table replaces the built-in meaning of its letter, and
    // the defaults count only for letters the table leaves free.
    if (table.roots[letter - 'A']) return table.roots[letter - 'A'];
    if (letter == TempLetterOf(table)) return TrimRoot(posix::HostTempDir());
    if (letter == 'Z') return std::string("/");
    if (letter == 'C' && !table.present) return std::string("/");
    return std::nullopt;
}

} // namespace

namespace posix {

std::string HostTempDir() {
    for (const char* name : {"TMP", "TMPDIR"}) {
        const char* v = std::getenv(name);
        if (v && *v) return v;
    }
    return "/tmp";
}

} // namespace posix

std::optional<std::string> posix::DriveRoot(char letter) {
    return RootOf(ReadTable(), letter);
}

char posix::TempDriveLetter() {
    return TempLetterOf(ReadTable());
}

// Gives nothing only for a drive that is not mapped; whether the path exists is not checked. With
// C=/srv/c, "C:\a\..\..\b\" becomes "/srv/c/b/": the second ".." finds no name to remove, and the
// closing separator is kept.
std::optional<std::string> HostPath(const std::string& winPath) {
    if (winPath.size() >= 2 && IsAsciiLetter(winPath[0]) && winPath[1] == ':') {
        auto root = posix::DriveRoot(winPath[0]);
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
            // Converted name by name because the root in front comes from the environment in the
            // host's own bytes and must not be converted as Windows-1252.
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
    // Without a drive, "." and ".." stay in the path for the host to resolve.
    std::string out = Cp1252ToUtf8(winPath);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

// The longest covering root wins. With C=/srv/c and D=/srv/c/data, "/srv/c/data/x" is covered by
// C: (6 characters) and D: (11), so it becomes "D:\x". A path that does not start with "/" gets no
// drive, only "\" separators.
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
        // A root covers whole names only: "/srv/c" does not cover "/srv/cab". The index is read
        // only after the prefix has matched, so it lies within the string or on its terminator.
        bool covers =
            *root == "/" || hostPath == *root ||
            (hostPath.compare(0, root->size(), *root) == 0 && hostPath[root->size()] == '/');
        // The root "/" counts as 0, so any longer root beats it and the path keeps its leading
        // slash: "/home/me" gives "Z:" and then "\home\me".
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
    // The path was the root itself and left nothing after the colon; "D:" alone would not name the
    // root directory in Windows form.
    if (best && out.size() == 2) out += '\\';
    return out;
}

// Empty when the path has no drive or its drive is mapped, so a text comes back only when the
// drive table is what stands in the way.
std::string MissingDriveText(const std::string& winPath, const std::string& belowOption) {
    if (winPath.size() < 2 || !IsAsciiLetter(winPath[0]) || winPath[1] != ':') return {};
    if (posix::DriveRoot(winPath[0])) return {};
    return std::string("drive ") + Upper(winPath[0]) +
           ": is not mapped here (TELBRIX_DRIVES; or extract below a folder with " + belowOption +
           ")";
}

std::string MessagePath(const std::string& path) {
    if (path.empty() || path[0] != '/') return path;
    std::string shown = path;
    std::replace(shown.begin(), shown.end(), '\\', '/');
    return shown;
}

// A path typed with a drive is only recoded, and an absolute host path goes through DrivePath. For
// a relative one, with C=/srv/c and the current directory /srv/c/a, "../b" is joined to "/srv/c/b"
// and becomes "C:\b".
std::string TypedPathToWindows(const std::string& typed) {
    if (typed.size() >= 2 && IsAsciiLetter(typed[0]) && typed[1] == ':') return Utf8ToCp1252(typed);
    if (!typed.empty() && typed[0] == '/') return DrivePath(typed);
    // A relative path is made absolute on the host first, so that the drive
    // that covers it most closely names it (as for an absolute path).
    const std::string cwd = GetCurrentDir();
    if (const auto host = HostPath(cwd)) {
        return DrivePath(JoinNormal(*host, typed));
    }
    // Reached when the current directory is on a drive without a mapping: the typed path is then
    // appended as text, without resolving "..".
    std::string relative = DrivePath(typed); // "\" separators, Windows-1252
    if (relative == ".") relative.clear();
    if (!cwd.empty() && cwd.back() != '\\') return cwd + "\\" + relative;
    return cwd + relative;
}

} // namespace telbrix::platform
