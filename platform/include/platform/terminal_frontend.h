// The terminal front end: shows a form on the terminal and runs its message
// loop.
//
// The form is drawn from top to bottom: the caption as a title line, group
// boxes as headed sections, labels, edits and memos with their text, check
// boxes as [x] and [ ], buttons as <Start !>, the progress bar as a bar with
// its percentage, and the status line at the bottom. Each "&" accelerator is
// a hotkey (highlighted when standard output is a terminal); controls that
// have none get a number. A hotkey toggles a check box, presses a button,
// and asks for the new text of an edit or memo (a group's hotkey goes to its
// first edit, a label's to the control it names). Enter presses the default
// button; Esc, Ctrl-C or Ctrl-D closes the window.
//
// On a terminal a single key is a command; otherwise each input line is
// one, and the end of input closes the window. Message boxes, input boxes
// and file dialogs are those of ConsoleUi: without a terminal on standard
// input they take their Cancel or No path and say so on standard error.
//
// The form is redrawn after each command; during a long handler
// ProcessMessages redraws it in place at most a few times a second (on a
// terminal only). Posted messages are handled after the current handler has
// returned; CloseMainWindow ends the loop then. A handler's exception is
// shown in an error box, and the loop goes on.
#pragma once

#include "platform/console_ui.h"
#include "platform/forms.h"
#include "platform/terminal_layout.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace telbrix::platform {

class TerminalFrontend : public ConsoleUi {
  public:
    // On the process's terminal (standard input, output and error).
    TerminalFrontend();
    // On streams that stand for the process's standard input, output and
    // error (see text_stream.h), told apart as the default is.
    TerminalFrontend(TextIn& in, TextOut& out, TextOut& err);
    // On the given streams, reading one command per line (tests). ansi:
    // draw in place with highlighting; width: columns of the drawing.
    TerminalFrontend(TextIn& in, TextOut& out, TextOut& err, bool interactive, bool ansi = false,
                     int width = 80);
    ~TerminalFrontend() override;

    // Shows the form and runs the message loop until the window closes or
    // the input ends. Returns the program's exit code (0).
    int Run(TForm& form);

    // The boxes and dialogs of ConsoleUi, below the form as it stands.
    TModalResult MessageBox(TMsgDlgType type, const std::string& text,
                            TMsgDlgButtons buttons) override;
    std::string InputBox(const std::string& caption, const std::string& prompt,
                         const std::string& preset) override;
    bool InputQuery(const std::string& caption, const std::string& prompt,
                    std::string& text) override;
    bool SecretQuery(const std::string& caption, const std::string& prompt,
                     std::string& text) override;
    bool ExecuteOpenDialog(TFileDialog& dialog) override;
    bool ExecuteSaveDialog(TFileDialog& dialog) override;
    void ProcessMessages() override;
    void SetBusyCursor(bool busy) override;

    // The drawing of the form as it stands, one string per line (plain
    // text, without highlighting).
    std::vector<std::string> Render(const TForm& form) const;

    // Every hotkey and the control it reaches: accelerators (a control's
    // own, then a label's, then a group's, which goes to the group's first
    // edit), then numbers 1 to 9 (skipping digits that accelerators use) for
    // the controls that no accelerator reaches.
    using THotkey = TTerminalHotkey;
    std::vector<THotkey> Hotkeys(const TForm& form) const;

  private:
    // The drawing as lines (see terminal_layout.h).
    std::vector<TTerminalLine> Layout(const TForm& form) const;
    void Draw(bool inPlace);
    // Draws the form when it changed since it was last drawn (on a terminal).
    void DrawPending();
    // One command: a key on a terminal, else a line. Nothing at the end.
    std::optional<std::string> ReadCommand();
    void Execute(const std::string& command);
    void Activate(TControl* control);
    void EditText(TEdit* edit);
    void ShowHelp();
    void DispatchPosted();
    // Runs a handler; an exception it raises is shown in an error box.
    template <class F> void Guarded(F&& handler);

    TForm* form_ = nullptr;
    std::size_t changeListener_ = 0;
    bool rawKeys_ = false; // single keys from a terminal
    bool ansi_ = false;
    int width_ = 80;
    bool dirty_ = true;
    bool busy_ = false;
    bool drawnInPlace_ = false;
    std::string hint_;
    std::chrono::steady_clock::time_point lastDraw_{};
};

} // namespace telbrix::platform
