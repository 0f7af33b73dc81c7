/*
 * Plays the user in tests: each service call is first appended to calls, then answered from the
 * front of a queue that the test filled beforehand. Each answer is used once, and a call that
 * finds its queue empty gets a fixed fallback instead of blocking. The two input calls share
 * inputAnswers and the two file dialogs share dialogAnswers, so a test must queue answers in the
 * order in which the code under test asks.
 */
#include "recording_ui.h"

#include "platform/paths.h"

namespace telbrix::testing {

using platform::TFileDialog;
using platform::TModalResult;
using platform::TMsgDlgButtons;
using platform::TMsgDlgType;

TModalResult RecordingUi::MessageBox(TMsgDlgType type, const std::string& text,
                                     TMsgDlgButtons buttons) {
    calls.push_back({"MessageBox", text, platform::MsgDlgCaption(type), type, buttons, 0});
    if (messageAnswers.empty()) return platform::UnansweredResult(buttons);
    TModalResult answer = messageAnswers.front();
    messageAnswers.pop_front();
    return answer;
}

// Cancel and an empty queue both return preset, so the caller cannot tell them from a user who
// accepted the preset.
std::string RecordingUi::InputBox(const std::string& caption, const std::string& prompt,
                                  const std::string& preset) {
    calls.push_back(
        {"InputBox", prompt, caption, TMsgDlgType::mtInformation, TMsgDlgButtons::OKCancel, 0});
    if (inputAnswers.empty()) return preset;
    auto answer = inputAnswers.front();
    inputAnswers.pop_front();
    return answer ? *answer : preset;
}

// Unlike InputBox, this reports Cancel: the result is false and text keeps what the caller put in.
// An empty answer still counts as OK and clears text.
bool RecordingUi::InputQuery(const std::string& caption, const std::string& prompt,
                             std::string& text) {
    calls.push_back(
        {"InputQuery", prompt, caption, TMsgDlgType::mtInformation, TMsgDlgButtons::OKCancel, 0});
    if (inputAnswers.empty()) return false;
    auto answer = inputAnswers.front();
    inputAnswers.pop_front();
    if (!answer) return false;
    text = *answer;
    return true;
}

// Works as InputQuery does but takes from its own queue, so secrets and plain inputs can be
// scripted independently.
bool RecordingUi::SecretQuery(const std::string& caption, const std::string& prompt,
                              std::string& text) {
    calls.push_back(
        {"SecretQuery", prompt, caption, TMsgDlgType::mtInformation, TMsgDlgButtons::OKCancel, 0});
    if (secretAnswers.empty()) return false;
    auto answer = secretAnswers.front();
    secretAnswers.pop_front();
    if (!answer) return false;
    text = *answer;
    return true;
}

// On Cancel dialog.FileName is left unchanged; the answer is taken as given, with no check that
// the file exists.
bool RecordingUi::ExecuteOpenDialog(TFileDialog& dialog) {
    calls.push_back({"OpenDialog", dialog.Title, "", TMsgDlgType::mtInformation,
                     TMsgDlgButtons::OKCancel, dialog.Options});
    if (dialogAnswers.empty()) return false;
    auto answer = dialogAnswers.front();
    dialogAnswers.pop_front();
    if (!answer) return false;
    dialog.FileName = *answer;
    return true;
}

bool RecordingUi::ExecuteSaveDialog(TFileDialog& dialog) {
    calls.push_back({"SaveDialog", dialog.Title, "", TMsgDlgType::mtInformation,
                     TMsgDlgButtons::OKCancel, dialog.Options});
    if (dialogAnswers.empty()) return false;
    auto answer = dialogAnswers.front();
    dialogAnswers.pop_front();
    if (!answer) return false;
    dialog.FileName = *answer;
    // Only the file name part is searched for a dot. With DefaultExt "dat" the answer "backup"
    // becomes "backup.dat", while "backup.txt" stays. DefaultExt is expected without its dot.
    if (!dialog.DefaultExt.empty() && !dialog.FileName.empty() &&
        platform::ExtractFileName(dialog.FileName).find('.') == std::string::npos)
        dialog.FileName += "." + dialog.DefaultExt;
    return true;
}

void RecordingUi::ProcessMessages() {
    calls.push_back({"ProcessMessages", "", "", TMsgDlgType::mtInformation, TMsgDlgButtons::OK, 0});
}

void RecordingUi::SetBusyCursor(bool isBusy) {
    calls.push_back(
        {"BusyCursor", "", "", TMsgDlgType::mtInformation, TMsgDlgButtons::OK, isBusy ? 1u : 0u});
    busy = isBusy;
}

void RecordingUi::PostMessage(std::uint32_t message) {
    calls.push_back(
        {"PostMessage", "", "", TMsgDlgType::mtInformation, TMsgDlgButtons::OK, message});
    // Only stored, not delivered; nothing in this class removes entries from posted.
    posted.push_back(message);
}

void RecordingUi::CloseMainWindow() {
    calls.push_back({"CloseMainWindow", "", "", TMsgDlgType::mtInformation, TMsgDlgButtons::OK, 0});
    closeRequested = true;
}

std::vector<std::string> RecordingUi::Messages() const {
    std::vector<std::string> out;
    for (const auto& call : calls)
        if (call.kind == "MessageBox") out.push_back(call.text);
    return out;
}

// Compares kind exactly, so a misspelt kind gives 0 rather than an error.
std::size_t RecordingUi::Count(const std::string& kind) const {
    std::size_t n = 0;
    for (const auto& call : calls)
        if (call.kind == kind) ++n;
    return n;
}

} // namespace telbrix::testing
