// How a form's controls stand in rows: the one arrangement that every front
// end shows, so that the terminal and a window renderer lay a form out the
// same way. Rows go from top to bottom in the order the controls were
// created; a row's cells go from left to right.
//
// Which controls share a row: a button beside the edit, button or progress
// bar before it; an edit beside the check box before it (in the middle
// column, so that such edits line up); a label beside the progress bar
// before it; a label with the single-line edit it focuses ("Title: [...]").
// Only controls of the same container share a row. A group box or panel with
// a caption heads its section with a row of its own; the status bar stands
// apart, at the bottom.
#pragma once

#include "platform/forms.h"

#include <vector>

namespace telbrix::platform {

struct TLayoutCell {
    TControl* control = nullptr;
    // Starts in the middle column of the row (an edit beside a check box)
    // rather than right after the cell before it.
    bool middleColumn = false;
};

struct TLayoutRow {
    enum class TKind {
        Heading, // the one cell is the container whose caption heads a section
        Cells,   // controls side by side
    };
    TKind kind = TKind::Cells;
    std::vector<TLayoutCell> cells;
    // The first cell is a label whose caption stands before the edit it
    // focuses, the second cell.
    bool labelledEdit = false;
};

struct TFormLayout {
    std::vector<TLayoutRow> rows;
    TStatusBar* status = nullptr; // the bottom line, when the form has one shown
};

// The rows of the visible controls (a control in a hidden container is not
// visible).
TFormLayout LayoutForm(const TForm& form);

// A control and every container around it are visible.
bool ControlShown(const TControl* control);

} // namespace telbrix::platform
