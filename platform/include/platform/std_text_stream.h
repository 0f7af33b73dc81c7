// TextOut and TextIn over the C++ library's streams, for programs that write
// through the library anyway (the archive tool, the generator) and for tests.
#pragma once

#include "platform/text_stream.h"

#include <istream>
#include <ostream>

namespace telbrix::platform {

class StdTextOut : public TextOut {
  public:
    explicit StdTextOut(std::ostream& stream) : stream_(stream) {}

  protected:
    void Write(const char* text, std::size_t size) override {
        stream_.write(text, static_cast<std::streamsize>(size));
    }
    void DoFlush() override { stream_.flush(); }

  private:
    std::ostream& stream_;
};

class StdTextIn : public TextIn {
  public:
    explicit StdTextIn(std::istream& stream) : stream_(stream) {}

    // The end of the input is not kept: the next call reads again.
    bool ReadLine(std::string& line) override {
        if (std::getline(stream_, line)) return true;
        stream_.clear();
        return false;
    }

  private:
    std::istream& stream_;
};

} // namespace telbrix::platform
