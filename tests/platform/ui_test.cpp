// Box captions and labels, the front ends and the component ownership.
#include "platform/component.h"
#include "platform/ui.h"
#include "recording_ui.h"

#include <gtest/gtest.h>

namespace telbrix::platform {
namespace {

using telbrix::testing::RecordingUi;

// Checks the German message box texts, two front ends that answer without a user, and how
// components own one another. The headless front end declines where the buttons allow it and
// reports its message boxes on stderr. The recording one takes prepared answers from queues and
// keeps its calls for inspection. ScopedUi sets which front end Ui() returns for the length of a
// scope, and the component test follows the order of destruction through a log shared by its
// probes.
TEST(UiTexts, CaptionsAndButtonLabels) {
    EXPECT_EQ(MsgDlgCaption(TMsgDlgType::mtError), "Fehler");
    EXPECT_EQ(MsgDlgCaption(TMsgDlgType::mtInformation), "Information");
    EXPECT_EQ(MsgDlgCaption(TMsgDlgType::mtConfirmation), "Best\xE4tigen");
    EXPECT_EQ(ButtonLabel(TModalResult::mrOK), "OK");
    EXPECT_EQ(ButtonLabel(TModalResult::mrCancel), "Abbrechen");
    EXPECT_EQ(ButtonLabel(TModalResult::mrYes), "&Ja");
    EXPECT_EQ(ButtonLabel(TModalResult::mrNo), "&Nein");
    EXPECT_EQ(ButtonLabel(TModalResult::mrAll), "&Alles");
}

TEST(HeadlessUi, AnswersCancelOrNoAndReportsOnStderr) {
    HeadlessUi ui;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ui.MessageBox(TMsgDlgType::mtConfirmation, "The file X exists, overwrite",
                            TMsgDlgButtons::YesNoAll),
              TModalResult::mrNo);
    EXPECT_EQ(ui.MessageBox(TMsgDlgType::mtError, "M\xFCll", TMsgDlgButtons::OK),
              TModalResult::mrOK);
    EXPECT_EQ(ui.MessageBox(TMsgDlgType::mtInformation, "go", TMsgDlgButtons::OKCancel),
              TModalResult::mrCancel);
    EXPECT_EQ(ui.InputBox("Cap", "Prompt", "preset"), "preset");
    std::string text = "keep";
    EXPECT_FALSE(ui.InputQuery("Cap", "Prompt", text));
    EXPECT_EQ(text, "keep");
    TFileDialog dialog;
    dialog.FileName = "a.exe";
    EXPECT_FALSE(ui.ExecuteSaveDialog(dialog));
    EXPECT_EQ(dialog.FileName, "a.exe");
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Captions are Windows-1252 and the report is UTF-8, so the single caption byte E4 arrives
    // here as C3 A4.
    EXPECT_NE(err.find("Best\xC3\xA4tigen: The file X exists, overwrite -> No (no terminal)"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("Fehler: M\xC3\xBCll -> OK"), std::string::npos) << err;
}

TEST(RecordingUi, RecordsCallsAndAnswersFromQueues) {
    RecordingUi ui;
    ui.messageAnswers = {TModalResult::mrYes};
    ui.inputAnswers = {std::string("typed"), std::nullopt};
    // One queue serves both kinds of dialog in call order: the save dialog takes the first path,
    // the open dialog the second, and the next open finds it empty and fails.
    ui.dialogAnswers = {std::string("C:\\OUT\\SETUP"), std::string("C:\\a.bin")};

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ui.MessageBox(TMsgDlgType::mtConfirmation, "first", TMsgDlgButtons::YesNoAll),
              TModalResult::mrYes);
    EXPECT_EQ(ui.MessageBox(TMsgDlgType::mtConfirmation, "second", TMsgDlgButtons::YesNoAll),
              TModalResult::mrNo); // empty queue: the headless answer
    EXPECT_EQ(ui.InputBox("c", "p", "pre"), "typed");
    std::string text = "old";
    EXPECT_FALSE(ui.InputQuery("c", "p", text)); // nullopt is Cancel
    EXPECT_EQ(text, "old");
    EXPECT_FALSE(ui.InputQuery("c", "p", text));             // empty queue
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), ""); // silent

    TFileDialog save;
    save.Title = "Save as";
    save.DefaultExt = "exe";
    EXPECT_TRUE(ui.ExecuteSaveDialog(save));
    EXPECT_EQ(save.FileName, "C:\\OUT\\SETUP.exe"); // extension appended
    TFileDialog open;
    EXPECT_TRUE(ui.ExecuteOpenDialog(open));
    EXPECT_EQ(open.FileName, "C:\\a.bin");
    EXPECT_FALSE(ui.ExecuteOpenDialog(open));

    ui.SetBusyCursor(true);
    ui.PostMessage(0x0401);
    ui.ProcessMessages();
    ui.CloseMainWindow();
    EXPECT_TRUE(ui.busy);
    EXPECT_EQ(ui.posted, std::vector<std::uint32_t>{0x0401});
    EXPECT_TRUE(ui.closeRequested);
    EXPECT_EQ(ui.Messages(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(ui.Count("MessageBox"), 2u);
    // The failed second open counts too: a call is recorded whether or not an answer was waiting.
    EXPECT_EQ(ui.Count("OpenDialog"), 2u);
    EXPECT_EQ(ui.calls[0].caption, "Best\xE4tigen");
    EXPECT_EQ(ui.calls[0].buttons, TMsgDlgButtons::YesNoAll);
}

TEST(Ui, ScopedUiInstallsAndRestores) {
    // Ui() returns whatever is installed at the time, so the starting object's address is kept for
    // the comparison at the end.
    UiServices* headless = &Ui();
    RecordingUi outer, inner;
    {
        ScopedUi a(outer);
        EXPECT_EQ(&Ui(), &outer);
        {
            ScopedUi b(inner);
            EXPECT_EQ(&Ui(), &inner);
        }
        // Leaving the inner scope brings back outer, the one installed before it, and not the
        // starting object.
        EXPECT_EQ(&Ui(), &outer);
    }
    EXPECT_EQ(&Ui(), headless);
}

// The destructor body runs before that of TComponent, which destroys the children, so an owner's
// id is logged ahead of theirs. The log is held by reference and must outlive the probes.
class Probe : public TComponent {
  public:
    Probe(TComponent* owner, std::vector<int>& log, int id)
        : TComponent(owner), log_(log), id_(id) {}
    ~Probe() override { log_.push_back(id_); }

  private:
    std::vector<int>& log_;
    int id_;
};

TEST(TComponent, OwnerDestroysChildrenAndChildrenLeaveTheirOwner) {
    std::vector<int> log;
    auto* root = new Probe(nullptr, log, 0);
    auto* a = new Probe(root, log, 1);
    // Probes 2 and 3 are deleted by their owners, not by the test. Probe 3 belongs to a, so root
    // counts two components and not three.
    new Probe(root, log, 2);
    new Probe(a, log, 3);
    EXPECT_EQ(root->ComponentCount(), 2u);
    EXPECT_EQ(a->Owner(), root);

    delete a; // takes its own child along and leaves root
    EXPECT_EQ(log, (std::vector<int>{1, 3}));
    EXPECT_EQ(root->ComponentCount(), 1u);
    delete root;
    // Root adds 0 and then its remaining child 2; a second 1 would mean that a had stayed in
    // root's list.
    EXPECT_EQ(log, (std::vector<int>{1, 3, 0, 2}));
}

} // namespace
} // namespace telbrix::platform
