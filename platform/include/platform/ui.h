// The user-interface services that the engine and the windows call: message
// boxes, input boxes, file dialogs, the message loop and the cursor. A front
// end implements UiServices; the process-wide current one is reached through
// Ui(). Without a front end a headless implementation answers every question
// with its Cancel or No path and reports the text on standard error.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace telbrix::platform {

enum class TMsgDlgType { mtError, mtInformation, mtConfirmation };

// Button sets of a message box.
enum class TMsgDlgButtons { OK, OKCancel, YesNoAll };

enum class TModalResult { mrNone, mrOK, mrCancel, mrYes, mrNo, mrAll };

// Caption of a box of the given kind: "Fehler", "Information", "Bestätigen"
// (Windows-1252).
std::string MsgDlgCaption(TMsgDlgType type);
// Label of a button's result: "OK", "Abbrechen", "&Ja", "&Nein", "&Alles".
std::string ButtonLabel(TModalResult button);

// Options of the file dialogs.
enum FileDialogOption : std::uint32_t {
    ofPathMustExist = 0x01,
    ofFileMustExist = 0x02,
    ofShareAware = 0x04,
    ofOverwritePrompt = 0x08,
    ofHideReadOnly = 0x10,
};

struct TFileDialog {
    std::string Title;
    std::string Filter;     // description|pattern pairs, e.g. "Telbrix Archives|*.001"
    std::string DefaultExt; // without the dot
    std::string FileName;   // preset; the chosen name after Execute
    std::string InitialDir;
    std::uint32_t Options = 0;
};

class UiServices {
  public:
    virtual ~UiServices() = default;
    // Modal; returns the button pressed. Closing the box gives mrCancel where
    // Cancel is offered, mrNone otherwise.
    virtual TModalResult MessageBox(TMsgDlgType type, const std::string& text,
                                    TMsgDlgButtons buttons) = 0;
    // Returns the entered text, or preset unchanged on Cancel.
    virtual std::string InputBox(const std::string& caption, const std::string& prompt,
                                 const std::string& preset) = 0;
    // Returns whether OK was pressed; only then is text replaced.
    virtual bool InputQuery(const std::string& caption, const std::string& prompt,
                            std::string& text) = 0;
    // An input query for a secret (a key): what is typed is not shown, not
    // echoed and not kept by the front end. Returns whether OK was pressed;
    // only then is text replaced. A front end where no person can answer
    // returns false at once (the default).
    virtual bool SecretQuery(const std::string& caption, const std::string& prompt,
                             std::string& text);
    // Returns whether the user confirmed; then dialog.FileName is the full
    // chosen name (the save dialog appends DefaultExt to a name without one).
    virtual bool ExecuteOpenDialog(TFileDialog& dialog) = 0;
    virtual bool ExecuteSaveDialog(TFileDialog& dialog) = 0;
    virtual void ProcessMessages() = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    // Queues a private message to the own window; it is handled from the
    // message loop after the current handler has returned.
    virtual void PostMessage(std::uint32_t message) = 0;
    // The main window closes once the current handler has returned.
    virtual void CloseMainWindow() = 0;
};

// The current front end (a headless one until SetUi is called).
UiServices& Ui();
// Installs a front end; nullptr goes back to the headless one. The caller
// keeps ownership.
void SetUi(UiServices* ui);

// Installs a front end for a scope and puts the previous one back.
class ScopedUi {
  public:
    explicit ScopedUi(UiServices& ui);
    ~ScopedUi();
    ScopedUi(const ScopedUi&) = delete;
    ScopedUi& operator=(const ScopedUi&) = delete;

  private:
    UiServices* previous_;
};

// Sets the cursor to busy and back to normal however the scope is left.
class BusyCursor {
  public:
    explicit BusyCursor(UiServices& ui) : ui_(ui) { ui_.SetBusyCursor(true); }
    ~BusyCursor() { ui_.SetBusyCursor(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

  private:
    UiServices& ui_;
};

// One run of a form's handler at a time. Messages are processed during a
// run, so its button can be pressed again meanwhile; the guard sets the
// form's flag for its scope and converts to false when a run was already
// under way, and the handler then returns at once:
//   const SingleRun run(running_);
//   if (!run) return;
class SingleRun {
  public:
    explicit SingleRun(bool& running) : running_(running), owner_(!running) { running_ = true; }
    ~SingleRun() {
        if (owner_) running_ = false;
    }
    SingleRun(const SingleRun&) = delete;
    SingleRun& operator=(const SingleRun&) = delete;
    explicit operator bool() const { return owner_; }

  private:
    bool& running_;
    bool owner_;
};

// The answer of a message box that nobody answers: Cancel, or No, or OK
// where OK is the only button.
TModalResult UnansweredResult(TMsgDlgButtons buttons);

// Answers nobody: message boxes return UnansweredResult, input boxes their preset, dialogs false;
// every question is written to standard error with the path it took.
class HeadlessUi : public UiServices {
  public:
    TModalResult MessageBox(TMsgDlgType type, const std::string& text,
                            TMsgDlgButtons buttons) override;
    std::string InputBox(const std::string& caption, const std::string& prompt,
                         const std::string& preset) override;
    bool InputQuery(const std::string& caption, const std::string& prompt,
                    std::string& text) override;
    bool ExecuteOpenDialog(TFileDialog& dialog) override;
    bool ExecuteSaveDialog(TFileDialog& dialog) override;
    void ProcessMessages() override {}
    void SetBusyCursor(bool) override {}
    void PostMessage(std::uint32_t) override {}
    void CloseMainWindow() override {}
};

} // namespace telbrix::platform
