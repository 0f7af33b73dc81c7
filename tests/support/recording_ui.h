// The recording front end of the tests.
#pragma once

#include "platform/ui.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace telbrix::testing {

// A scripted front end for tests: records every call in order and answers
// from queues that the test fills. An empty queue answers as HeadlessUi does
// (without writing anything).
class RecordingUi : public platform::UiServices {
  public:
    struct Call {
        std::string kind; // "MessageBox", "InputBox", "InputQuery", "SecretQuery", "OpenDialog",
                          // "SaveDialog", "ProcessMessages", "BusyCursor",
                          // "PostMessage", "CloseMainWindow"
        std::string text; // message text, prompt, dialog title, ...
        std::string caption;
        platform::TMsgDlgType type = platform::TMsgDlgType::mtInformation;
        platform::TMsgDlgButtons buttons = platform::TMsgDlgButtons::OK;
        std::uint32_t value = 0; // message number, busy flag
    };

    std::deque<platform::TModalResult> messageAnswers;
    std::deque<std::optional<std::string>> inputAnswers;  // nullopt = Cancel
    std::deque<std::optional<std::string>> dialogAnswers; // nullopt = Cancel
    std::deque<std::optional<std::string>> secretAnswers; // nullopt = Cancel

    std::vector<Call> calls;
    std::vector<std::uint32_t> posted; // messages posted and not yet taken
    bool closeRequested = false;
    bool busy = false;

    platform::TModalResult MessageBox(platform::TMsgDlgType type, const std::string& text,
                                      platform::TMsgDlgButtons buttons) override;
    std::string InputBox(const std::string& caption, const std::string& prompt,
                         const std::string& preset) override;
    bool InputQuery(const std::string& caption, const std::string& prompt,
                    std::string& text) override;
    // Recorded as "SecretQuery" with its prompt (never the answer).
    bool SecretQuery(const std::string& caption, const std::string& prompt,
                     std::string& text) override;
    bool ExecuteOpenDialog(platform::TFileDialog& dialog) override;
    bool ExecuteSaveDialog(platform::TFileDialog& dialog) override;
    void ProcessMessages() override;
    void SetBusyCursor(bool busy) override;
    void PostMessage(std::uint32_t message) override;
    void CloseMainWindow() override;

    // Texts of the message boxes shown so far, in order.
    std::vector<std::string> Messages() const;
    std::size_t Count(const std::string& kind) const;
};

} // namespace telbrix::testing
