// A line-based front end on the terminal: message boxes, input boxes and
// file dialogs become prompts on standard input and output.
//
// Texts handed in are Windows-1252 and are shown as UTF-8; what the user
// types is UTF-8 and is handed back as Windows-1252. A message box prints
// "[caption] text" and asks for a button by its accelerator letter (J, N, A,
// O for OK; Enter takes the default, the first button). An input box shows
// its preset: Enter keeps it, a line of blanks empties it, the end of input
// (Ctrl-D) cancels. A file dialog shows its preset in its initial directory
// (Enter takes it) and asks for a host path (absolute, or relative to the
// current directory); it answers the Windows form (Z:\home\me\a.exe). A
// drive path (C:\X) is taken as typed.
//
// Nobody answers when standard input is no terminal, or once the input has
// ended: every question then takes its Cancel or No path (OK where OK is the
// only button) and says so on standard error. The "assume yes" switch
// answers Yes or OK instead, and accepts the preset of input boxes, for
// command-line modes such as --yes.
#pragma once

#include "platform/text_stream.h"
#include "platform/ui.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace telbrix::platform {

class ConsoleUi : public UiServices {
  public:
    // On the process's terminal: standard input, output and error; asks
    // questions only when standard input is a terminal.
    ConsoleUi();
    // On streams that stand for the process's standard input, output and
    // error (see text_stream.h), told apart as the default is.
    ConsoleUi(TextIn& in, TextOut& out, TextOut& err);
    // On the given streams (tests and tools); interactive says whether
    // questions are asked on in.
    ConsoleUi(TextIn& in, TextOut& out, TextOut& err, bool interactive);
    ~ConsoleUi() override = default;
    ConsoleUi(const ConsoleUi&) = delete;
    ConsoleUi& operator=(const ConsoleUi&) = delete;

    // Answer every question with Yes (in Yes/No/All), OK, or the input box's
    // preset instead of asking. File dialogs still take their Cancel path.
    void SetAssumeYes(bool assumeYes) { assumeYes_ = assumeYes; }
    bool AssumeYes() const { return assumeYes_; }
    // Whether a box with only an OK button waits for Enter on a terminal
    // (the window's boxes do). Off for command-line runs: such a box is a
    // notice, printed as a plain line (errors with their caption, on
    // standard error), and the run goes on.
    void SetNoticesWait(bool wait) { noticesWait_ = wait; }
    // --quiet: such notices are not printed at all (errors still are).
    void SetQuiet(bool quiet) { quiet_ = quiet; }
    // Questions are asked (standard input is a terminal and has not ended).
    bool Interactive() const { return interactive_ && !ended_; }
    // Whether standard output is a terminal (for ANSI highlighting).
    bool OutputIsTerminal() const { return outputIsTerminal_; }

    TModalResult MessageBox(TMsgDlgType type, const std::string& text,
                            TMsgDlgButtons buttons) override;
    std::string InputBox(const std::string& caption, const std::string& prompt,
                         const std::string& preset) override;
    bool InputQuery(const std::string& caption, const std::string& prompt,
                    std::string& text) override;
    // The prompt, then one line read with the terminal's echo off (and on
    // again however the reading ends, Ctrl-C included); nothing is repeated
    // on the output. Cancel on the end of input or an empty line; nobody
    // answers without a terminal or when assuming yes.
    bool SecretQuery(const std::string& caption, const std::string& prompt,
                     std::string& text) override;
    bool ExecuteOpenDialog(TFileDialog& dialog) override;
    bool ExecuteSaveDialog(TFileDialog& dialog) override;
    void ProcessMessages() override {}
    void SetBusyCursor(bool) override {}
    // Queues the message; TakePostedMessages hands the queue to a loop.
    void PostMessage(std::uint32_t message) override { posted_.push_back(message); }
    void CloseMainWindow() override { closeRequested_ = true; }

    std::vector<std::uint32_t> TakePostedMessages();
    bool CloseRequested() const { return closeRequested_; }

    // Writes prompt (UTF-8) and reads one line of input (UTF-8, without its
    // line end). Nothing at the end of input (which is then remembered).
    std::optional<std::string> ReadLine(const std::string& prompt);

  protected:
    TextIn& In() { return in_; }
    TextOut& Out() { return out_; }
    TextOut& Err() { return err_; }
    // Notes on standard error which path an unanswered question took.
    void NoteUnanswered(const std::string& question, const std::string& answer);
    // Repeat each line read on the output (input that is no terminal does
    // not echo itself).
    bool echoInput_ = false;

  private:
    bool ExecuteFileDialog(TFileDialog& dialog, bool save);
    std::string Accelerated(const std::string& label) const;

    TextIn& in_;
    TextOut& out_;
    TextOut& err_;
    bool interactive_;
    bool terminalInput_ = false; // in is the process's standard input, a terminal
    bool outputIsTerminal_ = false;
    bool styled_ = false; // accelerators underlined with escape sequences
    bool ended_ = false;
    bool reopenAfterEnd_ = false; // the terminal goes on after Ctrl-D
    bool assumeYes_ = false;
    bool noticesWait_ = true;
    bool quiet_ = false;
    std::vector<std::uint32_t> posted_;
    bool closeRequested_ = false;
};

} // namespace telbrix::platform
