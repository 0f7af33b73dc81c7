// The progress line.
#include "common/progress_line.h"

#include "platform/paths.h"

namespace telbrix {

TProgressLine::TProgressLine(platform::TextOut& out, bool enabled,
                             std::chrono::milliseconds interval, Clock clock)
    : out_(out), enabled_(enabled), interval_(interval), clock_(std::move(clock)) {
    if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
}

TProgressLine::~TProgressLine() {
    // An exception leaving the destructor would end the program.
    try {
        Break();
    } catch (...) {
        // The terminal is gone; nothing is left to end.
    }
}

void TProgressLine::Show(const std::string& step, int percent, const std::string& remaining) {
    if (!enabled_) return;
    const auto now = clock_();
    // The interval only holds back repeats within one step: the first draw, a new step and 100
    // percent are shown at once.
    const bool due = !open_ || step != lastStep_ || percent >= 100 || now - lastDraw_ >= interval_;
    if (!due) return;

    std::string line = platform::Cp1252ToUtf8(step);
    if (!line.empty()) line += "  ";
    const std::string number = std::to_string(percent);
    // Pads the number to three places, so 7, 42 and 100 end in the same column.
    line += std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') + number + " %";
    if (!remaining.empty()) line += "  " + remaining;
    // Blanks over the rest of a longer previous line.
    const std::size_t width = line.size();
    if (width < lastWidth_) line += std::string(lastWidth_ - width, ' ');
    out_ << '\r' << line << platform::flush;

    // The width without the blanks is kept: after 20 and then 15, the next line has only 15 to
    // cover.
    lastWidth_ = width;
    lastStep_ = step;
    lastDraw_ = now;
    open_ = true;
    ++draws_;
}

void TProgressLine::Break() {
    if (!open_) return;
    // Cleared before the output, so that a failed write is not tried again by the destructor.
    open_ = false;
    lastWidth_ = 0;
    out_ << '\n' << platform::flush;
}

} // namespace telbrix
