// The control and form model, the line-based terminal services (ConsoleUi)
// and the terminal front end driven through streams.
#include "platform/console_ui.h"
#include "platform/errors.h"
#include "platform/forms.h"
#include "platform/paths.h"
#include "platform/terminal_frontend.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace telbrix::platform;
using telbrix::testing::TempDir;
using telbrix::testing::WriteHostFile;

namespace {

// --- Captions ----------------------------------------------------------------

TEST(Accelerators, MarkTheCharacterAfterTheAmpersand) {
    // A key of '\0' means that the caption has none. A doubled ampersand stands for a literal one
    // and does not end the search: "Save && &quit" still yields Q. Keys come back in upper case,
    // and a lone ampersand at the end is dropped.
    struct Case {
        const char* caption;
        char key;
        const char* plain;
    } cases[] = {
        {"St&art !", 'A', "Start !"},
        {"&Search...", 'S', "Search..."},
        {"Step &1 : Locate", '1', "Step 1 : Locate"},
        {"Save && &quit", 'Q', "Save & quit"},
        {"&&Literal", '\0', "&Literal"},
        {"Trailing&", '\0', "Trailing"},
        {"Progress", '\0', "Progress"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AcceleratorOf(c.caption), c.key) << c.caption;
        EXPECT_EQ(StripAccelerator(c.caption), c.plain) << c.caption;
    }
}

// --- Controls -----------------------------------------------------------------

class Controls : public ::testing::Test {
  protected:
    Controls() {
        // The form reports its own changes with a null sender, which is recorded as "(form)".
        // Creating a control is not reported, so the tests list only later changes.
        form.OnChanged.Add(
            [this](TControl* sender) { changed.push_back(sender ? sender->Name() : "(form)"); });
    }
    TForm form;
    std::vector<std::string> changed;
};

TEST_F(Controls, CheckBoxRunsItsClickHandlerWhenItsStateChanges) {
    // The form owns the control from here on; the test must not delete it to clean up.
    auto* box = new TCheckBox(form, "Box", nullptr);
    int clicks = 0;
    box->OnClick = [&](TComponent* sender) {
        EXPECT_EQ(sender, box);
        ++clicks;
    };
    box->SetChecked(true); // from code, as a click
    EXPECT_EQ(clicks, 1);
    box->SetChecked(true); // no change, no click
    EXPECT_EQ(clicks, 1);
    // Click() flips the state, here from checked to unchecked, and runs the handler once.
    box->Click();
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(clicks, 2);
    // Three calls changed the state only twice, and the form hears of real changes only.
    EXPECT_EQ(changed, (std::vector<std::string>{"Box", "Box"}));
}

TEST_F(Controls, EditReportsChangedTextOnly) {
    auto* edit = new TEdit(form, "Edit", nullptr);
    edit->MaxLength = 4;
    std::vector<std::string> seen;
    // The handler reads the text back from the control, so the new text must be in place before
    // OnChange runs.
    edit->OnChange = [&](TComponent*) { seen.push_back(edit->Text()); };
    edit->SetText("abc");
    edit->SetText("abc");
    edit->SetText("abcdefg");  // code sets the whole text
    // EnterText replaces the whole text and does not append: "123456" cut to 4 characters gives
    // "1234". The repeated "abc" above leaves no entry in seen.
    edit->EnterText("123456"); // a user types at most MaxLength characters
    EXPECT_EQ(seen, (std::vector<std::string>{"abc", "abcdefg", "1234"}));
}

TEST_F(Controls, MemoJoinsItsLinesWithCrLf) {
    auto* memo = new TMemo(form, "Memo", nullptr);
    // The empty middle line shows up as two CR LF pairs in a row, and no line end follows the last
    // line.
    memo->SetLines({"ab", "", "cd"});
    EXPECT_EQ(memo->Text(), "ab\r\n\r\ncd");
    EXPECT_EQ(memo->Lines(), (std::vector<std::string>{"ab", "", "cd"}));
    // A closing CR LF ends the line before it and does not begin an empty one, so this is one line
    // and not two.
    memo->SetText("one\r\n");
    EXPECT_EQ(memo->Lines(), std::vector<std::string>{"one"});
    // Empty text gives no lines at all, not a single empty line.
    memo->SetText("");
    EXPECT_TRUE(memo->Lines().empty());
}

TEST_F(Controls, ProgressBarStaysWithinItsRange) {
    auto* bar = new TProgressBar(form, "Bar", nullptr);
    // Values outside 0 to 100 are clamped without an error: 150 becomes 100 and -3 becomes 0.
    bar->SetPosition(150);
    EXPECT_EQ(bar->Position(), 100);
    bar->SetPosition(-3);
    EXPECT_EQ(bar->Position(), 0);
}

TEST_F(Controls, FormOwnsItsControlsInCreationOrder) {
    auto* group = new TGroupBox(form, "Group", nullptr);
    // The group is only the label's parent; the owner is the form. Controls() is therefore a flat
    // list that holds the group and its children alike.
    auto* label = new TLabel(form, "Label", group);
    new TButton(form, "Button", group);
    EXPECT_EQ(form.Controls().size(), 3u);
    EXPECT_EQ(form.Controls()[1], label);
    EXPECT_EQ(label->Parent(), group);
    EXPECT_EQ(form.FindControl("Button"), form.Controls()[2]);
    EXPECT_EQ(form.FindControl("Nothing"), nullptr);

    delete label; // a control destroyed early leaves the form
    // The destructor has to take the label out of both lists, or the form would keep a dangling
    // pointer and delete it a second time.
    EXPECT_EQ(form.Controls().size(), 2u);
    EXPECT_EQ(form.ComponentCount(), 2u);

    form.SetCaption("Title");
    label = new TLabel(form, "Late", nullptr);
    label->SetEnabled(false);
    // Just the caption and the disabling are recorded; creating and deleting controls left no
    // entry.
    EXPECT_EQ(changed, (std::vector<std::string>{"(form)", "Late"}));
}

// --- ConsoleUi ----------------------------------------------------------------

class Console : public ::testing::Test {
  protected:
    // A console that reads the given answers.
    ConsoleUi& Answering(const std::string& answers, bool interactive = true) {
        // Each call replaces the input and builds a new ConsoleUi, so the previously returned
        // reference is no longer valid. The text in out and err is kept, and a test that needs
        // them empty clears them itself.
        in.str(answers);
        ui = std::make_unique<ConsoleUi>(in, out, err, interactive);
        return *ui;
    }
    StringIn in;
    StringOut out;
    StringOut err;
    std::unique_ptr<ConsoleUi> ui;
};

TEST_F(Console, MessageBoxTakesTheButtonOfItsLetter) {
    // The letters follow the German button names: j for Ja, and a for Abbrechen (Cancel) where
    // there is no All button. Blanks before the letter are ignored. At the end of input the box
    // takes the answer that declines, No or Cancel, and OK only where nothing else is offered.
    struct Case {
        std::string typed;
        TMsgDlgButtons buttons;
        TModalResult result;
    } cases[] = {
        {"n\n", TMsgDlgButtons::YesNoAll, TModalResult::mrNo},
        {"J\n", TMsgDlgButtons::YesNoAll, TModalResult::mrYes},
        {"\n", TMsgDlgButtons::YesNoAll, TModalResult::mrYes},      // Enter: the first button
        {"x\n a\n", TMsgDlgButtons::YesNoAll, TModalResult::mrAll}, // asked again
        {"a\n", TMsgDlgButtons::OKCancel, TModalResult::mrCancel},
        {"o\n", TMsgDlgButtons::OKCancel, TModalResult::mrOK},
        {"", TMsgDlgButtons::YesNoAll, TModalResult::mrNo}, // end of input
        {"", TMsgDlgButtons::OKCancel, TModalResult::mrCancel},
        {"", TMsgDlgButtons::OK, TModalResult::mrOK},
    };
    for (const Case& c : cases) {
        // Output gathers over the cases, so it is cleared for the check that the text begins with
        // the question.
        out.str("");
        ConsoleUi& console = Answering(c.typed);
        EXPECT_EQ(console.MessageBox(TMsgDlgType::mtConfirmation, "Replace A.TXT?", c.buttons),
                  c.result)
            << c.typed;
        // rfind with position 0 tests for a prefix. The title is German, and its umlaut goes out
        // as the two bytes of UTF-8.
        EXPECT_EQ(out.str().rfind("[Best\xC3\xA4tigen] Replace A.TXT?\n", 0), 0u) << out.str();
    }
}

TEST_F(Console, WithoutATerminalQuestionsTakeTheirCancelPath) {
    // The input holds a "j" that would mean Yes, so a console that read it despite having no
    // terminal would give a different answer.
    ConsoleUi& console = Answering("j\nanswer\n", false);
    EXPECT_EQ(console.MessageBox(TMsgDlgType::mtConfirmation, "Replace?", TMsgDlgButtons::YesNoAll),
              TModalResult::mrNo);
    // The answer taken without asking is noted on standard error, so the user can see what was
    // decided.
    EXPECT_NE(err.str().find("answer \"No\""), std::string::npos) << err.str();
    EXPECT_EQ(console.InputBox("Caption", "Prompt", "preset"), "preset");
    std::string text = "kept";
    // A cancelled query returns false and must leave the caller's text alone.
    EXPECT_FALSE(console.InputQuery("Caption", "Prompt", text));
    EXPECT_EQ(text, "kept");
    TFileDialog dialog;
    dialog.FileName = "a.001";
    EXPECT_FALSE(console.ExecuteOpenDialog(dialog));
    EXPECT_EQ(dialog.FileName, "a.001");
    EXPECT_EQ(in.Position(), 0u); // nothing was read

    // An error goes to standard error; a box with OK only needs no note.
    err.str("");
    EXPECT_EQ(console.MessageBox(TMsgDlgType::mtError, "Broken", TMsgDlgButtons::OK),
              TModalResult::mrOK);
    // The whole stream is compared, so an extra note about an assumed answer would fail here.
    EXPECT_EQ(err.str(), "[Fehler] Broken\n");
}

TEST_F(Console, AssumeYesAnswersYesOkAndThePreset) {
    // There is no input and no terminal, so the answers below can come only from the assume-yes
    // setting.
    ConsoleUi& console = Answering("", false);
    console.SetAssumeYes(true);
    // The assumed answer is Yes and not All, so each further question is still asked of the
    // setting.
    EXPECT_EQ(console.MessageBox(TMsgDlgType::mtConfirmation, "Replace?", TMsgDlgButtons::YesNoAll),
              TModalResult::mrYes);
    EXPECT_EQ(console.MessageBox(TMsgDlgType::mtConfirmation, "Go?", TMsgDlgButtons::OKCancel),
              TModalResult::mrOK);
    std::string text = "preset";
    EXPECT_TRUE(console.InputQuery("Caption", "Prompt", text));
    EXPECT_EQ(text, "preset");
    TFileDialog dialog;
    EXPECT_FALSE(console.ExecuteSaveDialog(dialog)); // a file name is never assumed
}

TEST_F(Console, InputBoxKeepsEmptiesOrReplacesThePreset) {
    // Enter and the end of input both return the preset, while a line of blanks clears it. That is
    // the way to type an empty answer.
    struct Case {
        std::string typed;
        std::string result;
    } cases[] = {
        {"\n", "D:\\OUT"},
        {"  \n", ""},
        {"E:\\Caf\xC3\xA9\n", "E:\\Caf\xE9"}, // typed UTF-8, answered Windows-1252
        {"", "D:\\OUT"},                      // end of input: Cancel
    };
    for (const Case& c : cases) {
        ConsoleUi& console = Answering(c.typed);
        EXPECT_EQ(console.InputBox("Change location for extraction", "New location", "D:\\OUT"),
                  c.result)
            << c.typed;
    }
    // Unlike InputBox, InputQuery tells the end of input from an answer: its result is false and
    // the text stays as it was.
    std::string text = "x";
    EXPECT_FALSE(Answering("").InputQuery("C", "P", text));
    EXPECT_TRUE(Answering("y\n").InputQuery("C", "P", text));
    EXPECT_EQ(text, "y");
}

TEST_F(Console, FileDialogsAnswerTheWindowsFormOfTheTypedPath) {
    TempDir dir;
    WriteHostFile(dir / "a.001", "x");
    WriteHostFile(dir / "old.EXE", "x");

    TFileDialog open;
    open.Title = "Pick a backup archive to convert";
    open.Filter = "Telbrix Archives|*.001";
    // The drive form of the temporary directory depends on the mapping in force, which this test
    // does not set. Expected names therefore go through DrivePath as well.
    open.InitialDir = DrivePath(dir.path());
    open.Options = ofPathMustExist | ofFileMustExist;
    // A missing file is asked again.
    ASSERT_TRUE(
        Answering(dir / "missing.001" + "\n" + dir / "a.001" + "\n").ExecuteOpenDialog(open));
    // The first line names a missing file, so the result must come from the second.
    EXPECT_EQ(open.FileName, DrivePath(dir / "a.001"));
    EXPECT_NE(out.str().find("Telbrix Archives (*.001)"), std::string::npos);
    EXPECT_NE(out.str().find("file not found"), std::string::npos);

    // Enter takes the preset, which stands in the initial directory.
    open.FileName = "a.001";
    // The preset "a.001" carries no directory; it is resolved against InitialDir before the check
    // that the file exists.
    ASSERT_TRUE(Answering("\n").ExecuteOpenDialog(open));
    EXPECT_EQ(open.FileName, DrivePath(dir / "a.001"));

    TFileDialog save;
    // The default extension is added only to names without one: "new" becomes new.EXE, while
    // other.bin further down stays as typed.
    save.DefaultExt = "EXE";
    save.Options = ofOverwritePrompt | ofPathMustExist;
    ASSERT_TRUE(Answering(dir / "new" + "\n").ExecuteSaveDialog(save));
    EXPECT_EQ(save.FileName, DrivePath(dir / "new.EXE"));
    // Replacing asks first; No asks for another name.
    ASSERT_TRUE(
        Answering(dir / "old" + "\nn\n" + dir / "other.bin" + "\n").ExecuteSaveDialog(save));
    // "old" has already become old.EXE when the check for an existing file runs, so the question
    // appears. The "n" rejects that name, and the next line is read as a new one.
    EXPECT_EQ(save.FileName, DrivePath(dir / "other.bin"));
    ASSERT_TRUE(Answering(dir / "old" + "\nj\n").ExecuteSaveDialog(save));
    EXPECT_EQ(save.FileName, DrivePath(dir / "old.EXE"));
    // A drive path is taken as typed (here without checks); the end of input
    // cancels.
    save.Options = 0;
    // Q: need not exist: with no options set, the name is returned without a look at the disk.
    ASSERT_TRUE(Answering("Q:\\X\\Y.EXE\n").ExecuteSaveDialog(save));
    EXPECT_EQ(save.FileName, "Q:\\X\\Y.EXE");
    EXPECT_FALSE(Answering("").ExecuteSaveDialog(save));
}

// --- The terminal front end ------------------------------------------------------

constexpr std::uint32_t WM_TEST = WM_USER + 5;

// A small window: a check box, an edit, and buttons that ask, post, fail and
// close.
class TestForm : public TForm {
  public:
    // The base class gets the services first, because the button handlers reach them later through
    // Ui(). The hotkeys O, V, K, P, F and Q must stay distinct, since the tests type them as
    // single letters.
    explicit TestForm(UiServices* ui) : TForm(ui) {
        SetCaption("Test window");
        group = new TGroupBox(*this, "Group", nullptr);
        group->SetCaption("&Options");
        box = new TCheckBox(*this, "Box", group);
        box->SetCaption("&Verbose");
        // The edit has no caption and so no key of its own; it is reached through the group's.
        name = new TEdit(*this, "Name", group);
        bar = new TProgressBar(*this, "Bar", nullptr);
        ask = new TButton(*this, "Ask", nullptr);
        ask->SetCaption("As&k");
        ask->OnClick = [this](TComponent*) {
            answers.push_back(
                Ui().MessageBox(TMsgDlgType::mtConfirmation, "Sure?", TMsgDlgButtons::YesNoAll));
        };
        post = new TButton(*this, "Post", nullptr);
        post->SetCaption("&Post");
        // The default button is the one that an empty input line presses.
        post->Default = true;
        post->OnClick = [this](TComponent*) {
            // The message is only queued here. HandleMessage runs after this handler has returned,
            // so "clicked" is logged first.
            Ui().PostMessage(WM_TEST);
            log.push_back("clicked");
        };
        fail = new TButton(*this, "Fail", nullptr);
        fail->SetCaption("&Fail");
        // The error leaves the handler uncaught on purpose: reporting it and carrying on is up to
        // the front end.
        fail->OnClick = [](TComponent*) { throw EInOutError(ioAccessDenied, "C:\\X.TXT"); };
        quit = new TButton(*this, "Quit", nullptr);
        quit->SetCaption("&Quit");
        quit->OnClick = [this](TComponent*) {
            // Closing does not cut the handler short, so "quit" is still logged before the loop
            // ends.
            Ui().CloseMainWindow();
            log.push_back("quit");
        };
        status = new TStatusBar(*this, "Status", nullptr);
        status->SetSimpleText("Welcome");
    }
    void HandleMessage(std::uint32_t message) override {
        // WM_USER is 1024, so WM_TEST arrives as "message 1029".
        log.push_back("message " + std::to_string(message));
    }

    TGroupBox* group;
    TCheckBox* box;
    TEdit* name;
    TProgressBar* bar;
    TButton *ask, *post, *fail, *quit;
    TStatusBar* status;
    std::vector<TModalResult> answers;
    std::vector<std::string> log;
};

class Frontend : public ::testing::Test {
  protected:
    // The front end is created before the form, which keeps a pointer to it. Run returns once the
    // window is closed or the input has ended, so tests look at the form's state afterwards.
    int Run(const std::string& input, bool interactive = false) {
        in.str(input);
        frontend = std::make_unique<TerminalFrontend>(in, out, err, interactive);
        form = std::make_unique<TestForm>(frontend.get());
        return frontend->Run(*form);
    }
    StringIn in;
    StringOut out;
    StringOut err;
    // The form is declared after the front end and so destroyed before it, which keeps its pointer
    // to the services valid to the end.
    std::unique_ptr<TerminalFrontend> frontend;
    std::unique_ptr<TestForm> form;
};

TEST_F(Frontend, DrawsTheFormWithHotkeys) {
    TerminalFrontend drawer(in, out, err, false);
    TestForm shown(&drawer);
    shown.box->SetChecked(true);
    shown.name->SetText("abc");
    shown.bar->SetPosition(50);
    shown.fail->SetEnabled(false);
    // Render draws the form without running the loop or reading input, so states can be set
    // directly from the test.
    const std::vector<std::string> lines = drawer.Render(shown);
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    EXPECT_EQ(lines[0], " Test window");
    EXPECT_NE(all.find("[O]ptions"), std::string::npos) << all;
    EXPECT_NE(all.find("[x] [V]erbose"), std::string::npos) << all;
    EXPECT_NE(all.find("[abc "), std::string::npos) << all;
    // At 50 percent the bar is part filled, so somewhere a '#' must be followed directly by a '.'.
    EXPECT_NE(all.find("#."), std::string::npos) << all;
    EXPECT_NE(all.find("]  50%"), std::string::npos) << all;
    EXPECT_NE(all.find("<As[k]>"), std::string::npos) << all;
    EXPECT_NE(all.find("<Fail>"), std::string::npos) << all; // disabled: no hotkey
    EXPECT_NE(all.find("Welcome"), std::string::npos) << all;
    // size() counts bytes, not columns. The bound allows 80 characters of up to 3 bytes each in
    // UTF-8.
    for (const std::string& line : lines)
        EXPECT_LE(line.size(), 80u * 3) << line;

    // The group's hotkey leads to its edit.
    bool groupKey = false;
    for (const auto& hk : drawer.Hotkeys(shown))
        if (hk.key == 'O' && hk.control == shown.name) groupKey = true;
    EXPECT_TRUE(groupKey);
}

TEST_F(Frontend, KeysToggleEditPressAndTheInputsEndClosesTheWindow) {
    // Traced by line: "v" ticks the box, "o" goes to the edit, "new name" becomes its text, the
    // empty line presses Post, and the end of input closes the window with result 0.
    EXPECT_EQ(Run("v\no\nnew name\n\n"), 0);
    EXPECT_TRUE(form->box->Checked());
    EXPECT_EQ(form->name->Text(), "new name");
    // Enter pressed the default button; its posted message came after it.
    EXPECT_EQ(form->log, (std::vector<std::string>{"clicked", "message 1029"}));
}

TEST_F(Frontend, WithoutATerminalAQuestionTakesItsNoPath) {
    // "k" opens the question, "q" closes the window, and "v" is there to show that nothing is read
    // after that.
    EXPECT_EQ(Run("k\nq\nv\n"), 0);
    EXPECT_EQ(form->answers, std::vector<TModalResult>{TModalResult::mrNo});
    EXPECT_NE(err.str().find("answer \"No\""), std::string::npos) << err.str();
    // Closing the window ended the loop before the last key.
    EXPECT_EQ(form->log, std::vector<std::string>{"quit"});
    EXPECT_FALSE(form->box->Checked());
}

TEST_F(Frontend, AnErrorInAHandlerIsShownAndTheLoopGoesOn) {
    EXPECT_EQ(Run("f\nv\n"), 0);
    // The error code appears as a German message followed by the file name.
    EXPECT_NE(err.str().find("[Fehler] Dateizugriff verweigert: C:\\X.TXT"), std::string::npos)
        << err.str();
    // "v" comes after the failing button, so a ticked box proves that the loop went on.
    EXPECT_TRUE(form->box->Checked());
}

TEST_F(Frontend, DisabledControlsAndUnknownKeysDoNothing) {
    EXPECT_EQ(Run("x\n9\n"), 0);
    EXPECT_NE(out.str().find("Nothing on"), std::string::npos);
    // The old form goes first, because it points to the front end that is replaced two lines
    // below.
    form.reset();
    in.str("v\n");
    frontend = std::make_unique<TerminalFrontend>(in, out, err, false);
    form = std::make_unique<TestForm>(frontend.get());
    // The group must be disabled after the form is built and before the loop starts, so the Run
    // helper of the fixture cannot be used here.
    form->group->SetEnabled(false); // its children with it
    frontend->Run(*form);
    EXPECT_FALSE(form->box->Checked());
    EXPECT_NE(out.str().find("disabled"), std::string::npos);
}

TEST_F(Frontend, InteractiveAnswersComeFromTheInput) {
    // The question reads its answer from the same input as the hotkeys: "k" presses Ask and the
    // next line, "a", chooses All. Without the interactive flag the answer would be No.
    EXPECT_EQ(Run("k\na\n", true), 0);
    EXPECT_EQ(form->answers, std::vector<TModalResult>{TModalResult::mrAll});
}

} // namespace
