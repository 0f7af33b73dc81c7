// Text output and input for the console front ends, without the C++ stream
// library: a statically linked program that writes only through these links
// neither the library's streams nor its locale machinery (which is most of
// the size of a small static program).
//
// TextOut takes text, characters and integers with <<, like an ostream, and
// `out << platform::flush` (or Flush()) passes what is buffered on. TextIn
// reads lines.
#pragma once

#include <algorithm>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace telbrix::platform {

class TextOut {
  public:
    virtual ~TextOut() = default;

    TextOut& operator<<(std::string_view text) {
        Write(text.data(), text.size());
        return *this;
    }
    TextOut& operator<<(const char* text) { return *this << std::string_view(text); }
    TextOut& operator<<(const std::string& text) { return *this << std::string_view(text); }
    TextOut& operator<<(char c) {
        Write(&c, 1);
        return *this;
    }
    // Integers in decimal (not char and bool, which are no numbers here).
    template <std::integral T>
    requires(!std::is_same_v<T, char> && !std::is_same_v<T, bool>) TextOut& operator<<(T value) {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        Write(digits, static_cast<std::size_t>(result.ptr - digits));
        return *this;
    }
    TextOut& operator<<(TextOut& (*manipulator)(TextOut&)) { return manipulator(*this); }

    // Passes buffered text on to where it goes.
    void Flush() { DoFlush(); }

  protected:
    virtual void Write(const char* text, std::size_t size) = 0;
    virtual void DoFlush() {}
};

// out << flush: as Flush().
inline TextOut& flush(TextOut& out) {
    out.Flush();
    return out;
}

class TextIn {
  public:
    virtual ~TextIn() = default;
    // One line without its line end ('\n'). False at the end of the input
    // (or on a read error) when nothing was read; a last line without a line
    // end is a line. A terminal may give more lines after an end (Ctrl-D).
    virtual bool ReadLine(std::string& line) = 0;
};

// Text gathered in a string (tests, and text put together before it is shown).
class StringOut : public TextOut {
  public:
    const std::string& str() const { return text_; }
    void str(std::string text) { text_ = std::move(text); }

  protected:
    void Write(const char* text, std::size_t size) override { text_.append(text, size); }

  private:
    std::string text_;
};

// Lines from a string.
class StringIn : public TextIn {
  public:
    StringIn() = default;
    explicit StringIn(std::string text) : text_(std::move(text)) {}
    void str(std::string text) {
        text_ = std::move(text);
        at_ = 0;
    }
    // How many characters have been read.
    std::size_t Position() const { return std::min(at_, text_.size()); }

    bool ReadLine(std::string& line) override {
        if (at_ >= text_.size()) return false;
        std::size_t end = text_.find('\n', at_);
        if (end == std::string::npos) end = text_.size();
        line.assign(text_, at_, end - at_);
        at_ = end + 1;
        return true;
    }

  private:
    std::string text_;
    std::size_t at_ = 0;
};

// The process's standard input, output and error. Output to a terminal is
// shown at once; into a file or a pipe it is gathered until a flush and when
// the program ends. Error output is never held back, and what was written to
// the output comes first; reading the input first shows what was written
// (a prompt is seen before the answer is typed). A program uses either these
// or the library's standard streams for a descriptor, not both.
TextIn& StandardInput();
TextOut& StandardOutput();
TextOut& StandardError();

// Flushes the standard output and tells whether everything written to it
// arrived: 0; OutputReaderGone when it is a pipe whose reader has gone (with
// SIGPIPE ignored, see IgnoreBrokenPipe); else the I/O error code of the
// first write that failed (101: the disk is full). After a failure the rest
// of the output is dropped.
inline constexpr int OutputReaderGone = -1;
int StandardOutputError();

} // namespace telbrix::platform
