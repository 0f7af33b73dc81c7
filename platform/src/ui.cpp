// Captions and labels of the standard boxes, the headless front end, and
// the process-wide current front end.
#include "platform/ui.h"

#include "front_texts.h"
#include "platform/paths.h"

#include <cstdio>

namespace telbrix::platform {
namespace {

// Built on the first call, so Ui() has a front end to return even before any SetUi.
HeadlessUi& DefaultUi() {
    static HeadlessUi ui;
    return ui;
}

// Not owned; null stands for the headless front end, so whoever sets it must keep the object alive
// while it is current.
UiServices* g_current = nullptr;

} // namespace

// Where the box offers a choice, the answer is the one that declines: OKCancel gives mrCancel,
// YesNoAll gives mrNo. Only a value outside the three sets reaches mrNone.
TModalResult UnansweredResult(TMsgDlgButtons buttons) {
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

namespace {

// The button's name as the command line says it; "None" when no button was
// taken.
std::string ResultName(TModalResult r) {
    return r == TModalResult::mrNone ? "None" : texts::AnswerName(r);
}

// Caption and text come in Windows-1252 and are converted here; outcome is appended as it is, so a
// caller must pass it in UTF-8 already.
void Report(const std::string& caption, const std::string& text, const std::string& outcome) {
    std::string line =
        Cp1252ToUtf8(caption) + ": " + Cp1252ToUtf8(text) + " -> " + outcome + " (no terminal)\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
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
        // The escape ends at the "t", which is no hex digit; a letter from a to f there would be
        // read into it.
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

// previous_ takes the old pointer before SetUi overwrites it. Scopes can nest, but must end in
// reverse order, or an outer front end is put back too early.
ScopedUi::ScopedUi(UiServices& ui) : previous_(g_current) {
    SetUi(&ui);
}

// A null previous_ brings the headless front end back.
ScopedUi::~ScopedUi() {
    SetUi(previous_);
}

// --- HeadlessUi -------------------------------------------------------------

TModalResult HeadlessUi::MessageBox(TMsgDlgType type, const std::string& text,
                                    TMsgDlgButtons buttons) {
    TModalResult answer = UnansweredResult(buttons);
    Report(MsgDlgCaption(type), text, ResultName(answer));
    return answer;
}

std::string HeadlessUi::InputBox(const std::string& caption, const std::string& prompt,
                                 const std::string& preset) {
    // The preset is converted here because Report leaves the outcome alone.
    Report(caption, prompt, "\"" + Cp1252ToUtf8(preset) + "\" kept");
    return preset;
}

// The caller's value stays untouched, and false tells it that nothing was entered.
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

} // namespace telbrix::platform
