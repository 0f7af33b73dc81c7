// The rows of a form (see layout.h).
#include "platform/layout.h"

#include <algorithm>

namespace telbrix::platform {

namespace {

bool IsSingleLineEdit(const TControl* c) {
    return c && c->Kind() == TControlKind::Edit;
}

bool Is(const TControl* c, TControlKind kind) {
    return c && c->Kind() == kind;
}

// A control that stands on the row of the control before it (of the same
// container).
bool Joins(const TControl* c, const TControl* previous) {
    // A button joins an edit, another button or a progress bar, so several buttons in turn share
    // one row.
    if (Is(c, TControlKind::Button))
        return IsSingleLineEdit(previous) || Is(previous, TControlKind::Button) ||
               Is(previous, TControlKind::ProgressBar);
    if (IsSingleLineEdit(c)) return Is(previous, TControlKind::CheckBox);
    if (Is(c, TControlKind::Label)) return Is(previous, TControlKind::ProgressBar);
    return false;
}

} // namespace

// A control counts as shown only if it and all its parents are visible.
bool ControlShown(const TControl* c) {
    for (; c; c = c->Parent())
        if (!c->Visible()) return false;
    return true;
}

TFormLayout LayoutForm(const TForm& form) {
    TFormLayout layout;
    const TControl* previous = nullptr;
    std::vector<const TControl*> withLabel; // edits placed beside their label
    for (TControl* c : form.Controls()) {
        if (!ControlShown(c)) continue;
        // Such an edit already has its cell in the label's row and would otherwise appear twice.
        if (std::find(withLabel.begin(), withLabel.end(), c) != withLabel.end()) continue;
        if (c->Kind() == TControlKind::StatusBar) {
            layout.status = ControlAs<TStatusBar>(c);
            previous = c;
            continue;
        }
        // A container gets no cells for its content; a caption becomes a heading row, and its
        // controls follow as the loop reaches them.
        if (c->IsContainer()) {
            if (!c->Caption().empty()) {
                TLayoutRow heading;
                heading.kind = TLayoutRow::TKind::Heading;
                heading.cells.push_back({c, false});
                layout.rows.push_back(heading);
            }
            previous = c;
            continue;
        }
        if (auto* label = ControlAs<TLabel>(c);
            label && label->FocusControl && IsSingleLineEdit(label->FocusControl)) {
            TLayoutRow row;
            row.labelledEdit = true;
            row.cells.push_back({c, false});
            row.cells.push_back({label->FocusControl, false});
            layout.rows.push_back(row);
            withLabel.push_back(label->FocusControl);
            // The edit, not the label, counts as the control before, so a button after it joins:
            // label, edit and button make one row of three cells.
            previous = label->FocusControl;
            continue;
        }
        const bool samePlace = previous && previous->Parent() == c->Parent();
        // Joins accepts only kinds that were themselves put in a row, so the last row is the one
        // that holds previous. Status bars and containers as previous start a new row, as does a
        // change of parent.
        if (samePlace && !layout.rows.empty() && Joins(c, previous)) {
            layout.rows.back().cells.push_back({c, IsSingleLineEdit(c)});
        } else {
            TLayoutRow row;
            row.cells.push_back({c, false});
            layout.rows.push_back(row);
        }
        previous = c;
    }
    return layout;
}

} // namespace telbrix::platform
