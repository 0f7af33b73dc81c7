// Text on the terminal: the highlighting sequences, and the width of UTF-8
// text in columns (one per character) for cutting and wrapping it.
#pragma once

#include <string>
#include <vector>

namespace telbrix::platform {

inline constexpr const char* Bold = "\x1b[1m";
inline constexpr const char* Dim = "\x1b[2m";
inline constexpr const char* Hot = "\x1b[1;4m";
inline constexpr const char* Reset = "\x1b[0m";

// Columns of a UTF-8 text (one per character).
int Columns(const std::string& utf8);
// The first columns characters of a UTF-8 text.
std::string Head(const std::string& utf8, int columns);
// A text cut to columns, with "…" where it was cut.
std::string Fit(const std::string& utf8, int columns);
// Word-wrapped lines of a UTF-8 text; a word longer than a line is cut.
std::vector<std::string> Wrap(const std::string& utf8, int columns);
// Windows-1252 text with CR LF breaks as UTF-8 lines. Texts come from
// archives and settings records: control characters within a line show as
// "?", so that none reaches the terminal as an escape sequence.
std::vector<std::string> TextLines(const std::string& text);

} // namespace telbrix::platform
