// The drive table of the POSIX back end: how drive letters become host
// directories on a host that has no drives of its own.
//
// The table is the environment variable TELBRIX_DRIVES, a list of
// "LETTER=/host/root" entries separated by ";" (letters in either case), for
// example "C=/srv/c;D=/mnt/d". Entries that are not of this form (no "=", not
// a single letter, a root that is not absolute) are ignored. When the
// variable is set and not empty, only the drives it names exist, apart from
// two that are always there:
//   - Z: is the host's root "/" unless the table maps Z: itself, so every
//     absolute host path has a drive form (Z:\home\me);
//   - the temporary drive, T: (or, when the table maps T:, the first letter
//     down from Y: that the table leaves free), is the host's temporary
//     directory: $TMP, else $TMPDIR, else /tmp. The environment's "TMP"
//     answers this drive's root (T:\), so drive-based rules measure the real
//     temporary file system; "windir" is empty.
// Without the variable (or with it empty) C: is "/" as well.
//
// With it, HostPath maps "X:" through the table ("..": never above the
// drive's root; a drive that is not mapped gives nothing), keeps a path
// without drive as a host path (absolute or relative), and turns both
// separators into "/". DrivePath gives an absolute host path the drive whose
// root covers it most closely (Z: last). MessagePath shows a host path
// (starting with "/") with "/" for every separator.
#pragma once

#include <optional>
#include <string>

namespace telbrix::platform::posix {

// Host root directory of a drive letter (either case), or nothing when the
// letter is not mapped. Reads the table afresh on each call.
std::optional<std::string> DriveRoot(char letter);
// The drive letter that the "TMP" environment value names (upper case).
char TempDriveLetter();
// Host path of the temporary directory: $TMP, else $TMPDIR, else /tmp.
std::string HostTempDir();

} // namespace telbrix::platform::posix
