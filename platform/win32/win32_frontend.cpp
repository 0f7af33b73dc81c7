// The Win32 front end: the form's window, its child controls and the
// message loop.
#include "platform/errors.h"
#include "win32_ui.h"

#include <algorithm>
#include <exception>
#include <uxtheme.h>

namespace telbrix::platform::win32 {

namespace {

const wchar_t* const FormClass = L"TelbrixForm";
// Carries a message that the form posted to itself (in wParam).
constexpr UINT WM_FORM_MESSAGE = WM_APP + 1;
// Item i has the child id 1000 + i, well clear of IDOK (1) and IDCANCEL (2), which
// IsDialogMessageW sends on its own account.
constexpr int FirstControlId = 1000;
// Text colour of every control: navy.
constexpr COLORREF TextColour = RGB(0, 0, 128);

using TKind = TControlKind;

TKind KindOf(const TControl* c) {
    return c->Kind();
}

// A control is usable when it and every container around it are enabled.
bool EnabledInForm(const TControl* c) {
    for (; c; c = c->Parent())
        if (!c->Enabled()) return false;
    return true;
}

// The same walk up the parents as EnabledInForm: one hidden container hides everything inside it,
// however deep.
bool VisibleInForm(const TControl* c) {
    for (; c; c = c->Parent())
        if (!c->Visible()) return false;
    return true;
}

std::wstring WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    // The extra character is for the terminator that GetWindowTextW writes. For "abc" the buffer
    // has 4 characters, 3 are reported as copied, and the resize below cuts the string back to
    // those 3.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(got, 0)));
    return text;
}

// The text a control shows for its model text (an edit's CR LF stay).
std::wstring ShownText(const TControl* c) {
    return WideText(c->Caption());
}

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

// Looks the function up at run time, so that the program still starts on a Windows whose
// user32.dll lacks it. The result is then null, and each caller needs a fallback.
template <class F> F User32Function(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                  : nullptr;
}

// The window size that gives a client area of the given size.
SIZE WindowSizeFor(SIZE client, DWORD style, DWORD exStyle, UINT dpi) {
    RECT r{0, 0, client.cx, client.cy};
    // Being static, the lookup happens once, on the first call.
    static const auto adjust =
        User32Function<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi");
    if (adjust)
        adjust(&r, style, FALSE, exStyle, dpi);
    else
        AdjustWindowRectEx(&r, style, FALSE, exStyle);
    // The frame grows outwards from the client area, so left and top usually turn negative and the
    // size is the difference of the edges. A rectangle from (-3, -26) to (403, 303) gives 406 by
    // 329.
    return {r.right - r.left, r.bottom - r.top};
}

} // namespace

// Prefers the window's own resolution, then takes that of the screen, and settles for 96 if
// neither gives a usable number. A null window goes straight to the screen's value.
UINT DpiOf(HWND window) {
    static const auto forWindow = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
    if (window && forWindow) {
        const UINT dpi = forWindow(window);
        if (dpi != 0) return dpi;
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// Pairs one control of the form with the child window that shows it. The items stand in the order
// of the form's controls, and an item's index also determines its child id, so items_ must not be
// reordered while the windows exist.
struct Win32Frontend::Item {
    TControl* control;
    TKind kind;
    RECT bounds96; // in the window's client area, at 96 dpi
    bool centred;
    // Null for a panel, for a child that could not be created, and again after the form's window
    // is gone. Code that uses it has to check.
    HWND window = nullptr;
    // Global atom of the control's name, or 0 if there is none to delete.
    ATOM name = 0;
    std::wstring hint;
};

Win32Frontend::Win32Frontend() {
    // Registers the window classes of the progress bar, the status bar and the tooltip, which must
    // be known before CreateControls uses them.
    INITCOMMONCONTROLSEX init{sizeof init, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES |
                                               ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&init);
}

Win32Frontend::~Win32Frontend() {
    // Run clears form_ when it ends normally, so this is for a Run that was left by an exception.
    // The listener captures this object and must not outlive it.
    if (form_) form_->OnChanged.Remove(changeListener_);
    for (Item& item : items_)
        if (item.name) GlobalDeleteAtom(item.name);
    if (window_) DestroyWindow(window_);
    // Deleted after the window, because the child controls use this font until they are destroyed.
    if (font_) DeleteObject(font_);
}

// Gives a pointer into items_, valid until that vector is changed, or null for a control that has
// no item.
Win32Frontend::Item* Win32Frontend::ItemOf(const TControl* control) {
    for (Item& item : items_)
        if (item.control == control) return &item;
    return nullptr;
}

// --- The window -------------------------------------------------------------

int Win32Frontend::Run(TForm& form) {
    form_ = &form;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Win32Frontend::WindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), 0));
    if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512)); // IDI_APPLICATION
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));            // IDC_ARROW
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = FormClass;
    RegisterClassExW(&wc);

    std::vector<TPlacement> places;
    // The loop below pairs controls[i] with places[i], so the layout has to give one placement for
    // each control, in the same order.
    client96_ = LayoutForm(form, places);
    items_.clear();
    const auto& controls = form.Controls();
    for (std::size_t i = 0; i < controls.size(); ++i)
        items_.push_back(Item{
            controls[i], KindOf(controls[i]), places[i].bounds, places[i].centred, nullptr, 0, {}});

    // Without WS_CLIPCHILDREN: the window paints the face under the group
    // boxes, which draw only their frame and heading.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    // The 100 by 100 size is provisional, since the real one depends on the resolution of the
    // monitor where the window lands. The last argument hands this object to WindowProc, which
    // stores it and sets window_ before the call returns.
    window_ =
        CreateWindowExW(WS_EX_CONTROLPARENT, FormClass, WideText(form.Caption()).c_str(), style,
                        CW_USEDEFAULT, CW_USEDEFAULT, 100, 100, nullptr, nullptr, instance, this);
    if (!window_) throw Exception("The window could not be created");
    // The order matters: the fonts are sized by dpi_, and CreateControls gives font_ to each child
    // window.
    dpi_ = DpiOf(window_);
    MakeFonts();
    CreateControls();

    // Centred on the screen (the work area of the monitor it starts on).
    const SIZE size = WindowSizeFor({Scaled(client96_.cx, dpi_), Scaled(client96_.cy, dpi_)}, style,
                                    WS_EX_CONTROLPARENT, dpi_);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    // Half of the space left over goes on each side, counted from the edge of the work area, which
    // need not be 0. With a work area from 48 to 1920 and a width of 600, the window starts at 48
    // + (1872 - 600) / 2 = 684.
    SetWindowPos(window_, nullptr, work.left + (work.right - work.left - size.cx) / 2,
                 work.top + (work.bottom - work.top - size.cy) / 2, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    Place();

    // Added once the controls exist; their first state was already set by CreateControls. From
    // here on, each change in the model reaches the window through Sync.
    changeListener_ = form.OnChanged.Add([this](TControl* sender) { Sync(sender); });
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    // The first control that takes the focus gets it.
    if (HWND first = GetNextDlgTabItem(window_, nullptr, FALSE)) SetFocus(first);

    // Runs with the window already on the screen, and inside Guarded, so that an exception from
    // the form becomes a message box and the loop below still starts.
    Guarded([&] { form.Show(); });

    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; the comparison with 0 ends the loop for
    // both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        Dispatch(message);

    form.OnChanged.Remove(changeListener_);
    // The form belongs to the caller and may go before this object does, so the destructor must no
    // longer find it here.
    form_ = nullptr;
    return 0;
}

// Replaces font_ for the current dpi_. The old handle is deleted first, so the child windows must
// be sent the new font afterwards, as CreateControls and the WM_DPICHANGED case do.
void Win32Frontend::MakeFonts() {
    if (font_) DeleteObject(font_);
    // Bold 8 point "MS Sans Serif". Where that face cannot be bold (a
    // TrueType stand-in without a bold face), its successor as the dialog
    // font of Windows, Tahoma, takes its place.
    auto make = [this](const wchar_t* face) {
        // A negative height sets the height of the characters without the internal leading. Eight
        // points are -11 pixels at 96 dpi (8 * 96 / 72 = 10.67, rounded) and -16 at 144 dpi.
        return CreateFontW(-MulDiv(8, static_cast<int>(dpi_), 72), 0, 0, 0, FW_BOLD, FALSE, FALSE,
                           FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, face);
    };
    font_ = make(L"MS Sans Serif");
    HDC dc = GetDC(window_);
    // The font mapper picks the real face only when the font is selected into a device context, so
    // the weight is read there. The former font is put back before the DeleteObject below, as a
    // selected font must not be deleted.
    HGDIOBJ old = SelectObject(dc, font_);
    TEXTMETRICW metrics{};
    const bool bold = GetTextMetricsW(dc, &metrics) && metrics.tmWeight >= FW_BOLD;
    SelectObject(dc, old);
    ReleaseDC(window_, dc);
    if (!bold) {
        DeleteObject(font_);
        font_ = make(L"Tahoma");
    }
}

// Makes a child window for each item except panels, in its final style but hidden and without
// size. SyncItem then fills in text and state and shows it, and Place gives it its bounds. It
// needs window_, dpi_ and font_ to be set.
void Win32Frontend::CreateControls() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    tooltip_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance, nullptr);
    if (tooltip_) {
        // A maximum width also makes the tooltip break long hints into several lines.
        SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, Scaled(320, dpi_));
        // Milliseconds: a hint stays for 20 seconds.
        SendMessageW(tooltip_, TTM_SETDELAYTIME, TTDT_AUTOPOP, 20000);
    }

    for (std::size_t i = 0; i < items_.size(); ++i) {
        Item& item = items_[i];
        const TControl* c = item.control;
        const wchar_t* cls = WC_STATICW;
        DWORD style = WS_CHILD;
        DWORD exStyle = 0;
        switch (item.kind) {
        case TKind::Label:
            style |= item.centred ? SS_CENTER : SS_LEFT;
            break;
        case TKind::Edit:
            cls = WC_EDITW;
            style |= WS_TABSTOP | ES_AUTOHSCROLL;
            exStyle = WS_EX_CLIENTEDGE;
            break;
        case TKind::Memo: {
            cls = WC_EDITW;
            // Without ES_AUTOHSCROLL the memo wraps long lines at its right edge.
            style |= WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL;
            // Enter makes a new line where the user can type; in a read-only
            // memo it presses the default button.
            if (!static_cast<const TEdit*>(c)->ReadOnly) style |= ES_WANTRETURN;
            // A memo inside a panel fills it without a border of its own.
            const bool framed = !(c->Parent() && KindOf(c->Parent()) == TKind::Panel);
            if (framed) exStyle = WS_EX_CLIENTEDGE;
            break;
        }
        case TKind::CheckBox:
            cls = WC_BUTTONW;
            // Not the automatic style: a click leaves the mark as it is. Command passes the click
            // to the model, and SyncItem then shows the state that results.
            style |= WS_TABSTOP | BS_CHECKBOX;
            break;
        case TKind::Button:
            cls = WC_BUTTONW;
            style |= WS_TABSTOP |
                     (static_cast<const TButton*>(c)->Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
            break;
        case TKind::ProgressBar:
            cls = PROGRESS_CLASSW;
            break;
        case TKind::StatusBar:
            cls = STATUSCLASSNAMEW;
            // A status bar normally moves itself to the bottom of its parent and picks its own
            // size. These styles stop that, so the bounds set by Place hold.
            style |= CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
            break;
        case TKind::GroupBox:
            cls = WC_BUTTONW;
            style |= BS_GROUPBOX;
            break;
        case TKind::Panel:
            // Painted by the window: a bevel, no child window.
            continue;
        }
        // The id carries the index of the item, and Command subtracts the base again: item 2 gets
        // 1002, and 1002 - 1000 leads back to it. A panel has no window but still uses up its
        // number.
        item.window = CreateWindowExW(
            exStyle, cls, L"", style, 0, 0, 0, 0, window_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(FirstControlId + i)), instance, nullptr);
        if (!item.window) continue;
        SendMessageW(item.window, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        // A themed group box draws its heading in the theme's colour; the
        // plain one takes the navy of the other texts.
        if (item.kind == TKind::GroupBox) SetWindowTheme(item.window, L"", L"");
        // The window property holds the atom's number instead of a pointer, and GlobalGetAtomNameW
        // turns it back into the name. The property is removed in WM_DESTROY, the atom in the
        // destructor.
        item.name = GlobalAddAtomW(WideText(c->Name()).c_str());
        if (item.name)
            SetPropW(item.window, ControlNameProperty,
                     reinterpret_cast<HANDLE>(static_cast<INT_PTR>(item.name)));
        if (item.kind == TKind::ProgressBar) SendMessageW(item.window, PBM_SETRANGE32, 0, 100);
        if (auto* edit = ControlAs<TEdit>(c)) {
            // A MaxLength of 0 or less leaves the edit control's own limit in place.
            if (edit->MaxLength > 0)
                SendMessageW(item.window, EM_SETLIMITTEXT, static_cast<WPARAM>(edit->MaxLength), 0);
            SendMessageW(item.window, EM_SETREADONLY, edit->ReadOnly ? TRUE : FALSE, 0);
        }
        if (tooltip_ && !c->Hint().empty()) {
            item.hint = WideText(c->Hint());
            TOOLINFOW tool{};
            tool.cbSize = sizeof tool;
            // The tool is identified by the child's window handle, and the tooltip subclasses that
            // window to see its mouse messages, so the message loop need not relay them.
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = window_;
            tool.uId = reinterpret_cast<UINT_PTR>(item.window);
            tool.lpszText = item.hint.data();
            SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }
        SyncItem(item);
    }
}

// Moves the child windows to their bounds at the current dpi_. Called once at the start and again
// after each change of resolution.
void Win32Frontend::Place() {
    HDWP batch = BeginDeferWindowPos(static_cast<int>(items_.size()));
    for (Item& item : items_) {
        if (!item.window) continue;
        const RECT& b = item.bounds96;
        const int x = Scaled(b.left, dpi_), y = Scaled(b.top, dpi_);
        // The size is the difference of two scaled edges and not a scaled width, so controls that
        // share an edge at 96 dpi still share it after rounding.
        const int w = Scaled(b.right, dpi_) - x, h = Scaled(b.bottom, dpi_) - y;
        // DeferWindowPos may return another handle than it was given, so the result is carried on
        // to the next control. With no batch the control is moved directly.
        if (batch)
            batch = DeferWindowPos(batch, item.window, nullptr, x, y, w, h,
                                   SWP_NOZORDER | SWP_NOACTIVATE);
        else
            SetWindowPos(item.window, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (batch) EndDeferWindowPos(batch);
    // The panels' bevels are drawn on the window itself and do not move with any child, so the
    // whole area is painted anew.
    InvalidateRect(window_, nullptr, TRUE);
}

// --- From the model to the window ------------------------------------------

void Win32Frontend::Sync(TControl* sender) {
    if (!window_) return;
    if (!sender) {
        syncing_ = true;
        SetWindowTextW(window_, WideText(form_->Caption()).c_str());
        syncing_ = false;
        return;
    }
    // A container's state reaches the controls inside it.
    for (Item& item : items_) {
        // Walks from each item up to the form. If a group box is disabled, a check box two levels
        // inside it meets the group box on the way and is synced too.
        for (const TControl* c = item.control; c; c = c->Parent()) {
            if (c == sender) {
                SyncItem(item);
                break;
            }
        }
    }
    // A panel has no child window to show or hide, so only a repaint makes its bevel appear or
    // vanish.
    if (sender->IsContainer()) InvalidateRect(window_, nullptr, TRUE);
}

// Brings one child window in line with its control. While syncing_ is set, the notifications that
// these calls cause are not taken for user input by Command and PullEdits.
void Win32Frontend::SyncItem(Item& item) {
    HWND w = item.window;
    if (!w) return;
    const TControl* c = item.control;
    syncing_ = true;
    const std::wstring text = ShownText(c);
    // Only a different text is written, because setting it in an edit moves the caret to the start
    // and would disturb typing. A progress bar shows no text.
    if (item.kind != TKind::ProgressBar && WindowText(w) != text) SetWindowTextW(w, text.c_str());
    switch (item.kind) {
    case TKind::CheckBox:
        SendMessageW(w, BM_SETCHECK,
                     static_cast<const TCheckBox*>(c)->Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
    case TKind::ProgressBar:
        SendMessageW(w, PBM_SETPOS,
                     static_cast<WPARAM>(static_cast<const TProgressBar*>(c)->Position()), 0);
        break;
    default:
        break;
    }
    const bool enabled = EnabledInForm(c);
    if ((IsWindowEnabled(w) != FALSE) != enabled) {
        // A disabled control gives up the focus to the next one.
        if (!enabled && GetFocus() == w) SendMessageW(window_, WM_NEXTDLGCTL, 0, FALSE);
        EnableWindow(w, enabled ? TRUE : FALSE);
    }
    const bool visible = VisibleInForm(c);
    // SW_SHOWNA shows the control without activating it.
    if ((IsWindowVisible(w) != FALSE) != visible) ShowWindow(w, visible ? SW_SHOWNA : SW_HIDE);
    syncing_ = false;
}

// --- From the window to the model ------------------------------------------

void Win32Frontend::PullEdits() {
    if (syncing_) return;
    for (Item& item : items_) {
        if ((item.kind != TKind::Edit && item.kind != TKind::Memo) || !item.window) continue;
        const std::string text = NarrowText(WindowText(item.window));
        if (text != item.control->Caption())
            Guarded([&] { static_cast<TEdit*>(item.control)->EnterText(text); });
    }
}

void Win32Frontend::Command(int id, int code) {
    const int index = id - FirstControlId;
    // Ids that belong to no item end here: IDCANCEL (2), for example, gives -998.
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    Item& item = items_[static_cast<std::size_t>(index)];
    TControl* c = item.control;
    switch (item.kind) {
    case TKind::Button:
        // The model is asked, containers included, rather than the state of the child window. The
        // edits are read first so that the click handler sees the latest text.
        if (code == BN_CLICKED && EnabledInForm(c)) {
            PullEdits();
            Guarded([&] { static_cast<TButton*>(c)->Click(); });
        }
        break;
    case TKind::CheckBox:
        if (code == BN_CLICKED && EnabledInForm(c)) {
            PullEdits();
            Guarded([&] { static_cast<TCheckBox*>(c)->Click(); });
            // The state shown is the model's, whatever the handler did.
            if (Item* again = ItemOf(c)) SyncItem(*again);
        }
        break;
    case TKind::Edit:
    case TKind::Memo:
        // A multi-line edit reports no change for a text set by WM_SETTEXT:
        // its text is taken when it loses the focus and before a button
        // acts (PullEdits).
        if ((code == EN_CHANGE || code == EN_KILLFOCUS) && !syncing_) {
            const std::string text = NarrowText(WindowText(item.window));
            if (text != c->Caption()) Guarded([&] { static_cast<TEdit*>(c)->EnterText(text); });
        }
        break;
    default:
        break;
    }
}

// --- Message loop -----------------------------------------------------------

void Win32Frontend::Dispatch(MSG& message) {
    if (window_ && (message.hwnd == window_ || IsChild(window_, message.hwnd))) {
        // Tab leaves a memo as it leaves every other control.
        if (message.message == WM_KEYDOWN && message.wParam == VK_TAB &&
            (GetWindowLongW(message.hwnd, GWL_STYLE) & ES_MULTILINE) &&
            GetKeyState(VK_CONTROL) >= 0) {
            const bool back = GetKeyState(VK_SHIFT) < 0;
            if (HWND next = GetNextDlgTabItem(window_, message.hwnd, back ? TRUE : FALSE))
                SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
            return;
        }
        // IsDialogMessageW translates and dispatches what it handles, so such a message must not
        // reach the calls below a second time.
        if (IsDialogMessageW(window_, &message)) return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

// Empties the queue without waiting. Called from within a handler, it runs with depth_ above 0, so
// form messages and a close that arrive here are put off until that handler has ended.
void Win32Frontend::ProcessMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // PeekMessageW has already taken WM_QUIT off the queue, and without posting it again
        // GetMessageW in Run would go on waiting.
        if (message.message == WM_QUIT) {
            // Left for the loop of Run.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        Dispatch(message);
    }
}

// Every call into the form's handlers goes through here, since an exception must not pass through
// the Windows code that called the window procedure. Calls can nest: a click handled during
// ProcessMessages takes depth_ from 1 to 2 and back to 1, and only the outer return to 0 runs
// AfterHandlers.
template <class F> void Win32Frontend::Guarded(F&& handler) {
    ++depth_;
    try {
        handler();
    } catch (const EInOutError& error) {
        ShowMessageBox(window_, TMsgDlgType::mtError, error.Describe(), TMsgDlgButtons::OK);
    } catch (const std::exception& error) {
        ShowMessageBox(window_, TMsgDlgType::mtError, error.what(), TMsgDlgButtons::OK);
    } catch (...) {
        ShowMessageBox(window_, TMsgDlgType::mtError, "Unknown error", TMsgDlgButtons::OK);
    }
    // Lowered only after the message box has closed, so a close or a form message that arrives
    // meanwhile is still put off.
    --depth_;
    if (depth_ == 0) AfterHandlers();
}

// Sends on what was held back while handlers ran. It posts instead of calling, so the work starts
// from the message loop, and the form's messages are queued ahead of the close.
void Win32Frontend::AfterHandlers() {
    if (!window_) return;
    for (std::uint32_t message : deferred_)
        PostMessageW(window_, WM_FORM_MESSAGE, message, 0);
    deferred_.clear();
    if (closePending_) {
        closePending_ = false;
        PostMessageW(window_, WM_CLOSE, 0, 0);
    }
}

LRESULT CALLBACK Win32Frontend::WindowProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    // Null until WM_NCCREATE has stored the object. Some messages, such as WM_GETMINMAXINFO, come
    // earlier and get the default treatment.
    auto* self = reinterpret_cast<Win32Frontend*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        self = static_cast<Win32Frontend*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // Set here because Handle uses window_ while CreateWindowExW is still running.
        self->window_ = window;
    }
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

LRESULT Win32Frontend::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        // Notifications from controls carry the child's handle in lParam; it is 0 for menus and
        // accelerators.
        if (lParam != 0) Command(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case DM_GETDEFID:
        // Enter presses the default button (when it can be pressed).
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const Item& item = items_[i];
            if (item.kind == TKind::Button && static_cast<const TButton*>(item.control)->Default &&
                EnabledInForm(item.control))
                return MAKELRESULT(FirstControlId + i, DC_HASDEFID);
        }
        return 0;
    case DM_SETDEFID:
        // Nothing is stored: DM_GETDEFID works out the default button from the model each time it
        // is asked.
        return TRUE;
    case WM_FORM_MESSAGE:
        // Handlers are not interrupted by a form message: it waits in deferred_ and AfterHandlers
        // posts it again.
        if (depth_ > 0) {
            deferred_.push_back(static_cast<std::uint32_t>(wParam));
        } else if (form_) {
            Guarded([&] { form_->HandleMessage(static_cast<std::uint32_t>(wParam)); });
        }
        return 0;
    case WM_CLOSE:
        if (depth_ > 0) {
            // Closed while a run goes on: the window goes once it has ended,
            // so that no handler outlives its window.
            closePending_ = true;
            return 0;
        }
        DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        // From here on, changes in the model no longer reach the window. The children still exist
        // at this point, so their properties can be removed.
        if (form_) form_->OnChanged.Remove(changeListener_);
        for (Item& item : items_)
            if (item.window) RemovePropW(item.window, ControlNameProperty);
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        // The children are gone by now. With the handles null, Sync, SyncItem, PostMessage and
        // CloseMainWindow do nothing if they are called later.
        window_ = nullptr;
        tooltip_ = nullptr;
        for (Item& item : items_)
            item.window = nullptr;
        break;
    case WM_SETCURSOR:
        // Only the client area shows the wait cursor; the frame keeps its own. Returning TRUE
        // stops the child under the mouse from setting another.
        if (busy_ && LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514))); // IDC_WAIT
            return TRUE;
        }
        break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, TextColour);
        // Read-only edits and statics sit on the button face, edits on the
        // window colour.
        const bool onFace = message != WM_CTLCOLOREDIT;
        SetBkColor(dc, GetSysColor(onFace ? COLOR_BTNFACE : COLOR_WINDOW));
        // Brushes from GetSysColorBrush belong to the system, so none has to be deleted although
        // this runs at each repaint.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(onFace ? COLOR_BTNFACE : COLOR_WINDOW));
    }
    case WM_PAINT:
        Paint();
        return 0;
    case 0x02E0: { // WM_DPICHANGED
        // Comes first, because the fonts, the window size and the placement below are all worked
        // out from dpi_.
        dpi_ = HIWORD(wParam);
        MakeFonts();
        for (Item& item : items_)
            if (item.window)
                SendMessageW(item.window, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        const DWORD style = static_cast<DWORD>(GetWindowLongW(window_, GWL_STYLE));
        const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(window_, GWL_EXSTYLE));
        // Only the position is taken from the suggested rectangle. The size is computed from the
        // 96 dpi layout again, so rounding does not add up as the window moves between monitors.
        const SIZE size = WindowSizeFor({Scaled(client96_.cx, dpi_), Scaled(client96_.cy, dpi_)},
                                        style, exStyle, dpi_);
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, size.cx, size.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        Place();
        if (tooltip_) SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, Scaled(320, dpi_));
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

// BeginPaint has the background erased where needed, and the bevels go on top. The call pair is
// needed even without panels, as it marks the area as painted; otherwise WM_PAINT would keep
// coming.
void Win32Frontend::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window_, &ps);
    // Panels: a lowered outer and a raised inner bevel.
    for (const Item& item : items_) {
        if (item.kind != TKind::Panel || !VisibleInForm(item.control)) continue;
        const RECT& b = item.bounds96;
        RECT r{Scaled(b.left, dpi_), Scaled(b.top, dpi_), Scaled(b.right, dpi_),
               Scaled(b.bottom, dpi_)};
        DrawEdge(dc, &r, BDR_SUNKENOUTER | BDR_RAISEDINNER, BF_RECT);
    }
    EndPaint(window_, &ps);
}

// --- Services ---------------------------------------------------------------

TModalResult Win32Frontend::MessageBox(TMsgDlgType type, const std::string& text,
                                       TMsgDlgButtons buttons) {
    return ShowMessageBox(window_, type, text, buttons);
}

std::string Win32Frontend::InputBox(const std::string& caption, const std::string& prompt,
                                    const std::string& preset) {
    std::string text = preset;
    // On cancel the preset is returned, whatever was typed, so a caller cannot tell a cancel from
    // an unchanged entry; InputQuery can.
    return ShowInputBox(window_, caption, prompt, text) ? text : preset;
}

bool Win32Frontend::InputQuery(const std::string& caption, const std::string& prompt,
                               std::string& text) {
    // The dialog works on a copy, so text stays as it was when the user cancels.
    std::string entry = text;
    if (!ShowInputBox(window_, caption, prompt, entry)) return false;
    text = entry;
    return true;
}

// Unlike InputQuery, hands the caller's string directly to the dialog and makes no copy here.
bool Win32Frontend::SecretQuery(const std::string& caption, const std::string& prompt,
                                std::string& text) {
    return ShowInputBox(window_, caption, prompt, text, true);
}

bool Win32Frontend::ExecuteOpenDialog(TFileDialog& dialog) {
    return ShowFileDialog(window_, dialog, false);
}

bool Win32Frontend::ExecuteSaveDialog(TFileDialog& dialog) {
    return ShowFileDialog(window_, dialog, true);
}

// Windows asks for a cursor only when the mouse moves, so it is also set here at once. After that
// busy_ makes the WM_SETCURSOR case keep it.
void Win32Frontend::SetBusyCursor(bool busy) {
    busy_ = busy;
    // The cursor changes at once when it is over the window.
    POINT at;
    if (!window_ || !GetCursorPos(&at)) return;
    HWND under = WindowFromPoint(at);
    if (under == window_ || IsChild(window_, under))
        SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(busy ? 32514 : 32512)));
}

// Only queues the message: the form's HandleMessage runs later, from the message loop. Once the
// window is gone, the message is dropped.
void Win32Frontend::PostMessage(std::uint32_t message) {
    if (window_) PostMessageW(window_, WM_FORM_MESSAGE, message, 0);
}

// Takes the same path as the user's close button, so a handler that calls this runs to its end
// before the window goes.
void Win32Frontend::CloseMainWindow() {
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
}

} // namespace telbrix::platform::win32
