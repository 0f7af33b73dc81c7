// The tool's terminal front end, which ends the progress line before it
// asks.
#pragma once

#include "common/progress_line.h"
#include "platform/console_ui.h"

#include <string>

namespace telbrix::tool {

class ToolUi : public platform::ConsoleUi {
  public:
    void SetProgress(TProgressLine* progress) { progress_ = progress; }
    platform::TModalResult MessageBox(platform::TMsgDlgType type, const std::string& text,
                                      platform::TMsgDlgButtons buttons) override;

  private:
    TProgressLine* progress_ = nullptr;
};

} // namespace telbrix::tool
