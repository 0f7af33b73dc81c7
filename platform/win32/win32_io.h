// Private helpers of the Windows back end: the owned handles, the text and
// path conversions every other file of the back end uses, and the one
// mapping of Win32 error codes to the I/O error codes.
#pragma once

#include "platform/file_calls.h"
#include "platform/handle.h"

#include <windows.h>
// The platform's own functions of these names are meant, not the macros
// that pick the A or W function.
#undef DeleteFile
#undef GetDriveType
#undef GetEnvironmentVariable
#undef MessageBox
#undef PostMessage
#undef ReplaceFile
#undef TextOut

#include <cstdint>
#include <optional>
#include <string>

namespace telbrix::platform::detail {

// An open file is its handle; a started process its process handle.
struct NativeFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
};
struct NativeProcess {
    HANDLE handle = nullptr;
};

} // namespace telbrix::platform::detail

namespace telbrix::platform::win32 {

// A handle that owns the file handle h (which must be valid).
TFileHandle AdoptHandle(HANDLE h);
inline HANDLE HandleOf(const TFileHandle& file) {
    return file->handle;
}
// Takes the Win32 handle out of the owned one, which is empty afterwards;
// the caller closes it (and can see what closing reports).
HANDLE ReleaseHandle(TFileHandle& file);

// Windows-1252 to UTF-16, exactly: every byte has its code point (the five
// bytes without a character become the C1 control of the same value, as
// Windows' own table has them).
std::wstring WideFromCp1252(const std::string& text);
// UTF-16 to Windows-1252; exact reports whether every character had a byte
// (those that have none become "?").
std::string Cp1252FromWide(const std::wstring& text, bool* exact = nullptr);
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);

// A path the system gave us (own program, temporary directory, current
// directory, a listed name) in Windows-1252. Where a name has characters
// that Windows-1252 cannot hold, the short (8.3) form of the path stands in
// for it when the volume has one, so that the path still leads to the file.
std::string NarrowPath(const std::wstring& path);

// The Win32 path of a Windows-form path: both separators become "\", "."
// and ".." are resolved (never above a drive's or share's root), a relative
// path is made absolute against the current directory, and a path of
// MAX_PATH characters or more gets the "\\?\" prefix (for a share
// "\\?\UNC\"). Nothing when the path names something this back end never
// opens: a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, CONIN$,
// CONOUT$, also with an extension), an alternate data stream (":" after the
// drive), a name ending in a dot or a blank, one of < > " | ? * or a control
// character, or the device namespace "\\.\".
std::optional<std::wstring> WidePath(const std::string& winPath);
// The same, for a path in UTF-16 (the prefix added when needed).
std::optional<std::wstring> WidePathOf(std::wstring path);

// The one mapping of Win32 error codes to the I/O error codes of the file
// layer (the same codes and texts as on every platform):
//   ERROR_FILE_NOT_FOUND -> 2
//   ERROR_PATH_NOT_FOUND, ERROR_INVALID_DRIVE, ERROR_INVALID_NAME,
//   ERROR_BAD_PATHNAME, ERROR_FILENAME_EXCED_RANGE, ERROR_DIRECTORY,
//   ERROR_BAD_NETPATH, ERROR_BAD_NET_NAME -> 3
//   ERROR_TOO_MANY_OPEN_FILES -> 4
//   ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT, ERROR_FILE_EXISTS,
//   ERROR_ALREADY_EXISTS, ERROR_PRIVILEGE_NOT_HELD, ERROR_CANT_ACCESS_FILE,
//   ERROR_CANT_RESOLVE_FILENAME (a refused link) -> 5
//   ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION, ERROR_USER_MAPPED_FILE -> 32
//   ERROR_HANDLE_DISK_FULL, ERROR_DISK_FULL, ERROR_DISK_QUOTA_EXCEEDED,
//   ERROR_FILE_TOO_LARGE -> 101
//   ERROR_HANDLE_EOF -> 100
//   ERROR_INVALID_PARAMETER -> 87
// Any other code keeps its Win32 value and shows as "I/O-Fehler <code>",
// except 100 to 103, which the file layer uses itself: those become
// 1000 + code.
int IoCodeFromWin32(DWORD error);

// The status of a call on fileName that failed with error: its code and
// cause (as ThrowWin32 raises them).
TIoStatus Win32Status(DWORD error, const std::string& fileName);

// The calls of the file layer's table (file_calls.h) that live in
// handlefile.cpp: the handle file's opens and times.
bool OpenHandle(const std::string& host, unsigned access, unsigned share, TFileHandle& file);
bool OpenOwnProgram(TFileHandle& file);
bool GetFileTimes(detail::NativeFile& file, std::uint64_t* creation, std::uint64_t* lastAccess,
                  std::uint64_t* lastWrite);
bool SetFileTimes(detail::NativeFile& file, const std::uint64_t* creation,
                  const std::uint64_t* lastAccess, const std::uint64_t* lastWrite);

// Raises EInOutError with the code of error, the Windows-form name and the
// cause where the file system tells more than the code (a missing folder, a
// file in the way of a folder, a folder or read-only file that refused).
[[noreturn]] void ThrowWin32(DWORD error, const std::string& fileName);
// The same with GetLastError().
[[noreturn]] void ThrowLastError(const std::string& fileName);

// The running program's path as the system gives it (GetModuleFileNameW,
// of any length); empty when it cannot be told.
std::wstring OwnModulePath();

// path without the "\\?\" (or "\\?\UNC\") prefix of long paths.
std::wstring WithoutPrefix(const std::wstring& path);
// The current directory in UTF-16, without a "\\?\" prefix; empty when it
// cannot be told.
std::wstring CurrentDirectoryWide();

inline FILETIME ToFileTime(std::uint64_t value) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(value);
    ft.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return ft;
}

inline std::uint64_t FromFileTime(const FILETIME& ft) {
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Whether a handle is a file on a disk (not a pipe, console or device).
bool IsDiskFile(HANDLE h);

// Whether an open file has the read-only attribute. Windows refuses to open
// such a file for writing by itself; wine running as root does not, so the
// back end checks the attribute as well.
bool IsReadOnly(HANDLE h);

// Whether a handle is a console, and a standard handle after attaching to
// the console of the parent process where the program has none of its own
// (std_streams.cpp).
bool IsConsole(HANDLE h);
HANDLE StandardHandle(DWORD which);

// Opens a path for a query or a change of its metadata (no data access),
// following links; INVALID_HANDLE_VALUE when it cannot.
HANDLE OpenForQuery(const std::wstring& path, DWORD access = 0);

} // namespace telbrix::platform::win32
