/*
 * Runs a form as a dialogue on a terminal. Run draws the form, reads one command, lets Execute
 * find the control and Activate click or edit it, then hands out posted messages, until a close is
 * requested or the input ends. A change on the form only sets dirty_; the drawing follows at the
 * next turn of the loop, before a dialog, or from ProcessMessages during a long handler. Handlers
 * run inside Guarded, which turns exceptions into message boxes. hint_ is kept in Windows-1252,
 * while the text written out is UTF-8.
 */
#include "platform/terminal_frontend.h"

#include "front_texts.h"
#include "platform/errors.h"
#include "platform/layout.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "platform/terminal_layout.h"
#include "terminal_text.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace telbrix::platform {

namespace {

// The words that name an edit in its prompt: the label that leads to it,
// else the check box before it, else its group.
std::string Describe(const TForm& form, const TControl* target) {
    const auto& controls = form.Controls();
    for (const TControl* c : controls)
        if (auto* label = ControlAs<TLabel>(c); label && label->FocusControl == target)
            return TerminalText(StripAccelerator(label->Caption()));
    auto it = std::find(controls.begin(), controls.end(), target);
    // The first control has none before it, so begin() must be excluded before it - 1 is formed.
    // The check box counts only if it has the same parent as the target.
    if (it != controls.begin() && it != controls.end()) {
        const TControl* before = *(it - 1);
        if (before->Parent() == target->Parent() && ControlAs<TCheckBox>(before))
            return TerminalText(StripAccelerator(before->Caption()));
    }
    if (target->Parent() && !target->Parent()->Caption().empty())
        return TerminalText(StripAccelerator(target->Parent()->Caption()));
    return target->Name();
}

// The name of a control for the user (UTF-8).
std::string NameOf(const TForm& form, const TControl* c) {
    // An edit is named by its surroundings, as is a control with an empty caption, which would
    // otherwise have no name to show.
    if (IsEdit(c) || c->Caption().empty()) return Describe(form, c);
    return TerminalText(StripAccelerator(c->Caption()));
}

// True for an empty line too. EditText tests for empty first, so there a blank line means one of
// spaces or tabs.
bool IsBlank(const std::string& line) {
    return line.find_first_not_of(" \t") == std::string::npos;
}

// Limits ProcessMessages to about five drawings a second; the other drawings do not wait for it.
constexpr auto RedrawInterval = std::chrono::milliseconds(200);

// What ReadCommand answers for a key that does nothing (an arrow, say).
const std::string NoCommand = "\x01";

} // namespace

// The terminal itself is asked for its abilities. The width is held to 40..100 columns: a window
// of 200 is drawn 100 wide, one of 30 as if it had 40.
TerminalFrontend::TerminalFrontend(TextIn& in, TextOut& out, TextOut& err)
    : ConsoleUi(in, out, err), rawKeys_(platform::InputIsTerminal()),
      ansi_(platform::OutputTakesEscapes()), width_(std::clamp(TerminalSize().columns, 40, 100)) {}

// Here the caller decides on escapes and width instead of the terminal; the width has a lower
// bound only.
TerminalFrontend::TerminalFrontend(TextIn& in, TextOut& out, TextOut& err, bool interactive,
                                   bool ansi, int width)
    : ConsoleUi(in, out, err, interactive), ansi_(ansi), width_(std::max(width, 40)) {
    echoInput_ = true;
}

TerminalFrontend::~TerminalFrontend() {
    // The listener captures this and must not outlive it. Run clears form_ at its normal end, so
    // form_ is still set here only if Run was left early, by an exception for instance.
    if (form_) form_->OnChanged.Remove(changeListener_);
}

// --- Hotkeys ----------------------------------------------------------------

std::vector<TerminalFrontend::THotkey> TerminalFrontend::Hotkeys(const TForm& form) const {
    return TerminalHotkeys(form);
}

// --- Drawing ----------------------------------------------------------------

std::vector<TTerminalLine> TerminalFrontend::Layout(const TForm& form) const {
    TTerminalView view;
    view.width = width_;
    view.hint = hint_;
    view.busy = busy_;
    view.rawKeys = rawKeys_;
    return LayoutTerminalForm(form, view);
}

// Uses the same layout as Draw but writes nothing and leaves dirty_ alone, so it also works when
// no form is running.
std::vector<std::string> TerminalFrontend::Render(const TForm& form) const {
    std::vector<std::string> rendered;
    for (const TTerminalLine& line : Layout(form))
        rendered.push_back(TerminalLineText(line, width_, false));
    return rendered;
}

void TerminalFrontend::Draw(bool inPlace) {
    if (!form_) return;
    TextOut& out = Out();
    const std::vector<TTerminalLine> lines = Layout(*form_);
    if (ansi_) {
        // Each line ends in a line feed, so the cursor needs one row below the last: 24 rows hold
        // 23 lines. One more would scroll the screen.
        const bool fits = static_cast<int>(lines.size()) < TerminalSize().rows;
        // Overwriting from the top avoids flicker, but it is right only if the previous frame did
        // not scroll either; otherwise the screen is cleared first.
        out << (inPlace && fits && drawnInPlace_ ? "\x1b[H" : "\x1b[H\x1b[2J");
        drawnInPlace_ = fits;
        for (const TTerminalLine& line : lines)
            out << TerminalLineText(line, width_, true) << "\x1b[K\n";
        // Removes the rows left below when the previous frame was longer; the escape at the end of
        // each line does the same for longer lines.
        out << "\x1b[J";
    } else {
        for (const TTerminalLine& line : lines)
            out << TerminalLineText(line, width_, false) << '\n';
    }
    out << platform::flush;
    dirty_ = false;
    lastDraw_ = std::chrono::steady_clock::now();
}

// --- The message loop -------------------------------------------------------

int TerminalFrontend::Run(TForm& form) {
    form_ = &form;
    // Only the flag is set, so a handler that changes ten controls costs one drawing, not ten.
    changeListener_ = form.OnChanged.Add([this](TControl*) { dirty_ = true; });
    dirty_ = true;
    // Drawn before Show, so that the form is already visible while its handlers work.
    Draw(false);
    Guarded([&] { form.Show(); });
    DispatchPosted();
    while (!CloseRequested()) {
        if (dirty_) Draw(true);
        std::optional<std::string> command = ReadCommand();
        if (!command) break; // Esc, Ctrl-D or the end of the input
        // Execute is skipped, so the hint on the screen stays and nothing is redrawn.
        if (*command == NoCommand) continue;
        const auto started = std::chrono::steady_clock::now();
        Execute(*command);
        DispatchPosted();
        // Keys typed while a long handler ran were not meant for what
        // follows it.
        if (rawKeys_ && std::chrono::steady_clock::now() - started > std::chrono::seconds(1))
            DiscardTypedKeys();
    }
    // The loop ends before its own drawing when a handler asks to close, so the last changes are
    // shown here.
    if (dirty_) Draw(true);
    form.OnChanged.Remove(changeListener_);
    form_ = nullptr;
    Out() << platform::flush;
    return 0;
}

// Takes messages in batches until none is left, because a handler may post further ones. Once a
// close is requested, the rest of the batch is dropped.
void TerminalFrontend::DispatchPosted() {
    for (;;) {
        std::vector<std::uint32_t> messages = TakePostedMessages();
        if (messages.empty() || !form_) return;
        for (std::uint32_t message : messages) {
            if (CloseRequested()) return;
            Guarded([&] { form_->HandleMessage(message); });
        }
    }
}

// With escapes, Draw starts at the top of the screen, so it has to run before a dialog writes its
// question, not after.
void TerminalFrontend::DrawPending() {
    if (form_ && ansi_ && dirty_) Draw(true);
}

TModalResult TerminalFrontend::MessageBox(TMsgDlgType type, const std::string& text,
                                          TMsgDlgButtons buttons) {
    DrawPending();
    return ConsoleUi::MessageBox(type, text, buttons);
}

std::string TerminalFrontend::InputBox(const std::string& caption, const std::string& prompt,
                                       const std::string& preset) {
    DrawPending();
    return ConsoleUi::InputBox(caption, prompt, preset);
}

bool TerminalFrontend::InputQuery(const std::string& caption, const std::string& prompt,
                                  std::string& text) {
    DrawPending();
    return ConsoleUi::InputQuery(caption, prompt, text);
}

bool TerminalFrontend::SecretQuery(const std::string& caption, const std::string& prompt,
                                   std::string& text) {
    DrawPending();
    return ConsoleUi::SecretQuery(caption, prompt, text);
}

bool TerminalFrontend::ExecuteOpenDialog(TFileDialog& dialog) {
    DrawPending();
    return ConsoleUi::ExecuteOpenDialog(dialog);
}

bool TerminalFrontend::ExecuteSaveDialog(TFileDialog& dialog) {
    DrawPending();
    return ConsoleUi::ExecuteSaveDialog(dialog);
}

void TerminalFrontend::ProcessMessages() {
    // Input waits until the handler returns; the drawing keeps up, a few
    // times a second at most.
    if (!form_ || !ansi_ || !dirty_) return;
    // A change that comes too early is not lost: dirty_ stays set, and a later call or the loop in
    // Run draws it.
    if (std::chrono::steady_clock::now() - lastDraw_ < RedrawInterval) return;
    Draw(true);
}

// Only marks the form for drawing. The key line shows the busy state once ProcessMessages, a
// dialog or the loop draws.
void TerminalFrontend::SetBusyCursor(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    dirty_ = true;
}

// Shows an exception from the handler as an error box, so that Run goes on. dirty_ is set first so
// that the box appears below the form as the handler left it. What is not a std::exception passes
// through.
template <class F> void TerminalFrontend::Guarded(F&& handler) {
    try {
        handler();
    } catch (const EInOutError& error) {
        dirty_ = true;
        MessageBox(TMsgDlgType::mtError, error.Describe(), TMsgDlgButtons::OK);
    } catch (const std::exception& error) {
        dirty_ = true;
        MessageBox(TMsgDlgType::mtError, error.what(), TMsgDlgButtons::OK);
    }
}

// Nothing returned ends Run, an empty string is Enter, NoCommand is ignored, and the rest is a
// command. Without raw keys a whole line is read and trimmed, so "  s " gives "s".
std::optional<std::string> TerminalFrontend::ReadCommand() {
    if (!rawKeys_) {
        std::optional<std::string> line = ReadLine("> ");
        if (!line) return std::nullopt;
        const std::size_t first = line->find_first_not_of(" \t");
        if (first == std::string::npos) return std::string();
        const std::size_t last = line->find_last_not_of(" \t");
        return line->substr(first, last - first + 1);
    }
    Out() << platform::flush;
    TRawKeys raw;
    const std::optional<unsigned char> key = raw.Next();
    if (!key) return std::nullopt;
    const unsigned char c = *key;
    if (c == 3 || c == 4) return std::nullopt; // Ctrl-C, Ctrl-D
    if (c == 27) {
        // An arrow arrives as Esc, "[", "A" in quick succession, so a pause of 30 ms means the key
        // Esc. Were the rest not swallowed, the "A" would be taken for a hotkey.
        if (!raw.MoreWithin(30)) return std::nullopt; // Esc alone
        // An escape sequence (an arrow, a function key): swallow it.
        while (raw.MoreWithin(5) && raw.Next()) {
        }
        return NoCommand;
    }
    if (c == '\r' || c == '\n') return std::string();
    if (c >= 0x80) {
        // The rest of a character beyond ASCII.
        while (raw.MoreWithin(5) && raw.Next()) {
        }
        return NoCommand;
    }
    if (c < 0x20 || c == 0x7F) return NoCommand;
    return std::string(1, static_cast<char>(c));
}

void TerminalFrontend::Execute(const std::string& command) {
    if (!form_) return;
    if (command.empty()) {
        for (TControl* c : form_->Controls())
            if (auto* button = ControlAs<TButton>(c); button && button->Default) {
                Activate(button);
                return;
            }
        return;
    }
    if (command == "?") {
        ShowHelp();
        return;
    }
    // Hotkeys are single bytes compared in upper case, so "s" finds "S". A longer command goes
    // straight on to the message below.
    if (command.size() == 1) {
        const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(command[0])));
        // The first usable control of that key wins, as with accelerators
        // that two controls share.
        TControl* found = nullptr;
        for (const THotkey& hk : Hotkeys(*form_)) {
            if (hk.key != key) continue;
            // A disabled control is kept only until a usable one turns up. If none does, Activate
            // still gets it and reports that it is disabled.
            if (!found || (!Usable(found) && Usable(hk.control))) found = hk.control;
        }
        if (found) {
            Activate(found);
            return;
        }
    }
    // The layout converts the hint from Windows-1252 when drawing, so the UTF-8 message is
    // converted back here.
    hint_ = Utf8ToCp1252(texts::NoFunction(command));
    dirty_ = true;
}

void TerminalFrontend::Activate(TControl* control) {
    // Set before the click, so that a drawing during the handler already shows this hint; dirty_
    // makes it appear even if the handler changes nothing.
    hint_ = control->Hint();
    dirty_ = true;
    if (!Usable(control)) {
        hint_ = Utf8ToCp1252(NameOf(*form_, control)) + texts::DisabledSuffix;
        return;
    }
    if (auto* box = ControlAs<TCheckBox>(control)) {
        Guarded([&] { box->Click(); });
    } else if (auto* button = ControlAs<TButton>(control)) {
        Guarded([&] { button->Click(); });
    } else if (auto* edit = ControlAs<TEdit>(control)) {
        EditText(edit);
    }
}

// The edit stays untouched until EnterText at the end, so every early return keeps the old text.
void TerminalFrontend::EditText(TEdit* edit) {
    TextOut& out = Out();
    const std::string title = Describe(*form_, edit);
    const std::string current = TerminalText(edit->Text());
    out << '\n' << (ansi_ ? Bold : "") << title << (ansi_ ? Reset : "") << '\n';
    std::string entered;
    if (auto* memo = ControlAs<TMemo>(edit)) {
        for (const std::string& line : TextLines(memo->Text()))
            if (!memo->Text().empty()) out << "  \xE2\x94\x82 " << line << '\n';
        out << texts::MemoHint;
        bool first = true;
        for (;;) {
            std::optional<std::string> line = ReadLine("  \xE2\x94\x82 ");
            if (!line) return;                  // cancelled
            if (first && line->empty()) return; // kept
            // "a", "b", "." gives "a\r\nb". A "." as the first line leaves entered empty and so
            // clears the memo, while an empty line after the first becomes part of the text.
            if (*line == ".") break;
            if (!first) entered += "\r\n";
            entered += Utf8ToCp1252(*line);
            if (!FitsWindows1252(*line)) out << texts::OutsideCp1252Becomes;
            first = false;
        }
    } else {
        for (;;) {
            const std::string prompt =
                current.empty() ? std::string(texts::EditEmptyPrompt) : texts::EditPrompt(current);
            std::optional<std::string> line = ReadLine(prompt);
            if (!line || line->empty()) return; // cancelled or kept
            // An empty line keeps the text, so spaces are the way to clear it: entered is still
            // empty here.
            if (IsBlank(*line)) break;
            if (!FitsWindows1252(*line)) {
                out << texts::OnlyCp1252;
                continue;
            }
            entered = Utf8ToCp1252(*line);
            break;
        }
    }
    // MaxLength 0 gives no hint. entered is already Windows-1252, so size() counts one per
    // character, and two for each line break of a memo.
    if (edit->MaxLength != 0 && entered.size() > edit->MaxLength)
        hint_ = texts::CutTo(edit->MaxLength);
    Guarded([&] { edit->EnterText(entered); });
}

void TerminalFrontend::ShowHelp() {
    TextOut& out = Out();
    out << '\n';
    const std::vector<THotkey> keys = Hotkeys(*form_);
    // Listed in the order of the controls, not of the keys; a control without a key is left out.
    for (const TControl* c : form_->Controls()) {
        auto hk = std::find_if(keys.begin(), keys.end(),
                               [c](const THotkey& k) { return k.control == c; });
        if (hk == keys.end()) continue;
        out << "  " << hk->key << "  " << NameOf(*form_, c)
            << (Usable(c) ? "" : texts::DisabledMark) << '\n';
        if (!c->Hint().empty())
            for (const std::string& part : Wrap(TerminalText(c->Hint()), width_ - 8))
                out << "     " << (ansi_ ? Dim : "") << part << (ansi_ ? Reset : "") << '\n';
    }
    ReadLine(texts::PressEnter);
    dirty_ = true;
    // The help has been written below the form, so the next drawing must clear the screen instead
    // of overwriting from the top.
    drawnInPlace_ = false;
}

} // namespace telbrix::platform
