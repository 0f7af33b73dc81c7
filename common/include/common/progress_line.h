// The progress of a long run on one terminal line: the step, the percentage
// and the remaining time, redrawn in place at most a few times a second.
// Silent when the output is no terminal. Used by the self-extractor's and
// the telbrix tool's command lines.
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
    // Ends a drawn line.
    ~TProgressLine();
    TProgressLine(const TProgressLine&) = delete;
    TProgressLine& operator=(const TProgressLine&) = delete;

    // Draws "<step>  <percent> %  <remaining>" (step in Windows-1252; an
    // empty step or remaining text leaves its part out) when the step text
    // changed, the percentage reached 100, or the interval has passed since
    // the last drawing. Blanks cover the rest of a longer previous line.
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
