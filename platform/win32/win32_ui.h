// The Win32 front end: a form shown as a real window with child controls,
// and the standard boxes, the input box and the file dialogs as modal
// dialogs of the platform.
//
// The window is laid out at 96 dots per inch and scaled to the monitor's
// dpi (per-monitor aware: it is laid out again when it moves to a monitor
// of another dpi). Every control of the form becomes a child window at its
// place: labels as statics, edits and memos as edit controls, check boxes
// and push buttons as buttons, group boxes as group-box buttons, panels as a
// bevel painted on the window, the progress bar and the status line as the
// common controls of those names. "&" in a caption underlines the next
// letter, and Alt with that letter presses the button, toggles the check
// box or focuses the control that a label or group names. Enter presses the
// default button, Tab walks the controls in the order of the form, and a
// hint shows as a tooltip.
//
// Each child window carries the name of its control as the window property
// "TelbrixControl" (a global atom), so that a test driver in another process
// finds a control by the name the form gives it.
//
// The message loop: a handler runs inside the window procedure; while it
// runs, ProcessMessages lets the window repaint, move and take clicks.
// Messages the form posts to itself and a request to close the window wait
// until the outermost handler has returned, as they would in the loop. A
// handler's exception is shown in an error box, and the loop goes on.
#pragma once

// The model's headers come first: windows.h defines WM_USER, MessageBox and
// PostMessage as macros, which must not rename the model's own names.
#include "platform/forms.h"
#include "platform/ui.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>
#undef MessageBox
#undef PostMessage

#include <memory>
#include <string>
#include <vector>

namespace telbrix::platform::win32 {

// Windows-1252 text as UTF-16, and back (characters that Windows-1252
// cannot hold become "?").
std::wstring WideText(const std::string& cp1252);
std::string NarrowText(const std::wstring& utf16);

// The name of the window property that holds a control's name.
inline constexpr const wchar_t* ControlNameProperty = L"TelbrixControl";
// The command id of the "&Alles" button of the Yes/No/All box.
inline constexpr int IdAll = 100;

// Pixels at 96 dpi scaled to dpi.
inline int Scaled(int pixels, UINT dpi) {
    return MulDiv(pixels, static_cast<int>(dpi), 96);
}
// The dpi of a window (of the system when it has none).
UINT DpiOf(HWND window);

// Where a control stands, in pixels at 96 dpi relative to the window's
// client area, and whether its text is centred.
struct TPlacement {
    RECT bounds;
    bool centred;
};
// Where the controls of a form stand: the client size of its window and one
// placement per control (in the order of TForm::Controls()).
SIZE LayoutForm(const TForm& form, std::vector<TPlacement>& places);

// The standard boxes as modal dialogs owned by owner (may be null).
TModalResult ShowMessageBox(HWND owner, TMsgDlgType type, const std::string& text,
                            TMsgDlgButtons buttons);
// The input box: returns whether OK was pressed; text is the preset and
// then the entry. A secret box shows dots for what is typed and wipes its
// copies of the entry.
bool ShowInputBox(HWND owner, const std::string& caption, const std::string& prompt,
                  std::string& text, bool secret = false);
// The common file dialogs (wide API).
bool ShowFileDialog(HWND owner, TFileDialog& dialog, bool save);

class Win32Frontend : public UiServices {
  public:
    Win32Frontend();
    ~Win32Frontend() override;
    Win32Frontend(const Win32Frontend&) = delete;
    Win32Frontend& operator=(const Win32Frontend&) = delete;

    // Shows the form and runs the message loop until the window closes.
    // Returns 0.
    int Run(TForm& form);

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
    void PostMessage(std::uint32_t message) override;
    void CloseMainWindow() override;

  private:
    struct Item;
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void CreateControls();
    void Place();
    void MakeFonts();
    void Sync(TControl* sender);
    void SyncItem(Item& item);
    void Command(int id, int code);
    // Hands the texts of the edits to the model where they differ.
    void PullEdits();
    void Dispatch(MSG& message);
    void Paint();
    // Runs a handler; shows its exception in an error box. After the
    // outermost handler: the posted messages and a pending close.
    template <class F> void Guarded(F&& handler);
    void AfterHandlers();
    Item* ItemOf(const TControl* control);

    TForm* form_ = nullptr;
    std::size_t changeListener_ = 0;
    HWND window_ = nullptr;
    HWND tooltip_ = nullptr;
    HFONT font_ = nullptr;
    UINT dpi_ = 96;
    SIZE client96_{0, 0};
    std::vector<Item> items_;
    int depth_ = 0;        // handlers running
    bool syncing_ = false; // the window is being updated from the model
    bool busy_ = false;
    bool closePending_ = false;
    std::vector<std::uint32_t> deferred_; // posted while a handler ran
};

} // namespace telbrix::platform::win32
