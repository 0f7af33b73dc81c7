// The console on Windows: whether the standard handles are consoles, the
// console window's size, single keys through ReadConsoleInputW, typing
// without echo through the console mode, and the paths of console file
// dialogs (Windows paths, as typed in cmd.exe).
//
// Output counts as a terminal (highlighting, drawing in place) only where
// the console understands the escape sequences that the text front ends
// draw with: the console mode for them is switched on here, and a console
// that refuses it (before Windows 10) is written to as a plain stream.
#include "platform/terminal.h"

#include "platform/paths.h"
#include "win32_io.h"

#include <algorithm>
#include <deque>

namespace telbrix::platform {

namespace {

HANDLE Input() {
    return win32::StandardHandle(STD_INPUT_HANDLE);
}

bool IsAbsolute(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') return true;
    return !path.empty() && (path[0] == '\\' || path[0] == '/');
}

std::string JoinHost(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '\\' || dir.back() == '/' ? dir + name : dir + "\\" + name;
}

// Appends a code point as UTF-8.
void AppendUtf8(std::deque<unsigned char>& bytes, char32_t c) {
    if (c < 0x80) {
        bytes.push_back(static_cast<unsigned char>(c));
    } else if (c < 0x800) {
        bytes.push_back(static_cast<unsigned char>(0xC0 | (c >> 6)));
        bytes.push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        bytes.push_back(static_cast<unsigned char>(0xE0 | (c >> 12)));
        bytes.push_back(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
        bytes.push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
    } else {
        bytes.push_back(static_cast<unsigned char>(0xF0 | (c >> 18)));
        bytes.push_back(static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F)));
        bytes.push_back(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
        bytes.push_back(static_cast<unsigned char>(0x80 | (c & 0x3F)));
    }
}

DWORD savedEchoMode = 0;

} // namespace

bool InputIsTerminal() {
    return win32::IsConsole(Input());
}

bool ErrorIsTerminal() {
    return win32::IsConsole(win32::StandardHandle(STD_ERROR_HANDLE));
}

bool OutputIsTerminal() {
    static const bool understood = [] {
        const HANDLE out = win32::StandardHandle(STD_OUTPUT_HANDLE);
        DWORD mode = 0;
        if (!win32::IsConsole(out) || !::GetConsoleMode(out, &mode)) return false;
        if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
        return ::SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    }();
    return understood;
}

TTerminalSize TerminalSize() {
    TTerminalSize size;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(win32::StandardHandle(STD_OUTPUT_HANDLE), &info)) {
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
        if (columns > 0) size.columns = columns;
        if (rows > 0) size.rows = rows;
    }
    return size;
}

// The keys come as console input records; what they type is handed out as
// UTF-8 bytes, as a terminal would send them. Keys that type nothing (the
// arrows, function keys, Shift) are passed over. Enter types '\r', Esc 27,
// Ctrl-C 3 (the console does not treat it as a break while keys are raw).
struct TRawKeys::State {
    DWORD saved = 0;
    bool active = false;
    char16_t highSurrogate = 0;
    std::deque<unsigned char> pending;

    // Reads the next input record and queues what it types; false when the
    // console cannot be read.
    bool ReadOne() {
        INPUT_RECORD record{};
        DWORD got = 0;
        if (!::ReadConsoleInputW(Input(), &record, 1, &got) || got != 1) return false;
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return true;
        const auto c = static_cast<char16_t>(record.Event.KeyEvent.uChar.UnicodeChar);
        if (c == 0) return true;
        for (WORD i = 0; i < std::max<WORD>(1, record.Event.KeyEvent.wRepeatCount); ++i) {
            if (c >= 0xD800 && c < 0xDC00) {
                highSurrogate = c;
            } else if (c >= 0xDC00 && c < 0xE000) {
                if (highSurrogate != 0)
                    AppendUtf8(pending, 0x10000 + ((char32_t(highSurrogate) - 0xD800) << 10) +
                                            (char32_t(c) - 0xDC00));
                highSurrogate = 0;
            } else {
                AppendUtf8(pending, c);
            }
        }
        return true;
    }
};

TRawKeys::TRawKeys() : state_(std::make_unique<State>()) {
    const HANDLE in = Input();
    if (!win32::IsConsole(in) || !::GetConsoleMode(in, &state_->saved)) return;
    const DWORD raw = state_->saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                          ENABLE_PROCESSED_INPUT);
    state_->active = ::SetConsoleMode(in, raw) != 0;
}

TRawKeys::~TRawKeys() {
    if (state_->active) ::SetConsoleMode(Input(), state_->saved);
}

std::optional<unsigned char> TRawKeys::Next() {
    while (state_->pending.empty())
        if (!state_->ReadOne()) return std::nullopt;
    const unsigned char c = state_->pending.front();
    state_->pending.pop_front();
    return c;
}

bool TRawKeys::MoreWithin(int milliseconds) {
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
    while (state_->pending.empty()) {
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) return false;
        if (::WaitForSingleObject(Input(), static_cast<DWORD>(deadline - now)) != WAIT_OBJECT_0)
            return false;
        DWORD waiting = 0;
        if (!::GetNumberOfConsoleInputEvents(Input(), &waiting) || waiting == 0) continue;
        if (!state_->ReadOne()) return false;
    }
    return true;
}

// The console stops echoing what is typed; the line still ends with Enter.
// Windows puts the mode back by itself when the process ends.
TEchoOff::TEchoOff() {
    const HANDLE in = Input();
    if (!::GetConsoleMode(in, &savedEchoMode)) return;
    active_ = ::SetConsoleMode(in, savedEchoMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
}

TEchoOff::~TEchoOff() {
    if (active_) ::SetConsoleMode(Input(), savedEchoMode);
}

void DiscardTypedKeys() {
    if (win32::IsConsole(Input())) ::FlushConsoleInputBuffer(Input());
}

std::string HostCurrentDir() {
    const std::wstring dir = win32::CurrentDirectoryWide();
    return dir.empty() ? std::string(".") : win32::Utf8FromWide(dir);
}

std::string DialogBaseDir(const std::string& initialDir) {
    if (!initialDir.empty())
        if (auto host = HostPath(initialDir); host && !host->empty()) return *host;
    return HostCurrentDir();
}

std::string DialogPresetShown(const std::string& fileName, const std::string& baseDir) {
    if (fileName.empty()) return "";
    if (IsAbsolute(fileName)) {
        if (auto host = HostPath(fileName)) return *host;
        return Cp1252ToUtf8(fileName);
    }
    return JoinHost(baseDir, Cp1252ToUtf8(fileName));
}

std::string DialogChosenName(const std::string& typedUtf8, const std::string& baseDir) {
    return DrivePath(IsAbsolute(typedUtf8) ? typedUtf8 : JoinHost(baseDir, typedUtf8));
}

} // namespace telbrix::platform
