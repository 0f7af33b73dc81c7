// Windows-form paths and their host form.
//
// Above the platform layer every path is a Windows-form string of single-byte
// Windows-1252 characters (C:\DATA\A.TXT), exactly as archives store them and
// users type them: "\" and "/" both separate, a leading "X:" names a drive.
// Only this layer turns such a path into a path of the host (UTF-8, in the
// host's own form) and back; each back end documents how it maps drives.
#pragma once

#include <optional>
#include <string>

namespace telbrix::platform {

// Directory part: everything up to and including the last "\" , "/" or ":".
std::string ExtractFilePath(const std::string& path);
// Name part: everything after the last "\" , "/" or ":".
std::string ExtractFileName(const std::string& path);

// Host path of a Windows-form path (UTF-8). A drive that the host does not
// have gives nothing; ".." never climbs above a drive's root. A relative path
// without drive stays relative.
std::optional<std::string> HostPath(const std::string& winPath);
// Windows form of a host path (UTF-8 to Windows-1252): every absolute host
// path gets a drive. Relative paths stay relative with "\" separators.
std::string DrivePath(const std::string& hostPath);
// The Windows form of a path as a user typed it on this host (UTF-8, as on
// a command line): a drive path is taken as typed; any other is made
// absolute against the current directory, "." and ".." resolved, and given
// its drive.
std::string TypedPathToWindows(const std::string& typedUtf8);

// Whether this host can create every name of the path as it stands. Windows
// cannot: device names (CON, PRN, AUX, NUL, COM1-9, LPT1-9, also with an
// extension) open the device in any folder, a ":" after the drive names an
// alternate data stream, a trailing dot or blank is dropped (so the name
// means another file), and < > " | ? * are not allowed. POSIX hosts can
// create them all.
bool HostCanHoldPath(const std::string& winPath);

// Why the drive that a path names cannot be used on this host, for a
// message; empty when the path names no drive or its drive is there. On
// POSIX a letter that the drive table does not map ("drive D: is not mapped
// here (TELBRIX_DRIVES; or extract below a folder with " + belowOption +
// ")"), on Windows a letter without a drive ("drive D: does not exist").
std::string MissingDriveText(const std::string& winPath, const std::string& belowOption);

std::string Cp1252ToUtf8(const std::string& text);
// Equal without regard to case in Windows-1252 (ASCII and the accented
// letters), as Windows compares names.
bool SameTextCp1252(const std::string& a, const std::string& b);
// A Windows-1252 text from outside (an archive's path, a stored title) as a
// terminal may show it, in UTF-8: control characters and the codes without a
// character become "?", so the text cannot send escape sequences.
std::string TerminalText(const std::string& text);
// A name or path as the host spells it (UTF-8 here, possibly with bytes that
// are no UTF-8) as a terminal may show it: control characters (C1 ones
// included) and bytes that are no UTF-8 become "?".
std::string TerminalHostText(const std::string& hostText);
// A path for a message: a host path shows the host's separator throughout,
// a drive path stays as it is.
std::string MessagePath(const std::string& path);
// Characters that Windows-1252 cannot hold become "?".
std::string Utf8ToCp1252(const std::string& text);
// Whether text typed as UTF-8 survives the trip to Windows-1252 unchanged
// (every text an archive or a self-extractor stores is Windows-1252; a
// character it cannot hold would silently become "?").
bool FitsWindows1252(const std::string& utf8);

} // namespace telbrix::platform
