// Windows-form paths and the drive table.
//
// Above the platform layer every path is a Windows-form string of single-byte
// Windows-1252 characters (C:\DATA\A.TXT), exactly as archives store them and
// users type them. Only this layer turns such a path into a host path:
//   - "X:" goes through the drive table (TELBRIX_DRIVES, e.g. "C=/srv/c;D=/mnt/d");
//     without a table C: is "/"; Z: is always "/" unless the table maps it;
//     the environment's "TMP" drive (T:, or the first free letter down from Y:
//     when the table maps T:) is the host's temporary directory;
//   - a path without a drive is a host path, absolute or relative;
//   - both "\" and "/" separate; ".." never climbs above a drive's root;
//   - Windows-1252 bytes become UTF-8 (and back for names the layer reports).
#pragma once

#include <optional>
#include <string>

namespace telbrix::platform {

// Directory part: everything up to and including the last "\" , "/" or ":".
std::string ExtractFilePath(const std::string& path);
// Name part: everything after the last "\" , "/" or ":".
std::string ExtractFileName(const std::string& path);

// Host root directory of a drive letter (either case), or nothing when the
// letter is not mapped. Reads the table afresh on each call.
std::optional<std::string> DriveRoot(char letter);
// The drive letter that the "TMP" environment value names (upper case).
char TempDriveLetter();

// Host path of a Windows-form path (UTF-8). A drive that is not mapped gives
// nothing. A relative path without drive stays relative.
std::optional<std::string> HostPath(const std::string& winPath);
// Windows form of a host path (UTF-8 to Windows-1252): below a mapped drive
// root it gets that drive (the longest matching root wins, Z: last), so every
// absolute host path has a drive form (Z:\home\me). Relative paths stay
// relative with "\" separators.
std::string DrivePath(const std::string& hostPath);

// Whether this host can create every name of the path as it stands. Windows
// cannot: device names (CON, PRN, AUX, NUL, COM1-9, LPT1-9, also with an
// extension) open the device in any folder, a ":" after the drive names an
// alternate data stream, a trailing dot or blank is dropped (so the name
// means another file), and < > " | ? * are not allowed. POSIX hosts can
// create them all.
bool HostCanHoldPath(const std::string& winPath);

std::string Cp1252ToUtf8(const std::string& text);
// A Windows-1252 text from outside (an archive's path, a stored title) as a
// terminal may show it, in UTF-8: control characters and the codes without a
// character become "?", so the text cannot send escape sequences.
std::string TerminalText(const std::string& text);
// A path for a message: a host path (starting with "/") shows "/" for every
// separator, a drive path stays as it is.
std::string MessagePath(const std::string& path);
// Characters that Windows-1252 cannot hold become "?".
std::string Utf8ToCp1252(const std::string& text);

} // namespace telbrix::platform
