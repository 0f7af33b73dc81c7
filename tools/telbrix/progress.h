// The progress line on the terminal and the terminal front end around it.
#pragma once

#include "platform/console_ui.h"
#include "platform/system.h"

#include <iosfwd>
#include <string>

namespace telbrix::tool {

// One line redrawn in place: percent and remaining time. Redrawn at most
// five times a second (and always for 100 percent); silent when disabled.
class ProgressLine {
  public:
    ProgressLine(std::ostream& out, bool enabled) : out_(out), enabled_(enabled) {}
    ~ProgressLine() { Break(); }

    void Update(unsigned percent, platform::TDateTime remaining);
    // Ends a drawn line, so that other output starts on a line of its own.
    void Break();

  private:
    std::ostream& out_;
    bool enabled_;
    bool drawn_ = false;
    platform::TDateTime lastDraw_ = -1;
};

// The terminal front end that ends the progress line before it asks.
class ToolUi : public platform::ConsoleUi {
  public:
    void SetProgress(ProgressLine* progress) { progress_ = progress; }
    platform::TModalResult MessageBox(platform::TMsgDlgType type, const std::string& text,
                                      platform::TMsgDlgButtons buttons) override;

  private:
    ProgressLine* progress_ = nullptr;
};

} // namespace telbrix::tool
