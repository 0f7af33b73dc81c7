// Captions and labels of the standard boxes, the headless and the recording
// front ends, and the process-wide current front end.
#include "platform/ui.h"

#include "platform/paths.h"
#include "front_texts.h"

#include <cstdio>

namespace telbrix::platform {
namespace {

HeadlessUi& DefaultUi() {
    static HeadlessUi ui;
    return ui;
}

UiServices* g_current = nullptr;

// The answer of a message box that nobody answers.
TModalResult HeadlessAnswer(TMsgDlgButtons buttons) {
    switch (buttons) {
    case TMsgDlgButtons::OK:
        return TModalResult::mrOK;
    case TMsgDlgButtons::OKCancel:
        return TModalResult::mrCancel;
    case TMsgDlgButtons::YesNoAll:
        return TModalResult::mrNo;
    }
    return TModalResult::mrNone;
}

// The button's name as the command line says it; "None" when no button was
// taken.
std::string ResultName(TModalResult r) {
    return r == TModalResult::mrNone ? "None" : texts::AnswerName(r);
}

void Report(const std::string& caption, const std::string& text, const std::string& outcome) {
    std::string line =
        Cp1252ToUtf8(caption) + ": " + Cp1252ToUtf8(text) + " -> " + outcome + " (no terminal)\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

bool HasExtension(const std::string& path) {
    return ExtractFileName(path).find('.') != std::string::npos;
}

} // namespace

bool UiServices::SecretQuery(const std::string&, const std::string&, std::string&) {
    return false;
}

std::string MsgDlgCaption(TMsgDlgType type) {
    switch (type) {
    case TMsgDlgType::mtError:
        return "Fehler";
    case TMsgDlgType::mtInformation:
        return "Information";
    case TMsgDlgType::mtConfirmation:
        return "Best\xE4tigen";
    }
    return std::string();
}

std::string ButtonLabel(TModalResult button) {
    switch (button) {
    case TModalResult::mrOK:
        return "OK";
    case TModalResult::mrCancel:
        return "Abbrechen";
    case TModalResult::mrYes:
        return "&Ja";
    case TModalResult::mrNo:
        return "&Nein";
    case TModalResult::mrAll:
        return "&Alles";
    case TModalResult::mrNone:
        break;
    }
    return std::string();
}

UiServices& Ui() {
    return g_current ? *g_current : DefaultUi();
}

void SetUi(UiServices* ui) {
    g_current = ui;
}

ScopedUi::ScopedUi(UiServices& ui) : previous_(g_current) {
    SetUi(&ui);
}

ScopedUi::~ScopedUi() {
    SetUi(previous_);
}

// --- HeadlessUi -------------------------------------------------------------

TModalResult HeadlessUi::MessageBox(TMsgDlgType type, const std::string& text,
                                    TMsgDlgButtons buttons) {
    TModalResult answer = HeadlessAnswer(buttons);
    Report(MsgDlgCaption(type), text, ResultName(answer));
    return answer;
}

std::string HeadlessUi::InputBox(const std::string& caption, const std::string& prompt,
                                 const std::string& preset) {
    Report(caption, prompt, "\"" + Cp1252ToUtf8(preset) + "\" kept");
    return preset;
}

bool HeadlessUi::InputQuery(const std::string& caption, const std::string& prompt, std::string&) {
    Report(caption, prompt, "Cancel");
    return false;
}

bool HeadlessUi::ExecuteOpenDialog(TFileDialog& dialog) {
    Report("Open", dialog.Title, "Cancel");
    return false;
}

bool HeadlessUi::ExecuteSaveDialog(TFileDialog& dialog) {
    Report("Save", dialog.Title, "Cancel");
    return false;
}

// --- RecordingUi ------------------------------------------------------------

TModalResult RecordingUi::MessageBox(TMsgDlgType type, const std::string& text,
                                     TMsgDlgButtons buttons) {
    calls.push_back({"MessageBox", text, MsgDlgCaption(type), type, buttons, 0});
    if (messageAnswers.empty()) return HeadlessAnswer(buttons);
    TModalResult answer = messageAnswers.front();
    messageAnswers.pop_front();
    return answer;
}

std::string RecordingUi::InputBox(const std::string& caption, const std::string& prompt,
                                  const std::string& preset) {
    calls.push_back(
        {"InputBox", prompt, caption, TMsgDlgType::mtInformation, TMsgDlgButtons::OKCancel, 0});
    if (inputAnswers.empty()) return preset;
    auto answer = inputAnswers.front();
    inputAnswers.pop_front();
    return answer ? *answer : preset;
}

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
    if (!dialog.DefaultExt.empty() && !dialog.FileName.empty() && !HasExtension(dialog.FileName))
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

std::size_t RecordingUi::Count(const std::string& kind) const {
    std::size_t n = 0;
    for (const auto& call : calls)
        if (call.kind == kind) ++n;
    return n;
}

} // namespace telbrix::platform
