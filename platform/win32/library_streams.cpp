// The library's standard streams through the platform's console-aware ones.
#include "platform/std_text_stream.h"
#include "platform/text_stream.h"

#include <iostream>
#include <streambuf>

namespace telbrix::platform {
namespace {

// Hands every character on to a TextOut; sync() flushes it.
class ToTextOut : public std::streambuf {
  public:
    explicit ToTextOut(TextOut& out) : out_(out) {}

  protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) out_ << traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* text, std::streamsize size) override {
        out_ << std::string_view(text, static_cast<std::size_t>(size));
        return size;
    }
    int sync() override {
        out_.Flush();
        return 0;
    }

  private:
    TextOut& out_;
};

// Reads a TextIn line by line and gives the lines back with their '\n'.
class FromTextIn : public std::streambuf {
  public:
    explicit FromTextIn(TextIn& in) : in_(in) {}

  protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (!in_.ReadLine(line_)) return traits_type::eof();
        line_ += '\n';
        setg(line_.data(), line_.data(), line_.data() + line_.size());
        return traits_type::to_int_type(*gptr());
    }

  private:
    TextIn& in_;
    std::string line_;
};

} // namespace

// The library's std::cout writes through the platform's output once
// RouteLibraryStreams has run; its state then tells what arrived.
int LibraryStandardOutputError() {
    std::cout.flush();
    const int error = StandardOutputError();
    if (error == OutputReaderGone) return OutputReaderGone;
    return error == 0 && std::cout ? 0 : OutputWriteFailed;
}

void RouteLibraryStreams() {
    static ToTextOut out(StandardOutput());
    static ToTextOut err(StandardError());
    static FromTextIn in(StandardInput());
    std::cout.rdbuf(&out);
    std::cerr.rdbuf(&err);
    std::clog.rdbuf(&err);
    std::cin.rdbuf(&in);
}

} // namespace telbrix::platform
