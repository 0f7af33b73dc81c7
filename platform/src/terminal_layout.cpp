/*
 * Turns a form into lines for a terminal. LayoutTerminalForm puts title, rows and foot together
 * from the rows of LayoutForm; TerminalLineText then makes a string of each line. A piece carries
 * its text twice, plain and with escapes, and widths are measured on the plain one, since escapes
 * take no columns. An edit becomes a field piece whose width is settled only when the line is
 * written. TerminalHotkeys serves both the drawing and the front end, so the keys shown come from
 * the same list as the keys obeyed.
 */
#include "platform/terminal_layout.h"

#include "front_texts.h"
#include "platform/layout.h"
#include "platform/paths.h"
#include "terminal_text.h"

#include <algorithm>
#include <utility>

namespace telbrix::platform {

namespace {

// plain must hold no escapes, because Columns measures it; the style goes into styled only and is
// reset after the text.
TTerminalPiece Plain(const std::string& utf8, const char* style = nullptr) {
    TTerminalPiece p;
    p.plain = utf8;
    p.styled = style ? std::string(style) + utf8 + Reset : utf8;
    return p;
}

// A caption with its accelerator: "[S]earch..." plain, underlined letter
// highlighted. A disabled control shows no hotkey, and is dimmed.
TTerminalPiece CaptionPiece(const std::string& caption, bool enabled, bool showHotkey,
                            const std::string& before = "", const std::string& after = "") {
    const std::string text = TerminalText(StripAccelerator(caption));
    const char key = AcceleratorOf(caption);
    std::size_t at = std::string::npos;
    if (key != '\0' && showHotkey && enabled) {
        // Where the marked character stands in the caption without marks.
        for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
            if (caption[i] != '&') continue;
            if (caption[i + 1] != '&') {
                // The place is counted in bytes of the converted text, where a character may take
                // more bytes than in the caption: in "Ö&ffnen" the mark stands at 1, but the "f"
                // at 2.
                at = TerminalText(StripAccelerator(caption.substr(0, i))).size();
                break;
            }
            // "&&" stands for a real ampersand; its second half is skipped so that it is not taken
            // for a mark.
            ++i;
        }
    }
    TTerminalPiece p;
    // No letter to mark. A disabled control always ends here, because at is only set for an
    // enabled one.
    if (at == std::string::npos || at >= text.size()) {
        p.plain = before + text + after;
        p.styled = enabled ? p.plain : std::string(Dim) + p.plain + Reset;
        return p;
    }
    const std::string head = text.substr(0, at);
    std::size_t length = 1; // the whole UTF-8 character
    // Continuation bytes (10xxxxxx) belong to the letter; a bracket or escape between them would
    // break the character.
    while (at + length < text.size() &&
           (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
        ++length;
    const std::string letter = text.substr(at, length);
    const std::string tail = text.substr(at + length);
    // The brackets make plain two columns wider than what styled shows: "[S]earch" is 8, "Search"
    // 6. Positions are reckoned with the wider form.
    p.plain = before + head + "[" + letter + "]" + tail + after;
    p.styled = before + head + Hot + letter + Reset + tail + after;
    return p;
}

// Four columns with or without a number, "(1) " or blanks, so that what follows lines up.
TTerminalPiece NumberPiece(char key, bool enabled) {
    if (key == '\0' || !enabled) return Plain("    ");
    TTerminalPiece p;
    p.plain = std::string("(") + key + ") ";
    p.styled = std::string("(") + Hot + key + Reset + ") ";
    return p;
}

// plain stays empty here; TerminalLineText fits fieldText into the room the other pieces leave.
TTerminalPiece FieldPiece(const std::string& textUtf8, bool enabled) {
    TTerminalPiece p;
    p.field = true;
    p.fieldText = textUtf8;
    p.enabled = enabled;
    return p;
}

} // namespace

bool IsEdit(const TControl* c) {
    return ControlAs<TEdit>(c) != nullptr;
}

// A control a command can act on.
bool Actionable(const TControl* c) {
    // A read-only edit gets no key, neither from a label or group nor a number.
    if (auto* edit = ControlAs<TEdit>(c)) return !edit->ReadOnly;
    return ControlAs<TCheckBox>(c) || ControlAs<TButton>(c);
}

// A control inside a disabled or hidden parent is unusable even if it is enabled itself, so the
// whole chain of parents is walked.
bool Usable(const TControl* c) {
    for (; c; c = c->Parent())
        if (!c->Enabled() || !c->Visible()) return false;
    return true;
}

// Lists the keys in the order of the three passes, numbers last. Two controls may appear with the
// same key, and one control with several; whoever looks a key up has to choose.
std::vector<TTerminalHotkey> TerminalHotkeys(const TForm& form) {
    std::vector<TTerminalHotkey> keys;
    std::vector<char> used;
    // A control's own accelerator first, then a label's, then a group's
    // (which goes to the group's first edit).
    for (int pass = 0; pass < 3; ++pass) {
        for (TControl* c : form.Controls()) {
            const char key = AcceleratorOf(c->Caption());
            if (key == '\0' || !ControlShown(c)) continue;
            TControl* target = nullptr;
            if (pass == 0 && Actionable(c) && !IsEdit(c)) {
                target = c;
            } else if (auto* label = ControlAs<TLabel>(c); pass == 1 && label) {
                // May be null for a label that leads nowhere; its key is then reserved below but
                // not listed.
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
            // Reserved even if it leads to no control, so that a digit used as an accelerator is
            // not given out again as a number.
            used.push_back(key);
            if (target && ControlShown(target)) keys.push_back({target, key, false});
        }
    }
    // Numbers for the controls that no accelerator reaches.
    char next = '1';
    for (TControl* c : form.Controls()) {
        if (!Actionable(c) || !ControlShown(c)) continue;
        const bool reached = std::any_of(
            keys.begin(), keys.end(), [c](const TTerminalHotkey& hk) { return hk.control == c; });
        if (reached) continue;
        // With "2" taken as an accelerator, three controls without a key get 1, 3 and 4.
        while (next <= '9' && std::find(used.begin(), used.end(), next) != used.end())
            ++next;
        // Only 1 to 9 exist, as a hotkey is one character; the controls after that stay without a
        // key.
        if (next > '9') break;
        keys.push_back({c, next++, true});
    }
    return keys;
}

namespace {

// A count of zero or less gives an empty string, which HeadingLine needs when a caption is wider
// than the frame.
std::string Repeat(const char* utf8, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += utf8;
    return text;
}

// Indent 2 suits the contents; title, rules and headings use 1 and so stand out by one column.
TTerminalLine LineOf(TTerminalPiece piece, int indent = 2) {
    TTerminalLine line;
    line.indent = indent;
    line.pieces.push_back(std::move(piece));
    return line;
}

// What the rows need of the hotkeys: the numbers of the controls that have
// one, and the accelerators that lead to a control.
class TRowContext {
  public:
    TRowContext(const TForm& form, int inner) : inner(inner), keys_(TerminalHotkeys(form)) {}
    // Compares the key, not the control, because the accelerator of a label or group is listed
    // under the edit it leads to. A caption whose key leads nowhere is thus drawn without a marked
    // letter.
    bool Leads(const TControl* c) const {
        const char key = AcceleratorOf(c->Caption());
        return std::any_of(keys_.begin(), keys_.end(), [key](const TTerminalHotkey& hk) {
            return !hk.numbered && hk.key == key;
        });
    }
    // '\0' stands for no number; NumberPiece turns it into blanks.
    char NumberOf(const TControl* c) const {
        for (const TTerminalHotkey& hk : keys_)
            if (hk.numbered && hk.control == c) return hk.key;
        return '\0';
    }

    const int inner; // columns inside the frame

  private:
    std::vector<TTerminalHotkey> keys_;
};

void AddTitle(const TForm& form, int inner, std::vector<TTerminalLine>& lines) {
    lines.push_back(LineOf(Plain(Fit(TerminalText(form.Caption()), inner), Bold), 1));
    lines.push_back(LineOf(Plain(Repeat("\xE2\x95\x90", inner)), 1)); // ═
}

TTerminalLine HeadingLine(const TControl* c, const TRowContext& context) {
    TTerminalPiece caption =
        CaptionPiece(c->Caption(), Usable(c), context.Leads(c), "\xE2\x94\x80\xE2\x94\x80 ", " ");
    // The bar fills the line up to the frame: with inner 78, "── [O]ptions " takes 13 columns and
    // 65 are left.
    const std::string bar = Repeat("\xE2\x94\x80", context.inner - Columns(caption.plain)); // ─
    caption.plain += bar;
    caption.styled += bar;
    return LineOf(caption, 1);
}

// A label: on the line of the cell before it, as a caption of its own, or
// wrapped on lines of its own when it is long.
void AddLabel(const TLabel* label, bool joins, const TRowContext& context, TTerminalLine& line,
              std::vector<TTerminalLine>& lines) {
    const std::string text = TerminalText(StripAccelerator(label->Caption()));
    if (joins) {
        // On a shared line the label is plain text: no marked letter, no colon and no dimming.
        line.pieces.push_back(Plain(text));
    } else if (AcceleratorOf(label->Caption()) != '\0' || Columns(text) <= context.inner - 2) {
        // A label with an accelerator stays on one line even when long, since CaptionPiece marks
        // the letter in the whole caption. It is dimmed with the control it leads to; a label
        // without one is not dimmed.
        line.pieces.push_back(
            CaptionPiece(label->Caption(), !label->FocusControl || Usable(label->FocusControl),
                         context.Leads(label), "", label->FocusControl ? ":" : ""));
    } else {
        // These lines go straight to lines, and line stays empty for this cell.
        for (const std::string& part : Wrap(text, context.inner - 2))
            lines.push_back(LineOf(Plain(part)));
    }
}

// A memo: its lines framed on lines of their own, its number on the first.
void AddMemo(const TMemo* memo, bool enabled, const TRowContext& context,
             std::vector<TTerminalLine>& lines) {
    const char key = context.NumberOf(memo);
    bool firstLine = true;
    for (const std::string& text : TextLines(memo->Text())) {
        TTerminalLine memoLine;
        // Later lines get blanks as wide as the number, so that the bar stays in one column.
        memoLine.pieces.push_back(firstLine ? NumberPiece(key, enabled) : Plain("    "));
        memoLine.pieces.push_back(Plain("\xE2\x94\x82 ")); // │
        memoLine.pieces.push_back(Plain(Fit(text, context.inner - 8), enabled ? nullptr : Dim));
        lines.push_back(std::move(memoLine));
        firstLine = false;
    }
}

TTerminalPiece ProgressPiece(int position, int inner) {
    // Between 10 and 50 cells: inner 78 gives 48, inner 38 gives the least, 10.
    const int cells = std::max(10, std::min(50, inner - 30));
    // position has to be within 0..100, or one of the two string lengths below turns negative.
    // With 48 cells, 25 fills 12.
    const int filled = position * cells / 100;
    std::string drawn = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                        std::string(static_cast<std::size_t>(cells - filled), '.') + "] ";
    std::string percent = std::to_string(position) + "%";
    // Pads the number to four columns, from "  0%" to "100%", so that the text keeps its width as
    // the bar moves.
    drawn += std::string(4 - std::min<std::size_t>(4, percent.size()), ' ') + percent;
    return Plain(drawn);
}

// One cell of a row: pieces on the row's line, or lines of its own.
void AddCell(const TLayoutCell& cell, bool joins, const TRowContext& context, TTerminalLine& line,
             std::vector<TTerminalLine>& lines) {
    const TControl* c = cell.control;
    const bool enabled = Usable(c);
    if (joins) {
        // Edits beside check boxes line up in one column.
        int used = line.indent;
        for (const TTerminalPiece& p : line.pieces)
            used += Columns(p.plain);
        // At least two blanks separate the cells. With inner 78 the middle column is 39: after 30
        // used columns the cell begins at 39, after 45 at 47.
        const int column = cell.middleColumn ? std::max(used + 2, context.inner / 2) : used + 2;
        line.pieces.push_back(Plain(std::string(static_cast<std::size_t>(column - used), ' ')));
    }
    switch (c->Kind()) {
    case TControlKind::Label:
        AddLabel(ControlAs<TLabel>(c), joins, context, line, lines);
        break;
    case TControlKind::Memo:
        AddMemo(ControlAs<TMemo>(c), enabled, context, lines);
        break;
    case TControlKind::Edit:
        // The first edit of a row keeps the space for a number even without one, so that fields
        // below each other line up; one further right spends the columns only if it has a number.
        if (!joins || context.NumberOf(c) != '\0')
            line.pieces.push_back(NumberPiece(context.NumberOf(c), enabled));
        line.pieces.push_back(FieldPiece(TerminalText(ControlAs<TEdit>(c)->Text()), enabled));
        break;
    case TControlKind::CheckBox: {
        const auto* box = ControlAs<TCheckBox>(c);
        line.pieces.push_back(
            CaptionPiece(box->Caption(), enabled, true, box->Checked() ? "[x] " : "[ ] "));
        break;
    }
    case TControlKind::Button:
        if (context.NumberOf(c) != '\0')
            line.pieces.push_back(NumberPiece(context.NumberOf(c), enabled));
        // A button's own accelerator leads to the button itself, so the context need not be asked
        // whether to mark it.
        line.pieces.push_back(CaptionPiece(c->Caption(), enabled, true, "<", ">"));
        break;
    case TControlKind::ProgressBar:
        line.pieces.push_back(ProgressPiece(ControlAs<TProgressBar>(c)->Position(), context.inner));
        break;
    case TControlKind::StatusBar:
    case TControlKind::GroupBox:
    case TControlKind::Panel:
        break; // never in a row of cells
    }
}

void AddRow(const TLayoutRow& row, const TRowContext& context, std::vector<TTerminalLine>& lines) {
    if (row.kind == TLayoutRow::TKind::Heading) {
        lines.push_back(HeadingLine(row.cells.front().control, context));
        return;
    }
    TTerminalLine line;
    std::size_t first = 0;
    // Such a row needs the label in cell 0 and its edit in cell 1. Both are dimmed by the state of
    // the edit, and the remaining cells join the same line.
    if (row.labelledEdit) {
        // "Title of selfextractor: [....]" on one line with its edit.
        const TControl* label = row.cells[0].control;
        const auto* edit = ControlAs<TEdit>(row.cells[1].control);
        line.pieces.push_back(CaptionPiece(label->Caption(), Usable(edit), true, "", ": "));
        line.pieces.push_back(FieldPiece(TerminalText(edit->Text()), Usable(edit)));
        first = 2;
    }
    // A cell after the first stands on the line of the one before it.
    for (std::size_t i = first; i < row.cells.size(); ++i)
        AddCell(row.cells[i], i > 0, context, line, lines);
    // A memo or a wrapped label has already added its own lines, which therefore stand above this
    // one; if nothing else was in the row, no empty line is added.
    if (!line.pieces.empty()) lines.push_back(std::move(line));
}

// The key line at the foot: what a key does, or that none does anything now.
TTerminalPiece KeysPiece(const TForm& form, const TTerminalView& view, int inner) {
    // While a handler runs no key is obeyed, so the busy text replaces the whole list.
    if (view.busy) return Plain(texts::Busy, Dim);
    std::string text = texts::KeysChoose;
    for (const TControl* c : form.Controls())
        if (auto* button = ControlAs<TButton>(c); button && button->Default)
            text += texts::KeysEnter + TerminalText(StripAccelerator(button->Caption()));
    text += texts::KeysHints;
    text += view.rawKeys ? texts::KeysEndByEscape : texts::KeysEndByInput;
    return Plain(Fit(text, inner - 2), Dim);
}

// The bottom: status line, the hint of the control last used, the keys.
void AddFoot(const TForm& form, const TStatusBar* status, const TTerminalView& view, int inner,
             std::vector<TTerminalLine>& lines) {
    lines.push_back(LineOf(Plain(Repeat("\xE2\x94\x80", inner)), 1));
    if (status) lines.push_back(LineOf(Plain(Fit(TerminalText(status->SimpleText()), inner - 2))));
    // A long hint takes several lines, so the height of the form can change from one drawing to
    // the next.
    if (!view.hint.empty())
        for (const std::string& part : Wrap(TerminalText(view.hint), inner - 2))
            lines.push_back(LineOf(Plain(part, Dim)));
    lines.push_back(LineOf(KeysPiece(form, view, inner)));
}

} // namespace

std::vector<TTerminalLine> LayoutTerminalForm(const TForm& form, const TTerminalView& view) {
    // One column is left free on each side: a width of 80 gives 78 inside.
    const int inner = view.width - 2;
    std::vector<TTerminalLine> lines;
    AddTitle(form, inner, lines);
    const TFormLayout layout = LayoutForm(form);
    // Built once for all rows, as it works out the hotkeys of the whole form.
    const TRowContext context(form, inner);
    for (const TLayoutRow& row : layout.rows)
        AddRow(row, context, lines);
    AddFoot(form, layout.status, view, inner, lines);
    return lines;
}

std::string TerminalLineText(const TTerminalLine& line, int width, bool styled) {
    // The first pass adds up all that is not a field, since the room for the field depends on the
    // pieces after it too.
    int fixed = line.indent;
    for (const TTerminalPiece& p : line.pieces)
        if (!p.field) fixed += Columns(p.plain);
    std::string text(static_cast<std::size_t>(line.indent), ' ');
    for (const TTerminalPiece& p : line.pieces) {
        if (!p.field) {
            text += styled ? p.styled : p.plain;
            continue;
        }
        // The brackets take two columns and the last column stays free: width 80 with 10 fixed
        // columns leaves 67. The sum reckons with one field on the line; below 8 the field is not
        // narrowed further, even if the line grows too long.
        const int room = std::max(8, width - 1 - fixed - 2);
        const std::string shown = Fit(p.fieldText, room);
        // Filled with blanks so that the closing bracket stays in place whatever the text; this
        // relies on Fit returning no more than room columns.
        const std::string padded =
            shown + std::string(static_cast<std::size_t>(room - Columns(shown)), ' ');
        if (styled)
            text += "[" + std::string(p.enabled ? "\x1b[4m" : Dim) + padded + Reset + "]";
        else
            text += "[" + padded + "]";
    }
    // Only plain lines lose their trailing blanks; a styled one may end in an escape, and Draw
    // clears the rest of its row anyway.
    if (!styled)
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
    return text;
}

} // namespace telbrix::platform
