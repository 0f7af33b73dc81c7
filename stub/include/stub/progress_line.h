// The progress of a command-line extraction on one terminal line: the step,
// the percentage and the remaining time, redrawn in place at most a few
// times a second. Silent when the output is no terminal.
#pragma once

#include "platform/text_stream.h"

#include <chrono>
#include <functional>
#include <string>

namespace telbrix {

class TProgressLine {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // enabled: the output is a terminal. clock: the time source (tests);
    // empty: std::chrono::steady_clock.
    TProgressLine(platform::TextOut& out, bool enabled,
                  std::chrono::milliseconds interval = std::chrono::milliseconds(250),
                  Clock clock = {});

    // Redraws the line when the step text changed, the percentage reached
    // 100, or the interval has passed since the last drawing.
    void Show(const std::string& step, int percent, const std::string& remaining);
    // Ends a drawn line, so that the next output starts on a line of its
    // own.
    void Break();
    // Number of drawings so far.
    int Draws() const { return draws_; }

  private:
    platform::TextOut& out_;
    bool enabled_;
    std::chrono::milliseconds interval_;
    Clock clock_;
    bool open_ = false;
    int draws_ = 0;
    std::string lastStep_;
    std::size_t lastWidth_ = 0;
    std::chrono::steady_clock::time_point lastDraw_{};
};

} // namespace telbrix
