// System services on Windows: environment, processes, the removal of a
// temporary copy on an interrupt, local time and the clock.
//
// The C run-time's rand_s (the system's generator of unpredictable numbers)
// is declared only where this is set before its header.
#define _CRT_RAND_S
#include "platform/system.h"

#include "../src/internal.h"
#include "../src/interrupt_slots.h"
#include "platform/paths.h"
#include "win32_io.h"

#include <atomic>
#include <cstdlib>
#include <vector>

namespace telbrix::platform {
namespace {

using detail::EqualsNoCase;

std::wstring EnvironmentValue(const std::wstring& name) {
    const DWORD n = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
    if (n == 0) return std::wstring();
    std::wstring value(n, L'\0');
    const DWORD got = ::GetEnvironmentVariableW(name.c_str(), value.data(), n);
    if (got == 0 || got >= n) return std::wstring();
    value.resize(got);
    return value;
}

// The temporary directory: TMP when it is set, else what Windows chooses
// (TEMP, the user's profile, the Windows directory).
std::wstring TempDirectory() {
    std::wstring dir = EnvironmentValue(L"TMP");
    if (!dir.empty()) return dir;
    std::wstring path(MAX_PATH + 1, L'\0');
    const DWORD n = ::GetTempPathW(static_cast<DWORD>(path.size()), path.data());
    if (n == 0 || n > path.size()) return std::wstring();
    path.resize(n);
    return path;
}

} // namespace

std::string GetEnvironmentVariable(const std::string& name) {
    std::string value;
    if (EqualsNoCase(name, "TMP"))
        value = win32::NarrowPath(TempDirectory());
    else if (EqualsNoCase(name, "windir"))
        value = win32::NarrowPath(EnvironmentValue(L"windir"));
    else
        value = win32::Cp1252FromWide(EnvironmentValue(win32::WideFromCp1252(name)));
    if (value.size() > 254) value.resize(254);
    return value;
}

// The program is the first token of the command line by the same rules as
// on every platform (a quoted token, or up to the first blank); it is passed
// to CreateProcessW quoted, so that a path with blanks is never tried piece
// by piece ("C:\Program.exe" before "C:\Program Files\..."). The rest of the
// line goes to the program as written. Windows searches a bare name (the
// program's folder, the current folder, the system folders, PATH) and adds
// ".exe".
bool TProcess::Start(const std::string& commandLine, int showCmd, std::uint32_t creationFlags) {
    handle_.reset();
    startError_ = "the command line names no program";
    const std::wstring line = win32::WideFromCp1252(commandLine);
    // The program's token as SplitCommandLine reads it: quotes group (and
    // are dropped), an unquoted blank ends it.
    std::size_t end = line.find_first_not_of(L" \t");
    if (end == std::wstring::npos) return false;
    std::wstring program;
    bool quoted = false;
    for (; end < line.size(); ++end) {
        const wchar_t c = line[end];
        if (c == L'"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (c == L' ' || c == L'\t')) break;
        program += c;
    }
    if (program.empty()) return false;
    std::wstring command = L"\"" + program + L"\"" + line.substr(end);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showCmd);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                          creationFlags | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr, &startup,
                          &info)) {
        const DWORD error = ::GetLastError();
        switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_INVALID_NAME:
        case ERROR_DIRECTORY:
            startError_ = "not found";
            break;
        case ERROR_BAD_EXE_FORMAT:
        case ERROR_EXE_MACHINE_TYPE_MISMATCH:
        case ERROR_EXE_MARKED_INVALID:
        case ERROR_INVALID_EXE_SIGNATURE:
            startError_ = "not a program";
            break;
        case ERROR_ACCESS_DENIED:
            startError_ = "no permission";
            break;
        default:
            startError_ = "Windows error " + std::to_string(error);
            break;
        }
        return false;
    }
    startError_.clear();
    ::CloseHandle(info.hThread);
    handle_.reset(new detail::NativeProcess{info.hProcess});
    return true;
}

std::uint32_t TProcess::Wait() {
    if (!handle_) return 0xFFFFFFFFu;
    DWORD code = 0xFFFFFFFFu;
    if (::WaitForSingleObject(handle_->handle, INFINITE) != WAIT_OBJECT_0 ||
        !::GetExitCodeProcess(handle_->handle, &code))
        code = 0xFFFFFFFFu;
    handle_.reset();
    return code;
}

// --- Removal on an interrupt -------------------------------------------------
//
// Ctrl-C, Ctrl-Break and closing the console (also logging off and shutting
// down) call the handler on a thread of its own; it deletes the armed files
// and removes their directories, and lets the next handler (normally: end
// the process) take over. The paths are prepared beforehand, one pair per
// armed object. Files are opened with FILE_SHARE_DELETE, so a file still
// open is deleted once the ending process closes it.

namespace {

struct Slot {
    // Set before the slot is armed and left alone while it is.
    std::wstring file;
    std::wstring directory;
    std::atomic<bool> armed{false};
};
Slot slots[TRemoveOnInterrupt::MaxAtOnce];
bool installed = false;

BOOL WINAPI OnConsoleEvent(DWORD) {
    // Files first, then the directories, which may hold one of the files.
    bool armed[TRemoveOnInterrupt::MaxAtOnce] = {};
    for (std::size_t i = 0; i < TRemoveOnInterrupt::MaxAtOnce; ++i) {
        armed[i] = slots[i].armed.exchange(false);
        if (armed[i]) ::DeleteFileW(slots[i].file.c_str());
    }
    for (std::size_t i = 0; i < TRemoveOnInterrupt::MaxAtOnce; ++i) {
        const std::wstring& directory = slots[i].directory;
        if (!armed[i] || directory.empty() || ::RemoveDirectoryW(directory.c_str())) continue;
        // The file is still open somewhere in this process and goes when
        // the process ends: the directory is opened to be deleted then
        // as well (after the file, whose handle is older).
        const HANDLE dir = ::CreateFileW(
            directory.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_DELETE_ON_CLOSE,
            nullptr);
        static_cast<void>(dir);
    }
    return FALSE;
}

bool CopyPath(const std::string& winPath, std::wstring& to) {
    const auto wide = win32::WidePath(winPath);
    if (!wide || wide->empty()) return false;
    to = *wide;
    return true;
}

} // namespace

void detail::InstallInterruptHandler() {
    if (!installed) installed = ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

void detail::RemoveInterruptHandler() {
    if (!installed) return;
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    installed = false;
}

bool detail::PrepareInterruptSlot(std::size_t index, const std::string& file,
                                  const std::string& directory) {
    Slot& slot = slots[index];
    if (!CopyPath(file, slot.file)) return false;
    // An empty directory names none: the file alone goes.
    slot.directory.clear();
    return directory.empty() || CopyPath(directory, slot.directory);
}

void detail::ArmInterruptSlot(std::size_t index, bool armed) {
    slots[index].armed = armed;
}

// Windows has no SIGPIPE: a write to a pipe whose reader has gone fails
// with ERROR_NO_DATA by itself.
void IgnoreBrokenPipe() {}

// --- Time --------------------------------------------------------------------

// Windows' own conversions: the offset from UTC in force now, as on every
// platform of this system.
bool LocalFileTimeToFileTime(std::uint64_t local, std::uint64_t& utc) {
    const FILETIME in = win32::ToFileTime(local);
    FILETIME out{};
    if (!::LocalFileTimeToFileTime(&in, &out)) return false;
    utc = win32::FromFileTime(out);
    return true;
}

bool FileTimeToLocalFileTime(std::uint64_t utc, std::uint64_t& local) {
    const FILETIME in = win32::ToFileTime(utc);
    FILETIME out{};
    if (!::FileTimeToLocalFileTime(&in, &out)) return false;
    local = win32::FromFileTime(out);
    return true;
}

TDateTime Now() {
    SYSTEMTIME t{};
    ::GetLocalTime(&t);
    const std::int64_t days =
        detail::DaysFromCivil(t.wYear, t.wMonth, t.wDay) - detail::DaysFromCivil(1899, 12, 30);
    const std::int64_t ms =
        (t.wHour * 3600 + t.wMinute * 60 + t.wSecond) * 1000LL + t.wMilliseconds;
    return static_cast<double>(days) + static_cast<double>(ms) / 86400000.0;
}

namespace detail {

// The C run-time's rand_s (msvcrt.dll, Windows Vista and later) rather than
// std::random_device, which on this platform reads rand_s or the
// processor's generator: the library's device brings its token parsing and
// with it the library's whole compiled std::string (20 to 30 KB of a stub).
std::uint32_t SystemEntropyWord() {
    unsigned int word = 0;
    return rand_s(&word) == 0 ? word : 0;
}

} // namespace detail

} // namespace telbrix::platform
