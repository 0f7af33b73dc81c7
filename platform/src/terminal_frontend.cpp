#include "platform/terminal_frontend.h"

#include "front_texts.h"
#include "platform/errors.h"
#include "platform/layout.h"
#include "platform/paths.h"
#include "platform/terminal.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace telbrix::platform {

namespace {

// --- Text on the terminal ---------------------------------------------------

const char* const Bold = "\x1b[1m";
const char* const Dim = "\x1b[2m";
const char* const Hot = "\x1b[1;4m";
const char* const Reset = "\x1b[0m";

// Columns of a UTF-8 text (one per character).
int Columns(const std::string& utf8) {
    int n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The first columns characters of a UTF-8 text.
std::string Head(const std::string& utf8, int columns) {
    int n = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            if (n == columns) return utf8.substr(0, i);
            ++n;
        }
    }
    return utf8;
}

// A text cut to columns, with "…" where it was cut.
std::string Fit(const std::string& utf8, int columns) {
    if (columns <= 0) return "";
    if (Columns(utf8) <= columns) return utf8;
    return Head(utf8, columns - 1) + "\xE2\x80\xA6";
}

// Word-wrapped lines of a UTF-8 text.
std::vector<std::string> Wrap(const std::string& utf8, int columns) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    while (start < utf8.size()) {
        std::size_t end = utf8.find(' ', start);
        std::string word = utf8.substr(start, end == std::string::npos ? end : end - start);
        start = end == std::string::npos ? utf8.size() : end + 1;
        if (word.empty()) continue;
        if (!line.empty() && Columns(line) + 1 + Columns(word) > columns) {
            lines.push_back(line);
            line.clear();
        }
        while (Columns(word) > columns) {
            lines.push_back(Head(word, columns));
            word = word.substr(Head(word, columns).size());
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

// Windows-1252 text with CR LF breaks as UTF-8 lines. Texts come from
// archives and settings records: control characters within a line show as
// "?", so that none reaches the terminal as an escape sequence.
std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(TerminalText(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// A piece of a drawn line: its plain and its highlighted form. A field
// stretches to the room that the other pieces of its line leave.
struct Piece {
    std::string plain;
    std::string styled;
    bool field = false;
    std::string fieldText; // UTF-8
    bool enabled = true;
};

Piece Plain(const std::string& utf8, const char* style = nullptr) {
    Piece p;
    p.plain = utf8;
    p.styled = style ? std::string(style) + utf8 + Reset : utf8;
    return p;
}

// A caption with its accelerator: "[S]earch..." plain, underlined letter
// highlighted. A disabled control shows no hotkey, and is dimmed.
Piece CaptionPiece(const std::string& caption, bool enabled, bool showHotkey,
                   const std::string& before = "", const std::string& after = "") {
    const std::string text = TerminalText(StripAccelerator(caption));
    const char key = AcceleratorOf(caption);
    std::size_t at = std::string::npos;
    if (key != '\0' && showHotkey && enabled) {
        // Where the marked character stands in the caption without marks.
        for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
            if (caption[i] != '&') continue;
            if (caption[i + 1] != '&') {
                at = TerminalText(StripAccelerator(caption.substr(0, i))).size();
                break;
            }
            ++i;
        }
    }
    Piece p;
    if (at == std::string::npos || at >= text.size()) {
        p.plain = before + text + after;
        p.styled = enabled ? p.plain : std::string(Dim) + p.plain + Reset;
        return p;
    }
    const std::string head = text.substr(0, at);
    std::size_t length = 1; // the whole UTF-8 character
    while (at + length < text.size() &&
           (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
        ++length;
    const std::string letter = text.substr(at, length);
    const std::string tail = text.substr(at + length);
    p.plain = before + head + "[" + letter + "]" + tail + after;
    p.styled = before + head + Hot + letter + Reset + tail + after;
    return p;
}

Piece NumberPiece(char key, bool enabled) {
    if (key == '\0' || !enabled) return Plain("    ");
    Piece p;
    p.plain = std::string("(") + key + ") ";
    p.styled = std::string("(") + Hot + key + Reset + ") ";
    return p;
}

Piece FieldPiece(const std::string& textUtf8, bool enabled) {
    Piece p;
    p.field = true;
    p.fieldText = textUtf8;
    p.enabled = enabled;
    return p;
}

bool IsEdit(const TControl* c) {
    return ControlAs<TEdit>(c) != nullptr;
}

// A control a command can act on.
bool Actionable(const TControl* c) {
    if (auto* edit = ControlAs<TEdit>(c)) return !edit->ReadOnly;
    return ControlAs<TCheckBox>(c) || ControlAs<TButton>(c);
}

bool Shown(const TControl* c) {
    return ControlShown(c);
}

bool Usable(const TControl* c) {
    for (; c; c = c->Parent())
        if (!c->Enabled() || !c->Visible()) return false;
    return true;
}

// The words that name an edit in its prompt: the label that leads to it,
// else the check box before it, else its group.
std::string Describe(const TForm& form, const TControl* target) {
    const auto& controls = form.Controls();
    for (const TControl* c : controls)
        if (auto* label = ControlAs<TLabel>(c); label && label->FocusControl == target)
            return TerminalText(StripAccelerator(label->Caption()));
    auto it = std::find(controls.begin(), controls.end(), target);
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
    if (IsEdit(c) || c->Caption().empty()) return Describe(form, c);
    return TerminalText(StripAccelerator(c->Caption()));
}

bool IsBlank(const std::string& line) {
    return line.find_first_not_of(" \t") == std::string::npos;
}

constexpr auto RedrawInterval = std::chrono::milliseconds(200);

// What ReadCommand answers for a key that does nothing (an arrow, say).
const std::string NoCommand = "\x01";

} // namespace

struct TerminalFrontend::Line {
    std::vector<Piece> pieces;
    int indent = 2;
};

TerminalFrontend::TerminalFrontend(TextIn& in, TextOut& out, TextOut& err)
    : ConsoleUi(in, out, err), rawKeys_(platform::InputIsTerminal()), ansi_(platform::OutputTakesEscapes()),
      width_(std::clamp(TerminalSize().columns, 40, 100)) {}

TerminalFrontend::TerminalFrontend(TextIn& in, TextOut& out, TextOut& err,
                                   bool interactive, bool ansi, int width)
    : ConsoleUi(in, out, err, interactive), ansi_(ansi), width_(std::max(width, 40)) {
    echoInput_ = true;
}

TerminalFrontend::~TerminalFrontend() {
    if (form_) form_->OnChanged.Remove(changeListener_);
}

// --- Hotkeys ----------------------------------------------------------------

std::vector<TerminalFrontend::THotkey> TerminalFrontend::Hotkeys(const TForm& form) const {
    std::vector<THotkey> keys;
    std::vector<char> used;
    // A control's own accelerator first, then a label's, then a group's
    // (which goes to the group's first edit).
    for (int pass = 0; pass < 3; ++pass) {
        for (TControl* c : form.Controls()) {
            const char key = AcceleratorOf(c->Caption());
            if (key == '\0' || !Shown(c)) continue;
            TControl* target = nullptr;
            if (pass == 0 && Actionable(c) && !IsEdit(c)) {
                target = c;
            } else if (auto* label = ControlAs<TLabel>(c); pass == 1 && label) {
                target = label->FocusControl;
            } else if (pass == 2 && c->IsContainer()) {
                for (TControl* child : form.Controls())
                    if (child->Parent() == c && IsEdit(child) && Actionable(child)) {
                        target = child;
                        break;
                    }
            } else {
                continue;
            }
            used.push_back(key);
            if (target && Shown(target)) keys.push_back({target, key, false});
        }
    }
    // Numbers for the controls that no accelerator reaches.
    char next = '1';
    for (TControl* c : form.Controls()) {
        if (!Actionable(c) || !Shown(c)) continue;
        const bool reached = std::any_of(keys.begin(), keys.end(),
                                         [c](const THotkey& hk) { return hk.control == c; });
        if (reached) continue;
        while (next <= '9' && std::find(used.begin(), used.end(), next) != used.end())
            ++next;
        if (next > '9') break;
        keys.push_back({c, next++, true});
    }
    return keys;
}

// --- Drawing ----------------------------------------------------------------

std::vector<TerminalFrontend::Line> TerminalFrontend::Layout(const TForm& form) const {
    const int inner = width_ - 2;
    std::vector<Line> lines;
    std::map<const TControl*, char> numbers;
    std::vector<char> live; // accelerators that lead to a control
    for (const THotkey& hk : Hotkeys(form)) {
        if (hk.numbered)
            numbers[hk.control] = hk.key;
        else
            live.push_back(hk.key);
    }
    auto leads = [&](const TControl* c) {
        return std::find(live.begin(), live.end(), AcceleratorOf(c->Caption())) != live.end();
    };
    auto numberOf = [&](const TControl* c) {
        auto it = numbers.find(c);
        return it == numbers.end() ? '\0' : it->second;
    };

    // The title.
    {
        Line title;
        title.indent = 1;
        title.pieces.push_back(Plain(Fit(TerminalText(form.Caption()), inner), Bold));
        lines.push_back(title);
        Line rule;
        rule.indent = 1;
        std::string bar;
        for (int i = 0; i < inner; ++i)
            bar += "\xE2\x95\x90"; // ═
        rule.pieces.push_back(Plain(bar));
        lines.push_back(rule);
    }

    const TFormLayout layout = LayoutForm(form);
    const TStatusBar* status = layout.status;
    for (const TLayoutRow& row : layout.rows) {
        if (row.kind == TLayoutRow::TKind::Heading) {
            const TControl* c = row.cells.front().control;
            Line heading;
            heading.indent = 1;
            Piece caption = CaptionPiece(c->Caption(), Usable(c), leads(c),
                                         "\xE2\x94\x80\xE2\x94\x80 ", " ");
            const int rest = inner - Columns(caption.plain);
            std::string bar;
            for (int i = 0; i < rest; ++i)
                bar += "\xE2\x94\x80"; // ─
            caption.plain += bar;
            caption.styled += bar;
            heading.pieces.push_back(caption);
            lines.push_back(heading);
            continue;
        }
        Line line;
        std::size_t first = 0;
        if (row.labelledEdit) {
            // "Title of selfextractor: [....]" on one line with its edit.
            const TControl* label = row.cells[0].control;
            const auto* edit = ControlAs<TEdit>(row.cells[1].control);
            line.pieces.push_back(CaptionPiece(label->Caption(), Usable(edit), true, "", ": "));
            line.pieces.push_back(FieldPiece(TerminalText(edit->Text()), Usable(edit)));
            first = 2;
        }
        for (std::size_t i = first; i < row.cells.size(); ++i) {
            const TControl* c = row.cells[i].control;
            const bool enabled = Usable(c);
            // A cell after the first stands on the line of the one before it.
            const bool joins = i > 0;
            if (joins) {
                // Edits beside check boxes line up in one column.
                int used = line.indent;
                for (const Piece& p : line.pieces)
                    used += Columns(p.plain);
                const int column =
                    row.cells[i].middleColumn ? std::max(used + 2, inner / 2) : used + 2;
                line.pieces.push_back(
                    Plain(std::string(static_cast<std::size_t>(column - used), ' ')));
            }
            switch (c->Kind()) {
            case TControlKind::Label: {
                const auto* label = ControlAs<TLabel>(c);
                const std::string text = TerminalText(StripAccelerator(label->Caption()));
                if (joins) {
                    line.pieces.push_back(Plain(text));
                } else if (AcceleratorOf(label->Caption()) != '\0' ||
                           Columns(text) <= inner - 2) {
                    line.pieces.push_back(CaptionPiece(
                        label->Caption(), !label->FocusControl || Usable(label->FocusControl),
                        leads(label), "", label->FocusControl ? ":" : ""));
                } else {
                    for (const std::string& part : Wrap(text, inner - 2)) {
                        Line wrapped;
                        wrapped.pieces.push_back(Plain(part));
                        lines.push_back(wrapped);
                    }
                }
                break;
            }
            case TControlKind::Memo: {
                const char key = numberOf(c);
                bool firstLine = true;
                for (const std::string& text : TextLines(ControlAs<TMemo>(c)->Text())) {
                    Line memoLine;
                    memoLine.pieces.push_back(firstLine ? NumberPiece(key, enabled)
                                                        : Plain("    "));
                    memoLine.pieces.push_back(Plain("\xE2\x94\x82 ")); // │
                    memoLine.pieces.push_back(
                        Plain(Fit(text, inner - 8), enabled ? nullptr : Dim));
                    lines.push_back(memoLine);
                    firstLine = false;
                }
                break;
            }
            case TControlKind::Edit:
                if (!joins || numberOf(c) != '\0')
                    line.pieces.push_back(NumberPiece(numberOf(c), enabled));
                line.pieces.push_back(
                    FieldPiece(TerminalText(ControlAs<TEdit>(c)->Text()), enabled));
                break;
            case TControlKind::CheckBox: {
                const auto* box = ControlAs<TCheckBox>(c);
                line.pieces.push_back(CaptionPiece(box->Caption(), enabled, true,
                                                   box->Checked() ? "[x] " : "[ ] "));
                break;
            }
            case TControlKind::Button:
                if (numberOf(c) != '\0') line.pieces.push_back(NumberPiece(numberOf(c), enabled));
                line.pieces.push_back(CaptionPiece(c->Caption(), enabled, true, "<", ">"));
                break;
            case TControlKind::ProgressBar: {
                const int position = ControlAs<TProgressBar>(c)->Position();
                const int cells = std::max(10, std::min(50, inner - 30));
                const int filled = position * cells / 100;
                std::string drawn = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                                    std::string(static_cast<std::size_t>(cells - filled), '.') +
                                    "] ";
                std::string percent = std::to_string(position) + "%";
                drawn += std::string(4 - std::min<std::size_t>(4, percent.size()), ' ') + percent;
                line.pieces.push_back(Plain(drawn));
                break;
            }
            case TControlKind::StatusBar:
            case TControlKind::GroupBox:
            case TControlKind::Panel:
                break; // never in a row of cells
            }
        }
        if (!line.pieces.empty()) lines.push_back(line);
    }

    // The bottom: status line, the hint of the control last used, the keys.
    Line rule;
    rule.indent = 1;
    std::string bar;
    for (int i = 0; i < inner; ++i)
        bar += "\xE2\x94\x80";
    rule.pieces.push_back(Plain(bar));
    lines.push_back(rule);
    if (status) {
        Line row;
        row.pieces.push_back(Plain(Fit(TerminalText(status->SimpleText()), inner - 2)));
        lines.push_back(row);
    }
    if (!hint_.empty()) {
        for (const std::string& part : Wrap(TerminalText(hint_), inner - 2)) {
            Line row;
            row.pieces.push_back(Plain(part, Dim));
            lines.push_back(row);
        }
    }
    Line keys;
    if (busy_) {
        keys.pieces.push_back(Plain(texts::Busy, Dim));
    } else {
        std::string text = texts::KeysChoose;
        for (const TControl* c : form.Controls())
            if (auto* button = ControlAs<TButton>(c); button && button->Default)
                text += texts::KeysEnter + TerminalText(StripAccelerator(button->Caption()));
        text += texts::KeysHints;
        text += rawKeys_ ? texts::KeysEndByEscape : texts::KeysEndByInput;
        keys.pieces.push_back(Plain(Fit(text, inner - 2), Dim));
    }
    lines.push_back(keys);
    return lines;
}

// One drawn line: plain (for Render and a drawing without a terminal) or
// with its highlighting and the fields underlined.
std::string TerminalFrontend::LineText(const Line& line, bool styled) const {
    int fixed = line.indent;
    for (const Piece& p : line.pieces)
        if (!p.field) fixed += Columns(p.plain);
    std::string text(static_cast<std::size_t>(line.indent), ' ');
    for (const Piece& p : line.pieces) {
        if (!p.field) {
            text += styled ? p.styled : p.plain;
            continue;
        }
        const int room = std::max(8, width_ - 1 - fixed - 2);
        const std::string shown = Fit(p.fieldText, room);
        const std::string padded =
            shown + std::string(static_cast<std::size_t>(room - Columns(shown)), ' ');
        if (styled)
            text += "[" + std::string(p.enabled ? "\x1b[4m" : Dim) + padded + Reset + "]";
        else
            text += "[" + padded + "]";
    }
    if (!styled)
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
    return text;
}

std::vector<std::string> TerminalFrontend::Render(const TForm& form) const {
    std::vector<std::string> rendered;
    for (const Line& line : Layout(form))
        rendered.push_back(LineText(line, false));
    return rendered;
}

void TerminalFrontend::Draw(bool inPlace) {
    if (!form_) return;
    TextOut& out = Out();
    const std::vector<Line> lines = Layout(*form_);
    if (ansi_) {
        const bool fits = static_cast<int>(lines.size()) < TerminalSize().rows;
        out << (inPlace && fits && drawnInPlace_ ? "\x1b[H" : "\x1b[H\x1b[2J");
        drawnInPlace_ = fits;
        for (const Line& line : lines)
            out << LineText(line, true) << "\x1b[K\n";
        out << "\x1b[J";
    } else {
        for (const Line& line : lines)
            out << LineText(line, false) << '\n';
    }
    out << platform::flush;
    dirty_ = false;
    lastDraw_ = std::chrono::steady_clock::now();
}

// --- The message loop -------------------------------------------------------

int TerminalFrontend::Run(TForm& form) {
    form_ = &form;
    changeListener_ = form.OnChanged.Add([this](TControl*) { dirty_ = true; });
    dirty_ = true;
    Draw(false);
    Guarded([&] { form.Show(); });
    DispatchPosted();
    while (!CloseRequested()) {
        if (dirty_) Draw(true);
        std::optional<std::string> command = ReadCommand();
        if (!command) break; // Esc, Ctrl-D or the end of the input
        if (*command == NoCommand) continue;
        const auto started = std::chrono::steady_clock::now();
        Execute(*command);
        DispatchPosted();
        // Keys typed while a long handler ran were not meant for what
        // follows it.
        if (rawKeys_ && std::chrono::steady_clock::now() - started > std::chrono::seconds(1))
            DiscardTypedKeys();
    }
    if (dirty_) Draw(true);
    form.OnChanged.Remove(changeListener_);
    form_ = nullptr;
    Out() << platform::flush;
    return 0;
}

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
    if (std::chrono::steady_clock::now() - lastDraw_ < RedrawInterval) return;
    Draw(true);
}

void TerminalFrontend::SetBusyCursor(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    dirty_ = true;
}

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
    if (command.size() == 1) {
        const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(command[0])));
        // The first usable control of that key wins, as with accelerators
        // that two controls share.
        TControl* found = nullptr;
        for (const THotkey& hk : Hotkeys(*form_)) {
            if (hk.key != key) continue;
            if (!found || (!Usable(found) && Usable(hk.control))) found = hk.control;
        }
        if (found) {
            Activate(found);
            return;
        }
    }
    hint_ = Utf8ToCp1252(texts::NoFunction(command));
    dirty_ = true;
}

void TerminalFrontend::Activate(TControl* control) {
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
            if (IsBlank(*line)) break;
            if (!FitsWindows1252(*line)) {
                out << texts::OnlyCp1252;
                continue;
            }
            entered = Utf8ToCp1252(*line);
            break;
        }
    }
    if (edit->MaxLength != 0 && entered.size() > edit->MaxLength)
        hint_ = texts::CutTo(edit->MaxLength);
    Guarded([&] { edit->EnterText(entered); });
}

void TerminalFrontend::ShowHelp() {
    TextOut& out = Out();
    out << '\n';
    const std::vector<THotkey> keys = Hotkeys(*form_);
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
    drawnInPlace_ = false;
}

} // namespace telbrix::platform
