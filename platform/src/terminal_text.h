// Text on the terminal: the highlighting sequences, and the width of UTF-8
// text in columns (one per character) for cutting and wrapping it. Inline:
// the self-extractors carry them, and each caller's copy folds into it.
#pragma once

#include "platform/paths.h"

#include <string>
#include <vector>

namespace telbrix::platform {

inline constexpr const char* Bold = "\x1b[1m";
inline constexpr const char* Dim = "\x1b[2m";
inline constexpr const char* Hot = "\x1b[1;4m";
inline constexpr const char* Reset = "\x1b[0m";

// Columns of a UTF-8 text (one per character).
inline int Columns(const std::string& utf8) {
    int n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The first columns characters of a UTF-8 text.
inline std::string Head(const std::string& utf8, int columns) {
    int n = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            if (n == columns) return utf8.substr(0, i);
            ++n;
        }
    }
    return utf8;
}

// A text cut to columns, with "…" where it was cut.
inline std::string Fit(const std::string& utf8, int columns) {
    if (columns <= 0) return "";
    if (Columns(utf8) <= columns) return utf8;
    return Head(utf8, columns - 1) + "\xE2\x80\xA6";
}

// Word-wrapped lines of a UTF-8 text.
inline std::vector<std::string> Wrap(const std::string& utf8, int columns) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    while (start < utf8.size()) {
        std::size_t end = utf8.find(' ', start);
        std::string word = utf8.substr(start, end == std::string::npos ? end : end - start);
        start = end == std::string::npos ? utf8.size() : end + 1;
        if (word.empty()) continue;
        if (!line.empty() && Columns(line) + 1 + Columns(word) > columns) {
            lines.push_back(line);
            line.clear();
        }
        while (Columns(word) > columns) {
            lines.push_back(Head(word, columns));
            word = word.substr(Head(word, columns).size());
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

// Windows-1252 text with CR LF breaks as UTF-8 lines. Texts come from
// archives and settings records: control characters within a line show as
// "?", so that none reaches the terminal as an escape sequence.
inline std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(TerminalText(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

} // namespace telbrix::platform
