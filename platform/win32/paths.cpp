// Paths on Windows: drive letters are real, so a Windows-form path is the
// host's own form. This layer only converts its Windows-1252 bytes to UTF-16
// exactly, puts the separators right, resolves "." and "..", refuses the
// names that Windows gives a meaning of their own (devices, alternate
// streams, trailing dots and blanks) and adds the "\\?\" prefix for long
// paths. The host path that paths.h hands out is that same path in UTF-8.
#include "platform/paths.h"

#include "platform/files.h"
#include "win32_io.h"

#include <array>
#include <vector>

namespace telbrix::platform {
namespace win32 {
namespace {

bool IsSep(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool IsAsciiLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

wchar_t UpperAscii(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c;
}

bool EqualsNoCase(const std::wstring& a, const wchar_t* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return i == a.size() && !b[i];
}

// The device names that Windows opens in every directory, with or without
// an extension ("NUL.TXT" is the null device too) and with blanks before it.
bool IsDeviceName(const std::wstring& name) {
    std::wstring base = name.substr(0, name.find(L'.'));
    while (!base.empty() && base.back() == L' ')
        base.pop_back();
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
        if (EqualsNoCase(base, device)) return true;
    if (base.size() == 4 &&
        (EqualsNoCase(base.substr(0, 3), L"COM") || EqualsNoCase(base.substr(0, 3), L"LPT"))) {
        // COM0-9 and LPT0-9 (current Windows versions open COM0 and LPT0
        // as devices too), and the superscript digits one to three.
        const wchar_t digit = base[3];
        return (digit >= L'0' && digit <= L'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
    }
    return false;
}

// A name Windows would not keep as it is, or would take as something else.
bool RefusedName(const std::wstring& name) {
    if (name.back() == L'.' || name.back() == L' ') return true;
    for (wchar_t c : name) {
        if (c < 0x20 || c == L'<' || c == L'>' || c == L'"' || c == L'|' || c == L'?' ||
            c == L'*' || c == L':')
            return true;
    }
    return IsDeviceName(name);
}

} // namespace

// Without the prefix that WidePath adds for long paths.
std::wstring WithoutPrefix(const std::wstring& path) {
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + path.substr(8);
    if (path.compare(0, 4, L"\\\\?\\") == 0) return path.substr(4);
    return path;
}

std::wstring CurrentDirectoryWide() {
    std::wstring dir(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data());
        if (n == 0) return std::wstring();
        if (n < dir.size()) {
            dir.resize(n);
            break;
        }
        dir.resize(n);
    }
    return WithoutPrefix(dir);
}

std::optional<std::wstring> WidePathOf(std::wstring path) {
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    // A prefix typed by a user is taken off; the device namespace is refused.
    path = WithoutPrefix(path);
    if (path.compare(0, 4, L"\\\\.\\") == 0) return std::nullopt;
    if (path.empty()) return std::nullopt;

    // The root: "X:\" or "\\server\share\"; a path without one is relative
    // to the current directory (or, starting with "\", to its drive).
    std::wstring root;
    std::size_t rest = 0;
    if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == L':') {
        root = std::wstring{UpperAscii(path[0]), L':', L'\\'};
        rest = 2;
    } else if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
        const std::size_t server = path.find(L'\\', 2);
        if (server == std::wstring::npos || server == 2) return std::nullopt;
        std::size_t share = path.find(L'\\', server + 1);
        if (share == server + 1) return std::nullopt;
        if (share == std::wstring::npos) share = path.size();
        root = path.substr(0, share) + L"\\";
        rest = share;
    } else {
        const std::wstring current = CurrentDirectoryWide();
        if (current.empty()) return std::nullopt;
        if (path[0] == L'\\') {
            if (current.size() < 2 || current[1] != L':') return std::nullopt;
            return WidePathOf(current.substr(0, 2) + path);
        }
        return WidePathOf(current + L"\\" + path);
    }

    std::vector<std::wstring> parts;
    std::size_t i = rest;
    while (i < path.size()) {
        std::size_t j = i;
        while (j < path.size() && path[j] != L'\\')
            ++j;
        std::wstring part = path.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == L".") continue;
        if (part == L"..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        if (RefusedName(part)) return std::nullopt;
        parts.push_back(std::move(part));
    }
    std::wstring out = root;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) out += L'\\';
        out += parts[k];
    }
    if (!parts.empty() && IsSep(path.back())) out += L'\\';
    if (out.size() >= MAX_PATH) {
        if (out.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + out.substr(2);
        return L"\\\\?\\" + out;
    }
    return out;
}

std::optional<std::wstring> WidePath(const std::string& winPath) {
    return WidePathOf(WideFromCp1252(winPath));
}

std::string NarrowPath(const std::wstring& path) {
    bool exact = true;
    std::string narrow = Cp1252FromWide(path, &exact);
    if (exact) return narrow;
    const DWORD n = ::GetShortPathNameW(path.c_str(), nullptr, 0);
    if (n == 0) return narrow;
    std::wstring shortPath(n, L'\0');
    const DWORD got = ::GetShortPathNameW(path.c_str(), shortPath.data(), n);
    if (got == 0 || got >= n) return narrow;
    shortPath.resize(got);
    bool shortExact = true;
    std::string shortNarrow = Cp1252FromWide(shortPath, &shortExact);
    return shortExact ? shortNarrow : narrow;
}

} // namespace win32

std::optional<std::string> HostPath(const std::string& winPath) {
    if (winPath.empty()) return std::string();
    const auto wide = win32::WidePath(winPath);
    if (!wide) return std::nullopt;
    return win32::Utf8FromWide(win32::WithoutPrefix(*wide));
}

std::string DrivePath(const std::string& hostPath) {
    std::string win = Utf8ToCp1252(hostPath);
    for (char& c : win)
        if (c == '/') c = '\\';
    return win;
}

std::string MessagePath(const std::string& path) {
    return path;
}

std::string TypedPathToWindows(const std::string& typed) {
    if (typed.size() >= 2 && typed[1] == ':') return DrivePath(typed);
    const std::wstring wide = win32::WideFromUtf8(typed);
    const DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return DrivePath(typed);
    std::wstring full(n, L'\0');
    const DWORD got = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n) return DrivePath(typed);
    full.resize(got);
    return win32::NarrowPath(win32::WithoutPrefix(full));
}

std::string MissingDriveText(const std::string& winPath, const std::string&) {
    if (winPath.size() < 2 || !win32::IsLetter(winPath[0]) || winPath[1] != ':') return {};
    const char letter = winPath[0] >= 'a' ? static_cast<char>(winPath[0] - 'a' + 'A') : winPath[0];
    const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
    if (::GetDriveTypeW(root) != DRIVE_NO_ROOT_DIR) return {};
    return std::string("drive ") + letter + ": does not exist";
}

bool HostCanHoldPath(const std::string& winPath) {
    return winPath.empty() || win32::WidePath(winPath).has_value();
}

} // namespace telbrix::platform
