// The progress line and the tool's terminal front end.
#include "progress.h"

#include <ostream>

namespace telbrix::tool {

namespace {
constexpr platform::TDateTime RedrawInterval = 0.2 / 86400.0; // 0.2 s in days
}

void ProgressLine::Update(unsigned percent, platform::TDateTime remaining) {
    if (!enabled_) return;
    const platform::TDateTime now = platform::Now();
    if (percent < 100 && lastDraw_ >= 0 && now - lastDraw_ < RedrawInterval) return;
    lastDraw_ = now;
    out_ << "\r"
         << (percent < 10    ? "  "
             : percent < 100 ? " "
                             : "")
         << percent << "%  " << platform::FormatDateTime("h:nn:ss", remaining) << " remaining "
         << std::flush;
    drawn_ = true;
}

void ProgressLine::Break() {
    if (drawn_) out_ << "\n" << std::flush;
    drawn_ = false;
}

platform::TModalResult ToolUi::MessageBox(platform::TMsgDlgType type, const std::string& text,
                                          platform::TMsgDlgButtons buttons) {
    if (progress_ != nullptr) progress_->Break();
    return ConsoleUi::MessageBox(type, text, buttons);
}

} // namespace telbrix::tool
