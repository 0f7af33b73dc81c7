/*
 * Keeps the state of forms and their controls and reports changes to it, without drawing anything.
 * A setter compares, stores and then, if the value is new, calls NotifyChanged, which passes the
 * sender to the listeners in OnChanged. Controls enter their form's list in the constructor and
 * leave it in the destructor; the form deletes those still there when it goes. Handlers such as
 * OnChange and OnClick run after the listeners, so a listener sees the new value first.
 */
#include "platform/forms.h"

#include <algorithm>

namespace telbrix::platform {

namespace {

unsigned char UpperAscii(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// A static inside a function is built at first use, so the title can be set even while other
// static objects are still being built.
std::string& ApplicationTitleStore() {
    static std::string title;
    return title;
}

} // namespace

// Finds the key after the first single "&", in upper case: "&Ja" gives 'J', "A && &b" gives 'B'.
// An "&" at the very end marks nothing, and without a mark the result is '\0'. Letters outside
// ASCII come back unchanged.
char AcceleratorOf(const std::string& caption) {
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] == '&') {
            ++i; // a literal "&"
            continue;
        }
        return static_cast<char>(UpperAscii(static_cast<unsigned char>(caption[i + 1])));
    }
    return '\0';
}

std::string StripAccelerator(const std::string& caption) {
    std::string plain;
    plain.reserve(caption.size());
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            // Of a pair the first "&" is skipped and the second added below, so "A && B" becomes
            // "A & B"; a single one is dropped, also at the end.
            if (i + 1 < caption.size() && caption[i + 1] == '&')
                ++i;
            else
                continue;
        }
        plain += caption[i];
    }
    return plain;
}

void SetApplicationTitle(const std::string& title) {
    ApplicationTitleStore() = title;
}
const std::string& ApplicationTitle() {
    return ApplicationTitleStore();
}

// --- TControl ---------------------------------------------------------------

TControl::TControl(TForm& form, std::string name, TControl* parent)
    : TComponent(&form), form_(form), name_(std::move(name)), parent_(parent) {
    // The derived part of the control does not exist yet, so Register may only store the pointer.
    form_.Register(this);
}

TControl::~TControl() {
    form_.Unregister(this);
}

void TControl::SetCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    Changed();
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Changed();
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    Changed();
}

void TControl::Changed() {
    form_.NotifyChanged(this);
}

// --- Edits ------------------------------------------------------------------

void TEdit::SetText(const std::string& text) {
    if (text == Text()) return;
    SetCaption(text);
    if (OnChange) OnChange(this);
}

void TEdit::EnterText(const std::string& text) {
    // A MaxLength of 0 means no limit. The limit holds for entered text only; SetText takes any
    // length.
    if (MaxLength != 0 && text.size() > MaxLength)
        SetText(text.substr(0, MaxLength));
    else
        SetText(text);
}

std::vector<std::string> TMemo::Lines() const {
    std::vector<std::string> lines;
    const std::string& text = Text();
    if (text.empty()) return lines;
    std::size_t start = 0;
    for (;;) {
        // "a\r\nb\r\n" gives "a" and "b", while "a\r\n\r\n" gives "a" and an empty line.
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
        if (start == text.size()) break; // a final line break ends the last line
    }
    return lines;
}

void TMemo::SetLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) text += "\r\n";
        text += lines[i];
    }
    SetText(text);
}

// --- Check box, button, progress bar -----------------------------------------

void TCheckBox::SetChecked(bool checked) {
    if (checked == checked_) return;
    checked_ = checked;
    Changed();
    // Also runs when the program, not the user, changes the state.
    if (OnClick) OnClick(this);
}

void TButton::Click() {
    if (OnClick) OnClick(this);
}

void TProgressBar::SetPosition(int position) {
    // Limited before the comparison, so going from 150 to 200 stays at 100 and reports nothing.
    position = std::clamp(position, 0, 100);
    if (position == position_) return;
    position_ = position;
    Changed();
}

// --- TForm ------------------------------------------------------------------

TForm::TForm(UiServices* ui) : TComponent(nullptr), ui_(ui) {}

TForm::~TForm() {
    // The controls go before the form's own members; each takes itself out
    // of controls_ and out of the component list.
    OnChanged = {};
    // Each delete shortens controls_ through Unregister, which ends the loop. The newest goes
    // first, so a control goes before its parent.
    while (!controls_.empty())
        delete controls_.back();
}

void TForm::SetCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    // A null sender stands for the form itself.
    NotifyChanged(nullptr);
}

UiServices& TForm::Ui() const {
    return ui_ ? *ui_ : platform::Ui();
}

TControl* TForm::FindControl(const std::string& name) const {
    for (TControl* control : controls_)
        if (control->Name() == name) return control;
    return nullptr;
}

void TForm::Show() {
    if (OnShow) OnShow(this);
}

void TForm::HandleMessage(std::uint32_t) {}

void TForm::Register(TControl* control) {
    controls_.push_back(control);
}

void TForm::Unregister(TControl* control) {
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

void TForm::NotifyChanged(TControl* sender) {
    OnChanged.Notify(sender);
}

std::size_t TForm::TChangeListeners::Add(Listener listener) {
    listeners_.emplace_back(next_, std::move(listener));
    // Ids only count up, so a removed listener's id is not given out again.
    return next_++;
}

void TForm::TChangeListeners::Remove(std::size_t id) {
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [id](const auto& entry) { return entry.first == id; }),
                     listeners_.end());
}

void TForm::TChangeListeners::Notify(TControl* sender) const {
    // A listener may remove itself or add another: the ones present when the
    // change happened are called, from a copy.
    if (listeners_.empty()) return;
    if (listeners_.size() == 1) {
        // Copied as well, since a listener that removes itself would otherwise destroy the
        // function while it runs.
        const Listener only = listeners_.front().second;
        if (only) only(sender);
        return;
    }
    // A listener removed by an earlier one in this round is therefore still called once.
    const auto present = listeners_;
    for (const auto& entry : present)
        if (entry.second) entry.second(sender);
}

} // namespace telbrix::platform
