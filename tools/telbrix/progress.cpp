// The tool's terminal front end.
#include "progress.h"

namespace telbrix::tool {

platform::TModalResult ToolUi::MessageBox(platform::TMsgDlgType type, const std::string& text,
                                          platform::TMsgDlgButtons buttons) {
    if (progress_ != nullptr) progress_->Break();
    return ConsoleUi::MessageBox(type, text, buttons);
}

} // namespace telbrix::tool
