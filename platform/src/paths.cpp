// Windows-form path algorithms and the Windows-1252 <-> UTF-8 conversion:
// the parts of paths.h that are the same on every platform.
#include "platform/paths.h"

#include <array>

namespace telbrix::platform {
namespace {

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

std::string ExtractFilePath(const std::string& path) {
    std::size_t pos = path.find_last_of("\\/:");
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string ExtractFileName(const std::string& path) {
    std::size_t pos = path.find_last_of("\\/:");
    return pos == std::string::npos ? path : path.substr(pos + 1);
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

namespace {

// The code point of the UTF-8 sequence that begins at text[i], and its
// length in bytes; 0 where no valid sequence begins (a stray continuation
// byte, a cut or overlong sequence, a value beyond U+10FFFF).
int DecodeUtf8At(const std::string& text, std::size_t i, char32_t& cp) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    const int len = (c >= 0xC2 && c <= 0xDF)   ? 2
                    : (c >= 0xE0 && c <= 0xEF) ? 3
                    : (c >= 0xF0 && c <= 0xF4) ? 4
                                               : 0;
    if (len == 0 || i + static_cast<std::size_t>(len) > text.size()) return 0;
    cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    return len;
}

} // namespace

std::string Utf8ToCp1252(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const int len = DecodeUtf8At(text, i, cp);
        if (len == 0) {
            out += '?';
            ++i;
            continue;
        }
        if (len == 1)
            out += text[i];
        else
            out += ToCp1252(cp);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

bool FitsWindows1252(const std::string& utf8) {
    return Cp1252ToUtf8(Utf8ToCp1252(utf8)) == utf8;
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
    for (std::size_t i = 0; i < hostText.size();) {
        char32_t cp = 0;
        const int len = DecodeUtf8At(hostText, i, cp);
        if (len == 1) {
            out += (cp < 0x20 || cp == 0x7F) ? '?' : hostText[i];
            ++i;
            continue;
        }
        // Surrogates and the C1 controls have no place in a name shown.
        if (len == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0x80 && cp < 0xA0)) {
            out += '?';
            ++i;
            continue;
        }
        out.append(hostText, i, static_cast<std::size_t>(len));
        i += static_cast<std::size_t>(len);
    }
    return out;
}

} // namespace telbrix::platform
