// The drawing of a form on the terminal as data: which lines, made of which
// pieces, for a form as it stands and the front end's state. Pure: it reads
// the form and writes nothing; the front end prints the lines.
#pragma once

#include "platform/forms.h"

#include <string>
#include <vector>

namespace telbrix::platform {

// A piece of a drawn line: its plain and its highlighted form (UTF-8). A
// field stretches to the room that the other pieces of its line leave.
struct TTerminalPiece {
    std::string plain;
    std::string styled;
    bool field = false;
    std::string fieldText; // UTF-8
    bool enabled = true;
};

struct TTerminalLine {
    std::vector<TTerminalPiece> pieces;
    int indent = 2;
};

// A hotkey and the control it reaches.
struct TTerminalHotkey {
    TControl* control;
    char key;
    bool numbered; // a number of its own (no accelerator leads to it)
};

// What the drawing shows beside the form.
struct TTerminalView {
    int width = 80;       // columns of the drawing
    std::string hint;     // of the control last used (Windows-1252)
    bool busy = false;    // a handler runs: no keys
    bool rawKeys = false; // single keys from a terminal (Esc ends)
};

// Whether a control is an edit (or a memo); one a command can act on; one
// that can be used now (it and its parents enabled and visible).
bool IsEdit(const TControl* c);
bool Actionable(const TControl* c);
bool Usable(const TControl* c);

// Every hotkey and the control it reaches: accelerators (a control's own,
// then a label's, then a group's, which goes to the group's first edit),
// then numbers 1 to 9 (skipping digits that accelerators use) for the
// controls that no accelerator reaches.
std::vector<TTerminalHotkey> TerminalHotkeys(const TForm& form);

// The lines of the form: title, rows of controls, status, hint and keys.
std::vector<TTerminalLine> LayoutTerminalForm(const TForm& form, const TTerminalView& view);

// One drawn line: plain (trailing blanks dropped) or with its highlighting
// and the fields underlined; fields fill the room up to width.
std::string TerminalLineText(const TTerminalLine& line, int width, bool styled);

} // namespace telbrix::platform
