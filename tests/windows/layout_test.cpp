// Where the Windows front end puts a form's controls: at the bounds the form
// gives each of them, inside their container; a control without bounds
// stacked below the others. The back end knows no application's controls.
#include "platform/forms.h"
#include "win32_ui.h"

#include <gtest/gtest.h>

namespace telbrix::platform::win32 {
namespace {

void ExpectRect(const RECT& r, LONG left, LONG top, LONG right, LONG bottom) {
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

TEST(WindowLayout, ControlsStandWhereTheirFormPutsThem) {
    TForm form;
    form.SetClientSize(300, 100);
    // Named as a control of the generator's window once was: the name
    // decides nothing.
    auto* box = new TGroupBox(form, "StartButton", nullptr);
    box->SetBounds(10, 20, 200, 50);
    auto* label = new TLabel(form, "Label1", box);
    label->SetBounds(5, 6, 100, 15);
    label->Centred = true;
    new TEdit(form, "First", nullptr);  // no bounds: below the box
    new TEdit(form, "Second", nullptr); // and below that, past the bottom

    std::vector<TPlacement> places;
    const SIZE client = LayoutForm(form, places);
    ASSERT_EQ(places.size(), 4u);
    ExpectRect(places[0].bounds, 10, 20, 210, 70);
    ExpectRect(places[1].bounds, 15, 26, 115, 41);
    EXPECT_TRUE(places[1].centred);
    EXPECT_FALSE(places[0].centred);
    ExpectRect(places[2].bounds, 8, 74, 292, 95);
    ExpectRect(places[3].bounds, 8, 99, 292, 120);
    // The window grows to hold what was stacked.
    EXPECT_EQ(client.cx, 300);
    EXPECT_EQ(client.cy, 128);
}

TEST(WindowLayout, AFormWithoutASizeGetsTheDefault) {
    TForm form;
    new TButton(form, "Button1", nullptr);
    std::vector<TPlacement> places;
    const SIZE client = LayoutForm(form, places);
    EXPECT_EQ(client.cx, 428);
    EXPECT_EQ(client.cy, 217);
    ExpectRect(places[0].bounds, 8, 4, 420, 25);
}

} // namespace
} // namespace telbrix::platform::win32
