// The standard boxes, the input box and the file dialogs of the Win32 front
// end. Windows' own MessageBox labels its buttons in the language of the
// installation and has no "All" button, so the boxes are dialogs of our
// own with the platform's German captions and labels.
#include "platform/paths.h"
#include "win32_ui.h"

#include <algorithm>
#include <commdlg.h>
#include <vector>

namespace telbrix::platform::win32 {

// Goes by way of UTF-8, so the machine's code page plays no part. The first call only counts the
// UTF-16 units, the second fills the string. The length is passed explicitly, so no terminator is
// counted; a length of zero is an error to the API, hence the early return.
std::wstring WideText(const std::string& cp1252) {
    const std::string utf8 = Cp1252ToUtf8(cp1252);
    if (utf8.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string NarrowText(const std::wstring& utf16) {
    if (utf16.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), utf8.data(), n,
                        nullptr, nullptr);
    return Utf8ToCp1252(utf8);
}

namespace {

// These share one number space with the button ids (IDOK, IDYES and so on), as GetDlgItem finds
// all controls of a box by id. A new id must differ from both groups.
constexpr int IdText = 200;
constexpr int IdEdit = 201;
constexpr int IdIcon = 202;

// What a box shows and what it answered.
struct Box {
    std::wstring caption;
    std::wstring text;      // the message, or the input box's prompt
    // Filled by Layout and drawn by WM_DRAWITEM; `text` itself stays unbroken.
    std::wstring shown;     // the text broken into the lines shown
    LPCWSTR icon = nullptr; // a system icon, or none
    // Id and label, in the order shown from left to right. The id is also the box's answer and
    // must be positive, because RunBox takes zero and less as a failure.
    std::vector<std::pair<int, std::wstring>> buttons;
    int defaultId = IDOK;
    int cancelId = IDCANCEL; // what Esc and the close box answer
    bool input = false;
    bool secret = false; // the input shows dots
    // Goes in as the preset and is replaced only when OK is pressed.
    std::wstring value;  // the input box's text
    // Made in WM_INITDIALOG and deleted in WM_DESTROY; the controls merely borrow it.
    HFONT font = nullptr;
};

HFONT BoxFont(UINT dpi) {
    // A negative height asks for the height of the characters without the internal leading. Eight
    // points at 96 dpi give 8 * 96 / 72, rounded to 11 pixels.
    return CreateFontW(-MulDiv(8, static_cast<int>(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                       FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"MS Shell Dlg 2");
}

// How the box's text is measured and drawn, once broken into lines.
constexpr UINT TextFlags = DT_NOPREFIX | DT_EXPANDTABS;

// The size of a text in the box's font.
SIZE Measure(HWND window, HFONT font, const std::wstring& text, UINT flags = TextFlags) {
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    RECT r{0, 0, 0, 0};
    // DT_CALCRECT sets the rectangle and draws nothing. An empty text is measured as a blank, so
    // that it still has the height of a line.
    DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &r, DT_CALCRECT | flags);
    // The font must not stay selected in a device context when WM_DESTROY deletes it.
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return {r.right - r.left, r.bottom - r.top};
}

// The text broken into lines ("\n") in the box's font: lines of up to
// `preferred` pixels, broken at blanks; a longer word (a path) widens the
// lines, up to `widest`; a word wider still is broken where it meets the
// edge. The box breaks the lines itself instead of leaving it to the text
// control, so that what is measured is exactly what is drawn.
std::wstring WrapText(HWND window, HFONT font, const std::wstring& text, int preferred,
                      int widest) {
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    const auto width = [dc](const std::wstring& part) {
        SIZE size{};
        GetTextExtentPoint32W(dc, part.c_str(), static_cast<int>(part.size()), &size);
        return static_cast<int>(size.cx);
    };
    std::vector<std::wstring> paragraphs;
    // Splits at each "\n" and drops a "\r" before it, so "a\r\nb" gives "a" and "b". An empty text
    // gives one empty paragraph, and a final "\n" an empty last one.
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(L'\n', start);
        std::wstring line = text.substr(start, end == std::wstring::npos ? end : end - start);
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        paragraphs.push_back(line);
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
    // Each blank separates two words, so a run of blanks yields empty words: "a  b" gives "a", ""
    // and "b". Joining them with blanks restores the original spacing within a line.
    const auto words = [](const std::wstring& paragraph) {
        std::vector<std::wstring> out;
        for (std::size_t start = 0;;) {
            const std::size_t end = paragraph.find(L' ', start);
            out.push_back(paragraph.substr(start, end == std::wstring::npos ? end : end - start));
            if (end == std::wstring::npos) break;
            start = end + 1;
        }
        return out;
    };
    // With 420 preferred and 1800 as the widest, a path of 600 pixels gives lines of 600, and one
    // of 2500 gives 1800. The limit comes last, so it also wins over a larger preferred width.
    int lineWidth = preferred;
    for (const std::wstring& paragraph : paragraphs)
        for (const std::wstring& word : words(paragraph))
            lineWidth = std::max(lineWidth, width(word));
    lineWidth = std::min(lineWidth, widest);

    std::wstring out;
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        if (p > 0) out += L'\n';
        std::wstring line;
        // Tells "no word yet" from a line that holds an empty word; testing line.empty() instead
        // would lose the leading blanks of a paragraph.
        bool started = false;
        for (std::wstring word : words(paragraphs[p])) {
            const std::wstring joined = started ? line + L' ' + word : word;
            if (width(joined) <= lineWidth) {
                line = joined;
                started = true;
                continue;
            }
            // The word no longer fits: the line so far is finished, and the blank at the break is
            // dropped.
            if (started) out += line + L'\n';
            // Cuts off the longest piece that fits until the rest does. With 10 pixels a character
            // and lines of 40, a word of 10 characters becomes pieces of 4, 4 and 2. At least one
            // character goes each time, so the loop ends even where a single character is wider
            // than the line.
            while (word.size() > 1 && width(word) > lineWidth) {
                std::size_t fits = 1;
                while (fits < word.size() && width(word.substr(0, fits + 1)) <= lineWidth)
                    ++fits;
                out += word.substr(0, fits) + L'\n';
                word.erase(0, fits);
            }
            // The rest of the word opens a new line, which the following words may still join.
            line = word;
            started = true;
        }
        out += line;
    }
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return out;
}

// The control is made without size or position, since these depend on all the texts together;
// Layout sets them afterwards. For a child window the menu parameter carries the id. WM_SETFONT
// hands over no ownership, so the font has to outlive the control.
HWND AddControl(HWND dialog, const wchar_t* cls, const std::wstring& text, DWORD style, int id,
                HFONT font, DWORD exStyle = 0) {
    HWND w = CreateWindowExW(exStyle, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                             dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             GetModuleHandleW(nullptr), nullptr);
    if (w) SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return w;
}

// Works from top to bottom: text and icon, input field, buttons, and at last the window around
// them. It needs the font and all the controls to exist, so WM_INITDIALOG calls it after creating
// them.
void Layout(HWND dialog, Box& box) {
    const UINT dpi = DpiOf(dialog);
    auto s = [dpi](int v) { return Scaled(v, dpi); };
    const int margin = s(12);
    const int iconSize = box.icon ? GetSystemMetrics(SM_CXICON) : 0;
    const int textLeft = margin + (box.icon ? iconSize + s(12) : 0);

    // The text: lines of up to 420 pixels; a path widens the box up to the
    // screen's width.
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &screen);
    // What the work area leaves beside the icon, the margins and a reserve for the frame. The
    // lower bound keeps the width positive on a very narrow screen.
    const int widest =
        std::max<int>(s(200), static_cast<int>(screen.rcWork.right - screen.rcWork.left) -
                                  textLeft - margin - s(16));
    box.shown = WrapText(dialog, box.font, box.text, s(420), widest);
    const SIZE text = Measure(dialog, box.font, box.shown);
    // Room beyond the measured width: a renderer may draw a line a few
    // percent wider than it measures it (wine does with substituted fonts).
    int contentWidth = std::max<int>(text.cx + text.cx / 16 + s(4), box.input ? s(300) : 0);
    int y = margin;
    int textTop = y;
    // A text lower than the icon is centred beside it: 16 pixels next to an icon of 32 start 8
    // pixels further down. A higher text starts level with the icon.
    if (box.icon && text.cy < iconSize) textTop = y + (iconSize - text.cy) / 2;
    MoveWindow(GetDlgItem(dialog, IdText), textLeft, textTop, contentWidth, text.cy, FALSE);
    if (box.icon) MoveWindow(GetDlgItem(dialog, IdIcon), margin, y, iconSize, iconSize, FALSE);
    // Without an icon iconSize is 0, and the text alone decides.
    int bottom = std::max<int>(textTop + text.cy, y + iconSize);
    if (box.input) {
        // The height of one line in the box's font, with room for the sunken border.
        const int editHeight = Measure(dialog, box.font, L"Xg").cy + s(8);
        const int editTop = bottom + s(6);
        MoveWindow(GetDlgItem(dialog, IdEdit), textLeft, editTop, contentWidth, editHeight, FALSE);
        bottom = editTop + editHeight;
    }

    // The buttons: centred in a row below.
    const int buttonHeight = s(25);
    int buttonWidth = s(75);
    // All buttons get the width of the widest label. The flags replace TextFlags here, so that an
    // "&" is measured as the mark of a shortcut key, which is how a button draws it.
    for (const auto& [id, label] : box.buttons)
        buttonWidth =
            std::max<int>(buttonWidth, Measure(dialog, box.font, label, DT_SINGLELINE).cx + s(20));
    const int gap = s(8);
    // One gap fewer than buttons: three of 75 pixels with gaps of 8 take 3 * 83 - 8 = 241.
    const int rowWidth = static_cast<int>(box.buttons.size()) * (buttonWidth + gap) - gap;
    const int clientWidth = std::max(textLeft + contentWidth + margin, rowWidth + 2 * margin);
    const int buttonTop = bottom + s(16);
    int x = (clientWidth - rowWidth) / 2;
    for (const auto& [id, label] : box.buttons) {
        MoveWindow(GetDlgItem(dialog, id), x, buttonTop, buttonWidth, buttonHeight, FALSE);
        x += buttonWidth + gap;
    }
    const int clientHeight = buttonTop + buttonHeight + margin;

    // Turns the client size into that of the whole window, with frame and title bar, as
    // SetWindowPos expects it.
    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE)));
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    // Centred over the owner, or on the screen without one.
    RECT area;
    HWND owner = GetWindow(dialog, GW_OWNER);
    // A hidden or minimised owner has no useful position on the screen, so the box is then centred
    // in the monitor's work area.
    if (owner && IsWindowVisible(owner) && !IsIconic(owner)) {
        GetWindowRect(owner, &area);
    } else {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTOPRIMARY), &monitor);
        area = monitor.rcWork;
    }
    SetWindowPos(dialog, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// The Box travels from RunBox through WM_INITDIALOG into DWLP_USER, where the later messages find
// it. Windows sends some messages before WM_INITDIALOG; the pointer is still null then, which is
// why each user of it checks. FALSE leaves a message to the default handling.
INT_PTR CALLBACK BoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        Box& box = *reinterpret_cast<Box*>(lParam);
        // Must come before the controls are made, as they can already send messages that look up
        // the box.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        SetWindowTextW(dialog, box.caption.c_str());
        box.font = BoxFont(DpiOf(dialog));
        if (box.icon) {
            HWND icon = AddControl(dialog, WC_STATICW, L"", SS_ICON, IdIcon, box.font);
            SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, box.icon)),
                         0);
        }
        // The control carries the unbroken text as its window text; what is seen is painted in
        // WM_DRAWITEM from box.shown.
        AddControl(dialog, WC_STATICW, box.text, SS_OWNERDRAW, IdText, box.font);
        HWND edit = nullptr;
        // The order of creation is the order of the Tab key: the input field first, then the
        // buttons as listed.
        if (box.input)
            edit = AddControl(dialog, WC_EDITW, box.value,
                              WS_TABSTOP | ES_AUTOHSCROLL | (box.secret ? ES_PASSWORD : 0), IdEdit,
                              box.font, WS_EX_CLIENTEDGE);
        for (const auto& [id, label] : box.buttons)
            AddControl(dialog, WC_BUTTONW, label,
                       WS_TABSTOP | (id == box.defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), id,
                       box.font);
        // Makes Enter press this button, also while the input field has the focus.
        SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(box.defaultId), 0);
        Layout(dialog, box);
        if (box.icon == reinterpret_cast<LPCWSTR>(IDI_HAND)) MessageBeep(MB_ICONHAND);
        HWND focus = edit ? edit : GetDlgItem(dialog, box.defaultId);
        // Selects the whole preset, so that typing replaces it.
        if (edit) SendMessageW(edit, EM_SETSEL, 0, -1);
        SetFocus(focus);
        return FALSE; // the focus is set
    }
    case WM_COMMAND: {
        auto* box = reinterpret_cast<Box*>(GetWindowLongPtrW(dialog, DWLP_USER));
        // Notifications of the input field, such as a change of its text, arrive here too and are
        // sorted out by their code. Enter and Esc come with the code 0, which is BN_CLICKED.
        if (!box || HIWORD(wParam) != BN_CLICKED) break;
        int id = LOWORD(wParam);
        // Esc and the close box answer as the box's cancel button.
        if (id == IDCANCEL) id = box->cancelId;
        // An id without a button is ignored and the box stays open, for example IDOK in a box with
        // Yes, No and All.
        const bool known = std::any_of(box->buttons.begin(), box->buttons.end(),
                                       [id](const auto& b) { return b.first == id; });
        if (!known) break;
        if (box->input && id == IDOK) {
            HWND edit = GetDlgItem(dialog, IdEdit);
            const int length = GetWindowTextLengthW(edit);
            // One more than the length, for the terminator that GetWindowTextW writes. The
            // reported length can exceed the real one, so the string is cut to the number of
            // characters copied.
            std::wstring value(static_cast<std::size_t>(length) + 1, L'\0');
            const int got = GetWindowTextW(edit, value.data(), length + 1);
            value.resize(static_cast<std::size_t>(std::max(got, 0)));
            box->value = value;
            // Wipes this local copy and empties the field. The copy in box->value is still needed;
            // ShowInputBox overwrites it after converting it.
            if (box->secret) {
                SecureZeroMemory(value.data(), value.size() * sizeof(wchar_t));
                SetWindowTextW(edit, L"");
            }
        }
        EndDialog(dialog, id);
        return TRUE;
    }
    case WM_DRAWITEM: {
        auto* box = reinterpret_cast<Box*>(GetWindowLongPtrW(dialog, DWLP_USER));
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (!box || item->CtlID != IdText) break;
        RECT r = item->rcItem;
        // An owner-drawn control paints its own background. The text is then drawn with the same
        // flags that Measure used, so it takes the lines and the height that Layout reckoned with.
        FillRect(item->hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
        HGDIOBJ old = SelectObject(item->hDC, box->font);
        SetBkMode(item->hDC, TRANSPARENT);
        SetTextColor(item->hDC, GetSysColor(COLOR_BTNTEXT));
        DrawTextW(item->hDC, box->shown.c_str(), -1, &r, TextFlags);
        SelectObject(item->hDC, old);
        return TRUE;
    }
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        // This message is an exception among dialog messages: the brush itself is the return
        // value. It belongs to the system and must not be deleted.
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_DESTROY: {
        auto* box = reinterpret_cast<Box*>(GetWindowLongPtrW(dialog, DWLP_USER));
        if (box && box->font) {
            DeleteObject(box->font);
            box->font = nullptr;
        }
        break;
    }
    default:
        break;
    }
    return FALSE;
}

// Runs a box modally; returns the id of the button that ended it.
int RunBox(HWND owner, Box& box) {
    // An empty dialog template: the controls are made when it opens.
    alignas(4) WORD tmpl[16] = {};
    // The header takes 18 bytes and the three empty words 6, which fit into the 32 bytes of the
    // array. Windows requires the template to be aligned to four bytes.
    auto* header = reinterpret_cast<DLGTEMPLATE*>(tmpl);
    header->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND;
    header->dwExtendedStyle = WS_EX_DLGMODALFRAME;
    // Menu, class and title follow the header as three empty words (zeros).
    const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), header, owner,
                                                   &BoxProc, reinterpret_cast<LPARAM>(&box));
    // Zero or -1 means that the dialog could not be opened. The caller then gets the same answer
    // as for Esc, which is OK in a box with no other button.
    return result <= 0 ? box.cancelId : static_cast<int>(result);
}

std::wstring Label(TModalResult result) {
    return WideText(ButtonLabel(result));
}

} // namespace

TModalResult ShowMessageBox(HWND owner, TMsgDlgType type, const std::string& text,
                            TMsgDlgButtons buttons) {
    Box box;
    box.caption = WideText(MsgDlgCaption(type));
    box.text = WideText(text);
    switch (type) {
    case TMsgDlgType::mtError:
        box.icon = reinterpret_cast<LPCWSTR>(IDI_HAND);
        break;
    case TMsgDlgType::mtInformation:
        box.icon = reinterpret_cast<LPCWSTR>(IDI_ASTERISK);
        break;
    case TMsgDlgType::mtConfirmation:
        box.icon = reinterpret_cast<LPCWSTR>(IDI_QUESTION);
        break;
    }
    // The default button is OK or Yes; Esc answers Cancel, else No, else OK.
    switch (buttons) {
    case TMsgDlgButtons::OK:
        box.buttons = {{IDOK, Label(TModalResult::mrOK)}};
        // Esc arrives as IDCANCEL, for which this box has no button; without this mapping it would
        // be ignored.
        box.cancelId = IDOK;
        break;
    case TMsgDlgButtons::OKCancel:
        // The defaults of Box already fit here: Enter answers OK and Esc answers Cancel.
        box.buttons = {{IDOK, Label(TModalResult::mrOK)},
                       {IDCANCEL, Label(TModalResult::mrCancel)}};
        break;
    case TMsgDlgButtons::YesNoAll:
        box.buttons = {{IDYES, Label(TModalResult::mrYes)},
                       {IDNO, Label(TModalResult::mrNo)},
                       {IdAll, Label(TModalResult::mrAll)}};
        box.defaultId = IDYES;
        box.cancelId = IDNO;
        break;
    }
    switch (RunBox(owner, box)) {
    case IDOK:
        return TModalResult::mrOK;
    case IDCANCEL:
        return TModalResult::mrCancel;
    case IDYES:
        return TModalResult::mrYes;
    case IDNO:
        return TModalResult::mrNo;
    case IdAll:
        return TModalResult::mrAll;
    default:
        return TModalResult::mrNone;
    }
}

// `text` is both preset and result, and it changes only when the answer is OK. An empty input
// confirmed with OK returns true.
bool ShowInputBox(HWND owner, const std::string& caption, const std::string& prompt,
                  std::string& text, bool secret) {
    Box box;
    box.caption = WideText(caption);
    box.text = WideText(prompt);
    box.input = true;
    box.secret = secret;
    // A secret is never shown, not even the one given before.
    if (!secret) box.value = WideText(text);
    box.buttons = {{IDOK, Label(TModalResult::mrOK)}, {IDCANCEL, Label(TModalResult::mrCancel)}};
    const bool confirmed = RunBox(owner, box) == IDOK;
    if (confirmed) text = NarrowText(box.value);
    // Has to follow NarrowText, which still reads the value.
    if (secret) SecureZeroMemory(box.value.data(), box.value.size() * sizeof(wchar_t));
    return confirmed;
}

bool ShowFileDialog(HWND owner, TFileDialog& dialog, bool save) {
    // "description|pattern|..." becomes "description\0pattern\0...\0\0".
    std::wstring filter = WideText(dialog.Filter);
    // "Text|*.txt" becomes "Text", a null, "*.txt" and two nulls; the empty entry at the end
    // closes the list.
    std::replace(filter.begin(), filter.end(), L'|', L'\0');
    filter.push_back(L'\0');
    filter.push_back(L'\0');
    // Serves both ways: it holds the preset name when the dialog opens and the chosen path
    // afterwards. The size leaves room for paths far beyond MAX_PATH.
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring preset = WideText(dialog.FileName);
    // A preset that is too long is cut, so that the last element stays null and ends the string.
    std::copy_n(preset.begin(), std::min(preset.size(), file.size() - 1), file.begin());
    const std::wstring title = WideText(dialog.Title);
    const std::wstring ext = WideText(dialog.DefaultExt);
    const std::wstring dir = WideText(dialog.InitialDir);

    // The structure only points to the strings above, so they must live until the dialog has
    // returned. Null instead of an empty string lets Windows use its own default, such as its
    // usual title.
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = dialog.Filter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrInitialDir = dir.empty() ? nullptr : dir.c_str();
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_ENABLESIZING;
    if (dialog.Options & ofPathMustExist) ofn.Flags |= OFN_PATHMUSTEXIST;
    if (dialog.Options & ofFileMustExist) ofn.Flags |= OFN_FILEMUSTEXIST;
    if (dialog.Options & ofShareAware) ofn.Flags |= OFN_SHAREAWARE;
    if (dialog.Options & ofOverwritePrompt) ofn.Flags |= OFN_OVERWRITEPROMPT;
    if (dialog.Options & ofHideReadOnly) ofn.Flags |= OFN_HIDEREADONLY;

    const BOOL confirmed = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    // Cancelling and a failure of the dialog look the same to the caller, and FileName keeps its
    // old value in both cases.
    if (!confirmed) return false;
    // Multiple selection is not switched on, so the buffer holds a single path that ends at the
    // first null.
    dialog.FileName = NarrowText(file.data());
    return true;
}

} // namespace telbrix::platform::win32
