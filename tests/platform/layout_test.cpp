// The rows of a form, which every front end shows, and the kinds of the
// controls.
#include "platform/forms.h"
#include "platform/layout.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace telbrix::platform;

namespace {

// A row as text: "# Group" for a heading, else the names of its cells, a
// middle-column cell marked "|", a labelled edit's label marked ":".
std::vector<std::string> Rows(const TForm& form) {
    std::vector<std::string> rows;
    const TFormLayout layout = LayoutForm(form);
    for (const TLayoutRow& row : layout.rows) {
        if (row.kind == TLayoutRow::TKind::Heading) {
            rows.push_back("# " + row.cells.front().control->Name());
            continue;
        }
        std::string text;
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            if (i > 0) text += " ";
            if (row.cells[i].middleColumn) text += "|";
            text += row.cells[i].control->Name();
            if (i == 0 && row.labelledEdit) text += ":";
        }
        rows.push_back(text);
    }
    if (layout.status) rows.push_back("status " + layout.status->Name());
    return rows;
}

// Every rule of sharing a row in one form, beside the controls that never
// share one.
TEST(LayoutForm, PutsControlsSideBySideByTheirKinds) {
    TForm form;
    auto* group = new TGroupBox(form, "Group", nullptr);
    group->SetCaption("&Options");
    auto* title = new TLabel(form, "TitleLabel", group);
    auto* titleEdit = new TEdit(form, "Title", group);
    title->FocusControl = titleEdit;
    new TButton(form, "Browse", group);   // beside the edit before it
    new TCheckBox(form, "Other", group);  // a row of its own
    new TEdit(form, "OtherPlace", group); // beside the check box, middle column
    auto* comment = new TLabel(form, "CommentLabel", group);
    auto* memo = new TMemo(form, "Comment", group);
    comment->FocusControl = memo;                     // a memo keeps rows of its own
    new TButton(form, "AfterMemo", group);            // nothing joins a memo
    auto* panel = new TPanel(form, "Panel", nullptr); // no caption: no heading
    new TProgressBar(form, "Bar", panel);
    new TLabel(form, "Time", panel);         // beside the progress bar
    new TButton(form, "Start", panel);       // not beside a label
    new TButton(form, "Cancel", panel);      // beside the button before it
    new TButton(form, "Elsewhere", nullptr); // other container: own row
    new TStatusBar(form, "Status", nullptr);

    const std::vector<std::string> expected = {
        "# Group",           "TitleLabel: Title Browse",
        "Other |OtherPlace", "CommentLabel",
        "Comment",           "AfterMemo",
        "Bar Time",          "Start Cancel",
        "Elsewhere",         "status Status",
    };
    EXPECT_EQ(Rows(form), expected);
}

TEST(LayoutForm, LeavesOutHiddenControlsAndWhatHiddenContainersHold) {
    TForm form;
    auto* group = new TGroupBox(form, "Group", nullptr);
    group->SetCaption("Hidden");
    new TButton(form, "Inside", group);
    auto* edit = new TEdit(form, "Edit", nullptr);
    auto* hiddenButton = new TButton(form, "Hidden", nullptr);
    new TButton(form, "After", nullptr);
    group->SetVisible(false);
    hiddenButton->SetVisible(false);
    EXPECT_EQ(Rows(form), (std::vector<std::string>{"Edit After"}));
    EXPECT_FALSE(ControlShown(form.FindControl("Inside")));
    EXPECT_TRUE(ControlShown(edit));
}

TEST(ControlKinds, NameTheClassAndCastOnlyToIt) {
    TForm form;
    TControl* memo = new TMemo(form, "Memo", nullptr);
    TControl* edit = new TEdit(form, "Edit", nullptr);
    TControl* group = new TGroupBox(form, "Group", nullptr);
    TControl* label = new TLabel(form, "Label", nullptr);
    EXPECT_EQ(memo->Kind(), TControlKind::Memo);
    EXPECT_EQ(edit->Kind(), TControlKind::Edit);
    EXPECT_NE(ControlAs<TEdit>(memo), nullptr); // a memo is an edit
    EXPECT_EQ(ControlAs<TMemo>(edit), nullptr);
    EXPECT_EQ(ControlAs<TButton>(label), nullptr);
    EXPECT_TRUE(group->IsContainer());
    EXPECT_FALSE(label->IsContainer());
}

// A front end and a progress display both follow the form; one of them
// leaving does not silence the other.
TEST(FormChanges, ReachEveryListenerUntilItIsRemoved) {
    TForm form;
    auto* button = new TButton(form, "Button", nullptr);
    std::vector<std::string> seen;
    const std::size_t first =
        form.OnChanged.Add([&](TControl* c) { seen.push_back("1:" + c->Name()); });
    form.OnChanged.Add([&](TControl* c) { seen.push_back("2:" + c->Name()); });
    button->SetCaption("a");
    form.OnChanged.Remove(first);
    button->SetCaption("b");
    EXPECT_EQ(seen, (std::vector<std::string>{"1:Button", "2:Button", "2:Button"}));
}

} // namespace
