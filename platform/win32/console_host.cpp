// What the console front end needs from Windows: whether the standard
// streams are consoles, the current directory, and typing without echo.
#include "../src/internal.h"
#include "win32_io.h"

namespace telbrix::platform::detail {

bool StandardInputIsTerminal() {
    return win32::IsConsole(win32::StandardHandle(STD_INPUT_HANDLE));
}

bool StandardOutputIsTerminal() {
    return win32::IsConsole(win32::StandardHandle(STD_OUTPUT_HANDLE));
}

std::string HostCurrentDirectory() {
    const std::wstring dir = win32::CurrentDirectoryWide();
    return dir.empty() ? std::string(".") : win32::Utf8FromWide(dir);
}

namespace {

DWORD savedMode = 0;

} // namespace

// The console stops echoing what is typed; the line still ends with Enter.
// Windows puts the mode back by itself when the process ends.
HiddenTyping::HiddenTyping() {
    const HANDLE in = win32::StandardHandle(STD_INPUT_HANDLE);
    if (!::GetConsoleMode(in, &savedMode)) return;
    active_ = ::SetConsoleMode(in, savedMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
}

HiddenTyping::~HiddenTyping() {
    if (active_) ::SetConsoleMode(win32::StandardHandle(STD_INPUT_HANDLE), savedMode);
}

} // namespace telbrix::platform::detail
