// Text as the host and the terminal spell it (UTF-8), kept apart by its type
// from the archive's text (Windows-1252: stored paths, titles, messages of
// the restore), which travels in plain std::string. A TUtf8Text is made only
// by one of the named conversions below, so a Windows-1252 string cannot be
// printed unconverted, and a text once converted cannot be converted again.
#pragma once

#include "platform/paths.h"

#include <string>
#include <utility>

namespace telbrix::platform {

class TUtf8Text {
  public:
    TUtf8Text() = default;

    // Text that is UTF-8 already: typed on a command line, a host name, our
    // own English texts.
    static TUtf8Text FromUtf8(std::string utf8) { return TUtf8Text(std::move(utf8)); }
    // Windows-1252 text converted whole (every character has its code point).
    static TUtf8Text FromCp1252(const std::string& cp1252) {
        return TUtf8Text(Cp1252ToUtf8(cp1252));
    }
    // Windows-1252 text from outside (a stored path, a title) as a terminal
    // may show it: control characters and the codes without a character
    // become "?", so that the text cannot send escape sequences.
    static TUtf8Text ForTerminal(const std::string& cp1252) {
        return TUtf8Text(TerminalText(cp1252));
    }

    // The UTF-8 bytes, to write or to compare.
    const std::string& Utf8() const { return text_; }
    // Back to Windows-1252; characters it cannot hold become "?".
    std::string ToCp1252() const { return Utf8ToCp1252(text_); }

    bool operator==(const TUtf8Text&) const = default;

  private:
    explicit TUtf8Text(std::string utf8) : text_(std::move(utf8)) {}

    std::string text_;
};

} // namespace telbrix::platform
