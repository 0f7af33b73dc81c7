// Text conversions of the Windows back end: Windows-1252 and UTF-8 to and
// from UTF-16, without the code pages of the machine (a German and a Chinese
// Windows convert the same bytes to the same names).
#include "win32_io.h"

#include <array>

namespace telbrix::platform::win32 {
namespace {

// Code points of the bytes 0x80..0x9F; the five bytes without a character
// stand for the C1 control of the same value.
constexpr std::array<wchar_t, 32> High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

std::wstring WideFromCp1252(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out += byte >= 0x80 && byte < 0xA0 ? High[byte - 0x80] : static_cast<wchar_t>(byte);
    }
    return out;
}

std::string Cp1252FromWide(const std::wstring& text, bool* exact) {
    std::string out;
    out.reserve(text.size());
    bool all = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        char byte = '?';
        bool found = false;
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            byte = static_cast<char>(c);
            found = true;
        } else {
            for (std::size_t k = 0; k < High.size() && !found; ++k) {
                if (High[k] == c) {
                    byte = static_cast<char>(0x80 + k);
                    found = true;
                }
            }
        }
        // A surrogate pair is one character outside the code page.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            ++i;
        if (!found) all = false;
        out += byte;
    }
    if (exact) *exact = all;
    return out;
}

std::wstring WideFromUtf8(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string Utf8FromWide(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                          nullptr, nullptr);
    return out;
}

} // namespace telbrix::platform::win32
