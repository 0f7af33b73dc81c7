// Drives the windows of pakrun32.exe and pakmak32.exe through window
// messages, as a user would with mouse and keyboard: it starts a program,
// finds its windows by caption and class and its controls by the names the
// form gives them (the window property "TelbrixControl"), reads texts,
// presses buttons (BM_CLICK), types into edits (WM_SETTEXT), answers the
// boxes and the file dialogs, and waits for the exit code.
//
//   gui_driver SCENARIO ARGUMENTS...
//
// The first argument of a scenario is the command line of the program.
// Every scenario prints what it checks and ends with "PASS" (status 0) or
// the first failure (status 1). With the environment variable
// TELBRIX_SHOTS=DIR it stops at each view worth a picture: it writes
// DIR\NAME.ready and goes on when DIR\NAME.done exists (see
// scripts/screenshots-windows.sh).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <commctrl.h>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

namespace {

// How long a window may take to appear or a program to end (wine starts
// slowly on a busy machine).
constexpr DWORD WaitMilliseconds = 60000;

// The box ids of the front end: the message text, the input box's edit and
// the "All" button.
constexpr int IdBoxText = 200;
constexpr int IdBoxEdit = 201;
constexpr int IdAll = 100;
// The file name field of the common file dialogs.
constexpr int IdFileNameCombo = 0x47c; // cmb13
constexpr int IdFileNameEdit = 0x480;  // edt1

struct Failure {
    std::wstring what;
};

[[noreturn]] void Fail(const std::wstring& what) {
    throw Failure{what};
}

void Note(const std::wstring& text) {
    std::fwprintf(stdout, L"  %ls\n", text.c_str());
    std::fflush(stdout);
}

// Polls until ready() gives a window, or fails after the wait.
HWND WaitForWindow(const std::wstring& what, const std::function<HWND()>& ready) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND w = ready()) return w;
        if (GetTickCount() - start > WaitMilliseconds) Fail(L"timed out waiting for " + what);
        Sleep(50);
    }
}

std::wstring ClassOf(HWND w) {
    wchar_t name[256] = {};
    GetClassNameW(w, name, 256);
    return name;
}

// The text of a window of another process (WM_GETTEXT is marshalled).
std::wstring TextOf(HWND w) {
    const LRESULT length = SendMessageW(w, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT got = SendMessageW(w, WM_GETTEXT, static_cast<WPARAM>(length + 1),
                                     reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(got));
    return text;
}

class Program {
  public:
    Program(const std::wstring& commandLine, const std::wstring& directory = L"") {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        std::wstring line = commandLine;
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            directory.empty() ? nullptr : directory.c_str(), &si, &pi_))
            Fail(L"cannot start " + commandLine);
        WaitForInputIdle(pi_.hProcess, WaitMilliseconds);
    }
    ~Program() {
        if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(pi_.hProcess, 99);
        CloseHandle(pi_.hThread);
        CloseHandle(pi_.hProcess);
    }

    // A visible top-level window of the program with that class whose
    // caption is caption (any caption when empty).
    HWND Find(const std::wstring& cls, const std::wstring& caption) const {
        struct Search {
            DWORD pid;
            const std::wstring* cls;
            const std::wstring* caption;
            HWND found;
        } search{pi_.dwProcessId, &cls, &caption, nullptr};
        EnumWindows(
            [](HWND w, LPARAM p) CALLBACK -> BOOL {
                auto& s = *reinterpret_cast<Search*>(p);
                DWORD pid = 0;
                GetWindowThreadProcessId(w, &pid);
                if (pid != s.pid || !IsWindowVisible(w) || ClassOf(w) != *s.cls) return TRUE;
                if (!s.caption->empty() && TextOf(w) != *s.caption) return TRUE;
                s.found = w;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    HWND WaitFor(const std::wstring& cls, const std::wstring& caption) const {
        return WaitForWindow(L"window \"" + caption + L"\" (" + cls + L")", [&] {
            if (Exited()) Fail(L"the program ended before showing \"" + caption + L"\"");
            return Find(cls, caption);
        });
    }

    bool Exited() const { return WaitForSingleObject(pi_.hProcess, 0) == WAIT_OBJECT_0; }

    DWORD ExitCode() const {
        if (WaitForSingleObject(pi_.hProcess, WaitMilliseconds) != WAIT_OBJECT_0)
            Fail(L"the program did not end");
        DWORD code = 0;
        GetExitCodeProcess(pi_.hProcess, &code);
        return code;
    }

  private:
    PROCESS_INFORMATION pi_{};
};

// A control of a form window, by the name the form gives it.
HWND Control(HWND form, const std::wstring& name) {
    struct Search {
        const std::wstring* name;
        HWND found;
    } search{&name, nullptr};
    EnumChildWindows(
        form,
        [](HWND w, LPARAM p) CALLBACK -> BOOL {
            auto& s = *reinterpret_cast<Search*>(p);
            const auto atom =
                static_cast<ATOM>(reinterpret_cast<INT_PTR>(GetPropW(w, L"TelbrixControl")));
            wchar_t name[256] = {};
            if (atom && GlobalGetAtomNameW(atom, name, 256) && *s.name == name) {
                s.found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (!search.found) Fail(L"no control " + name);
    return search.found;
}

std::wstring NameOf(HWND w) {
    const auto atom = static_cast<ATOM>(reinterpret_cast<INT_PTR>(GetPropW(w, L"TelbrixControl")));
    wchar_t name[256] = {};
    if (atom) GlobalGetAtomNameW(atom, name, 256);
    return name;
}

bool IsGroupBox(HWND w) {
    return ClassOf(w) == L"Button" && (GetWindowLongW(w, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The controls of a form lie inside its client area, and none covers
// another, apart from a group box around the controls inside it.
void CheckGeometry(HWND form) {
    RECT client;
    GetClientRect(form, &client);
    MapWindowPoints(form, nullptr, reinterpret_cast<POINT*>(&client), 2);
    std::vector<std::pair<HWND, RECT>> controls;
    EnumChildWindows(
        form,
        [](HWND w, LPARAM p) CALLBACK -> BOOL {
            if (GetParent(w) != GetAncestor(w, GA_ROOT) || NameOf(w).empty()) return TRUE;
            RECT r;
            GetWindowRect(w, &r);
            reinterpret_cast<std::vector<std::pair<HWND, RECT>>*>(p)->push_back({w, r});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&controls));
    if (controls.empty()) Fail(L"the form has no named controls");
    for (const auto& [w, r] : controls)
        if (!Inside(r, client)) Fail(NameOf(w) + L" lies outside the window");
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const auto& [a, ra] = controls[i];
            const auto& [b, rb] = controls[j];
            RECT common;
            if (!IntersectRect(&common, &ra, &rb)) continue;
            if ((IsGroupBox(a) && Inside(rb, ra)) || (IsGroupBox(b) && Inside(ra, rb))) continue;
            Fail(NameOf(a) + L" and " + NameOf(b) + L" overlap");
        }
    }
    Note(L"geometry: " + std::to_wstring(controls.size()) +
         L" controls inside the window, none covering another");
}

void Expect(const std::wstring& what, const std::wstring& got, const std::wstring& expected) {
    if (got != expected) Fail(what + L": \"" + got + L"\", expected \"" + expected + L"\"");
    Note(what + L": \"" + got + L"\"");
}

void ExpectText(HWND form, const std::wstring& name, const std::wstring& expected) {
    Expect(name, TextOf(Control(form, name)), expected);
}

// Waits until a control shows the expected text.
void WaitForText(HWND form, const std::wstring& name, const std::wstring& expected) {
    HWND c = Control(form, name);
    WaitForWindow(name + L" to read \"" + expected + L"\"",
                  [&] { return TextOf(c) == expected ? c : nullptr; });
    Note(name + L": \"" + expected + L"\"");
}

// Presses a button without waiting for what it does (a run may open a
// modal box, which would block a sent message).
void Click(HWND button) {
    if (!IsWindowEnabled(button)) Fail(L"the button is disabled: " + TextOf(button));
    PostMessageW(button, BM_CLICK, 0, 0);
}

void ClickControl(HWND form, const std::wstring& name) {
    Note(L"press " + name);
    Click(Control(form, name));
}

void Type(HWND form, const std::wstring& name, const std::wstring& text) {
    Note(L"type into " + name + L": \"" + text + L"\"");
    SendMessageW(Control(form, name), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The control of the form's thread that has the keyboard focus (the form
// itself when none).
HWND Focused(HWND form) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(form, nullptr), &info) && info.hwndFocus)
        return info.hwndFocus;
    return form;
}

// A key as the keyboard sends it to the focused control: Enter, or Alt with
// a letter (the accelerator of a caption).
void PressEnter(HWND form) {
    Note(L"key Enter");
    HWND focus = Focused(form);
    PostMessageW(focus, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageW(focus, WM_KEYUP, VK_RETURN, 0xC0000001);
}

void PressAlt(HWND form, wchar_t letter) {
    Note(std::wstring(L"key Alt+") + letter);
    PostMessageW(Focused(form), WM_SYSCHAR, letter, 0x20000001);
}

bool Checked(HWND form, const std::wstring& name) {
    return SendMessageW(Control(form, name), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// --- Pictures ---------------------------------------------------------------

void Picture(const std::wstring& name) {
    wchar_t dir[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"TELBRIX_SHOTS", dir, MAX_PATH)) return;
    Sleep(300); // let the window finish painting
    const std::wstring base = std::wstring(dir) + L"\\" + name;
    HANDLE ready = CreateFileW((base + L".ready").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               0, nullptr);
    if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
    const DWORD start = GetTickCount();
    while (GetFileAttributesW((base + L".done").c_str()) == INVALID_FILE_ATTRIBUTES &&
           GetTickCount() - start < WaitMilliseconds)
        Sleep(100);
}

// --- Boxes ------------------------------------------------------------------

// Waits for a box with that caption and checks its text (unless empty).
HWND WaitForBox(const Program& p, const std::wstring& caption, const std::wstring& text) {
    HWND box = p.WaitFor(L"#32770", caption);
    if (!text.empty()) Expect(caption + L" box", TextOf(GetDlgItem(box, IdBoxText)), text);
    return box;
}

void Answer(HWND box, int id) {
    HWND button = GetDlgItem(box, id);
    if (!button) Fail(L"the box has no button " + std::to_wstring(id));
    Note(L"answer " + TextOf(button));
    Click(button);
}

void ExpectButtons(HWND box, const std::vector<std::pair<int, std::wstring>>& buttons) {
    for (const auto& [id, label] : buttons) {
        HWND b = GetDlgItem(box, id);
        if (!b) Fail(L"the box has no button " + label);
        Expect(L"button", TextOf(b), label);
    }
}

// Types a full name into a file dialog and confirms it.
void AnswerFileDialog(HWND dialog, const std::wstring& file) {
    HWND field = GetDlgItem(dialog, IdFileNameCombo);
    if (!field) field = GetDlgItem(dialog, IdFileNameEdit);
    if (!field) Fail(L"the file dialog has no file name field");
    Note(L"file dialog \"" + TextOf(dialog) + L"\": " + file);
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

// --- Scenarios ----------------------------------------------------------------

const wchar_t* const FormClass = L"TelbrixForm";
const wchar_t* const Confirm = L"Best\u00e4tigen";
const wchar_t* const Done = L"Data extracted completly";

HWND OpenExtractor(const Program& p, const std::wstring& title) {
    HWND form = p.WaitFor(FormClass, title);
    WaitForText(form, L"StatusBar", L"Start extraction or close");
    return form;
}

// Start (pressed, or Enter for the default button), the run, "Data
// extracted completly", OK, close: exit status 0.
void ExtractAndClose(const Program& p, HWND form, const std::function<void()>& questions = {},
                     bool enter = false) {
    if (enter)
        PressEnter(form);
    else
        ClickControl(form, L"Button1");
    if (questions) questions();
    HWND box = WaitForBox(p, Confirm, Done);
    Picture(L"extractor-done");
    ExpectButtons(box, {{IDOK, L"OK"}});
    Answer(box, IDOK);
    WaitForWindow(L"the box to close", [&] { return IsWindow(box) ? nullptr : form; });
    Expect(L"progress",
           std::to_wstring(SendMessageW(Control(form, L"ProgressPercent"), PBM_GETPOS, 0, 0)),
           L"100");
    PostMessageW(form, WM_CLOSE, 0, 0);
    Expect(L"exit status", std::to_wstring(p.ExitCode()), L"0");
}

// extractor SFX TITLE COMMENT DESTINATION: shows the settings, extracts.
void Extractor(const std::vector<std::wstring>& a) {
    Program p(a.at(0));
    HWND form = OpenExtractor(p, a.at(1));
    ExpectText(form, L"Memo1", a.at(2));
    ExpectText(form, L"RestoreMessage", a.at(3));
    ExpectText(form, L"Button1", L"&Start Extraction");
    CheckGeometry(form);
    Picture(L"extractor");
    ExtractAndClose(p, form, {}, true);
}

// change SFX TITLE NEWDIR: the input box changes the destination.
void Change(const std::vector<std::wstring>& a) {
    Program p(a.at(0));
    HWND form = OpenExtractor(p, a.at(1));
    // Cancel keeps the destination.
    const std::wstring before = TextOf(Control(form, L"RestoreMessage"));
    ClickControl(form, L"Button2");
    HWND box = WaitForBox(p, L"Change location for extraction", L"New location");
    Expect(L"preset", TextOf(GetDlgItem(box, IdBoxEdit)), before);
    ExpectButtons(box, {{IDOK, L"OK"}, {IDCANCEL, L"Abbrechen"}});
    SendMessageW(GetDlgItem(box, IdBoxEdit), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"ignored"));
    Answer(box, IDCANCEL);
    WaitForWindow(L"the box to close", [&] { return IsWindow(box) ? nullptr : form; });
    ExpectText(form, L"RestoreMessage", before);
    // OK takes the entry.
    ClickControl(form, L"Button2");
    box = WaitForBox(p, L"Change location for extraction", L"New location");
    SendMessageW(GetDlgItem(box, IdBoxEdit), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(a.at(2).c_str()));
    Picture(L"input-box");
    Answer(box, IDOK);
    WaitForText(form, L"RestoreMessage", a.at(2));
    ExtractAndClose(p, form);
}

// overwrite SFX TITLE ANSWERS: answers each overwrite question in turn
// (Y = "&Ja", N = "&Nein", A = "&Alles").
void Overwrite(const std::vector<std::wstring>& a) {
    Program p(a.at(0));
    HWND form = OpenExtractor(p, a.at(1));
    const std::wstring answers = a.at(2);
    ExtractAndClose(p, form, [&] {
        bool first = true;
        for (wchar_t answer : answers) {
            HWND box = WaitForBox(p, Confirm, L"");
            if (first) {
                ExpectButtons(box, {{IDYES, L"&Ja"}, {IDNO, L"&Nein"}, {IdAll, L"&Alles"}});
                Picture(L"overwrite-question");
                first = false;
            }
            Note(L"question: " + TextOf(GetDlgItem(box, IdBoxText)));
            Answer(box, answer == L'Y' ? IDYES : answer == L'N' ? IDNO : IdAll);
            WaitForWindow(L"the question to close", [&] { return IsWindow(box) ? nullptr : form; });
        }
    });
}

// bare STUB: says it is only a stub, closes with status 4.
void Bare(const std::vector<std::wstring>& a) {
    Program p(a.at(0));
    HWND box = WaitForBox(p, L"Fehler",
                          L"This is only a stub - it contains no valid backup data. You first must "
                          L"generate a valid self extractor");
    Picture(L"bare-stub");
    Answer(box, IDOK);
    Expect(L"exit status", std::to_wstring(p.ExitCode()), L"4");
}

// damaged SFX TITLE TEXT STATUS: Start shows the error box TEXT; the window
// closes with STATUS.
void Damaged(const std::vector<std::wstring>& a) {
    Program p(a.at(0));
    HWND form = OpenExtractor(p, a.at(1));
    ClickControl(form, L"Button1");
    HWND box = WaitForBox(p, L"Fehler", a.at(2));
    Picture(L"damaged");
    Answer(box, IDOK);
    WaitForWindow(L"the box to close", [&] { return IsWindow(box) ? nullptr : form; });
    PostMessageW(form, WM_CLOSE, 0, 0);
    Expect(L"exit status", std::to_wstring(p.ExitCode()), a.at(3));
}

// wizard PAKMAK32 ARCHIVE OUTPUT TITLE COMMENT DESTINATION: the four steps
// through the file dialogs; the run writes OUTPUT.
void Wizard(const std::vector<std::wstring>& a) {
    Program p(a.at(0));
    HWND form = p.WaitFor(FormClass, L"Generate selfextracting archive from backup file");
    Expect(L"StartButton enabled", IsWindowEnabled(Control(form, L"StartButton")) ? L"yes" : L"no",
           L"no");
    Expect(L"OrgLocations checked", Checked(form, L"OrgLocations") ? L"yes" : L"no", L"yes");
    CheckGeometry(form);
    Picture(L"wizard");

    ClickControl(form, L"SearchButton");
    HWND open = p.WaitFor(L"#32770", L"Pick a backup archive to convert");
    Picture(L"wizard-open-dialog");
    AnswerFileDialog(open, a.at(1));
    WaitForText(form, L"LocateArchiveFile", a.at(1));

    ClickControl(form, L"BitBtn1");
    HWND save = p.WaitFor(L"#32770", L"Pick location and filename for selfextractor");
    AnswerFileDialog(save, a.at(2));
    WaitForText(form, L"SaveExeTo", a.at(2));
    Expect(L"StartButton enabled", IsWindowEnabled(Control(form, L"StartButton")) ? L"yes" : L"no",
           L"yes");

    Type(form, L"SFXTitle", a.at(3));
    Type(form, L"UserComment", a.at(4));
    PressAlt(form, L'r'); // "&Restore to different location"
    WaitForWindow(L"DifferentLocation to be enabled", [&] {
        HWND e = Control(form, L"DifferentLocation");
        return IsWindowEnabled(e) ? e : nullptr;
    });
    Expect(L"OrgLocations checked", Checked(form, L"OrgLocations") ? L"yes" : L"no", L"no");
    Type(form, L"DifferentLocation", a.at(5));
    ClickControl(form, L"PromptUser");
    WaitForWindow(L"PromptUser to be checked",
                  [&] { return Checked(form, L"PromptUser") ? form : nullptr; });
    Picture(L"wizard-filled");

    ClickControl(form, L"StartButton");
    // The success message's first line; the next one names the stub copied.
    HWND box = p.WaitFor(L"#32770", Confirm);
    const std::wstring done = TextOf(GetDlgItem(box, IdBoxText));
    Expect(std::wstring(Confirm) + L" box", done.substr(0, done.find(L"\r\n")),
           L"Selfextractor " + a.at(2) + L" successfully generated");
    if (done.find(L"\r\nStub: ") == std::wstring::npos) Fail(L"the stub is not named: " + done);
    Picture(L"wizard-done");
    Answer(box, IDOK);
    WaitForText(form, L"NameProgress", L"Ready!");
    Expect(L"progress",
           std::to_wstring(SendMessageW(Control(form, L"ProgressBar"), PBM_GETPOS, 0, 0)), L"100");
    PostMessageW(form, WM_CLOSE, 0, 0);
    Expect(L"exit status", std::to_wstring(p.ExitCode()), L"0");
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fwprintf(stderr, L"usage: gui_driver SCENARIO ARGUMENTS...\n");
        return 2;
    }
    const std::wstring scenario = argv[1];
    const std::vector<std::wstring> args(argv + 2, argv + argc);
    std::fwprintf(stdout, L"%ls\n", scenario.c_str());
    try {
        if (scenario == L"extractor")
            Extractor(args);
        else if (scenario == L"change")
            Change(args);
        else if (scenario == L"overwrite")
            Overwrite(args);
        else if (scenario == L"bare")
            Bare(args);
        else if (scenario == L"damaged")
            Damaged(args);
        else if (scenario == L"wizard")
            Wizard(args);
        else
            Fail(L"unknown scenario " + scenario);
    } catch (const Failure& f) {
        std::fwprintf(stdout, L"FAIL %ls: %ls\n", scenario.c_str(), f.what.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fwprintf(stdout, L"FAIL %ls: %hs\n", scenario.c_str(), e.what());
        return 1;
    }
    std::fwprintf(stdout, L"PASS %ls\n", scenario.c_str());
    return 0;
}
