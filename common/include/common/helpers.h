// File-system and process helpers of the utility unit. They report failure
// by their results; only MakePath (empty path) and CanChangeDir (the previous
// directory cannot be restored) raise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace telbrix {

// Directory of the running program (everything up to its last "\" or ":"),
// ending in a backslash. The path is kept whole whatever its length.
std::string ExeDir();
// S with a backslash appended unless S is empty or already ends in one.
std::string AddBackslash(const std::string& s);
// Dir can be made the current directory; the current directory is the same
// before and after the call. Raises EInOutError when the previous directory
// cannot be made current again.
bool CanChangeDir(const std::string& dir);
// Creates every missing directory of Dir, from the root down; raises
// platform::Exception "Das Verzeichnis kann nicht erstellt werden" for an
// empty Dir. Trailing "\" or "/" are ignored, and a ":" after the drive is
// part of a name (a folder "10:00" is made where the host allows it, not
// taken for a drive); a path shorter than 3
// characters (a bare drive) or an existing directory is left alone. A
// relative path is created below the current directory. Failures to create
// are not reported (creating a file there then fails with its own error).
void MakePath(const std::string& dir);
// Sets creation, last-access and last-write time from a local DOS date-time
// (date in the high 16 bits); reports nothing.
void SetFileDosTime(const std::string& fileName, std::int32_t dosDateTime);
// The last-write time as a local DOS date-time; 0 when the file cannot be
// opened, -1 when its time cannot be read or converted.
std::int32_t GetFileDosTime(const std::string& fileName);
// Longest command line RunAndWait starts.
inline constexpr std::size_t MaxCommandLine = 512;
// Starts a Windows command line (normal priority, new console) and waits
// without a time limit for the program to end; its exit code, or -1 when it
// cannot be started, and then, when whyNotStarted is given, the reason there
// ("not found", "not a program", "no permission", ...). A command line
// longer than MaxCommandLine characters is not started (-1) rather than cut.
std::int32_t RunAndWait(const std::string& commandLine, std::uint16_t showCmd,
                        std::string* whyNotStarted = nullptr);
// Windows drive type code of the drive letter's root (0 to 6); the root is
// asked for with a lower-case letter ("c:\\").
std::uint32_t DriveTypeOf(char letter);
// Depth-first search below Dir (ending in a backslash); first match or "".
// A file of that name in Dir itself wins (a directory of that name does not
// count); then the subdirectories in listing order, skipping names that begin
// with "." and symbolic links to directories (which could loop). The result
// is Dir followed by fileName as passed.
std::string FindFileInTree(const std::string& dir, const std::string& fileName);
// Searches drives C: to Z: in order, fixed drives always and removable,
// remote and CD-ROM drives when asked; first match or "".
std::string FindFileOnDrives(const std::string& fileName, bool searchRemovable, bool searchRemote,
                             bool searchCdRom);
// A match of the searches above that the caller takes: true accepts it
// (the search ends there), false refuses it (the search goes on in the
// same order as if it were not there).
using TAcceptMatch = std::function<bool(const std::string& path)>;
std::string FindFileInTree(const std::string& dir, const std::string& fileName,
                           const TAcceptMatch& accept);
std::string FindFileOnDrives(const std::string& fileName, bool searchRemovable, bool searchRemote,
                             bool searchCdRom, const TAcceptMatch& accept);
// Adds a path to the process-wide list of files deleted at program end.
void TempFileList(const std::string& path);
// Works off the list (deletes each existing file, ignoring every failure)
// and empties it; runs at program end by itself as well.
void ClearTempFileList();

} // namespace telbrix
