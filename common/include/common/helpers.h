// File-system and process helpers of the utility unit. They report failure
// by their results; only MakePath (empty path) and CanChangeDir (the previous
// directory cannot be restored) raise.
#pragma once

#include <cstdint>
#include <string>

namespace telbrix {

// Directory of the running program, ending in a backslash.
std::string ExeDir();
// S with a backslash appended unless S is empty or already ends in one.
std::string AddBackslash(const std::string& s);
// Dir can be made the current directory; the current directory is the same
// before and after the call.
bool CanChangeDir(const std::string& dir);
// Creates every missing directory of Dir; raises platform::Exception
// "Das Verzeichnis kann nicht erstellt werden" for an empty Dir.
void MakePath(const std::string& dir);
// Sets creation, last-access and last-write time from a local DOS date-time
// (date in the high 16 bits); reports nothing.
void SetFileDosTime(const std::string& fileName, std::int32_t dosDateTime);
// The last-write time as a local DOS date-time; 0 when the file cannot be
// opened, -1 when its time cannot be read or converted.
std::int32_t GetFileDosTime(const std::string& fileName);
// Starts a Windows command line and waits for the program to end; its exit
// code, or -1 when it cannot be started.
std::int32_t RunAndWait(const std::string& commandLine, std::uint16_t showCmd);
// Windows drive type code of the drive letter's root (0 to 6).
std::uint32_t DriveTypeOf(char letter);
// Depth-first search below Dir (ending in a backslash); first match or "".
std::string FindFileInTree(const std::string& dir, const std::string& fileName);
// Searches drives C: to Z: by type; first match or "".
std::string FindFileOnDrives(const std::string& fileName, bool searchRemovable,
                             bool searchRemote, bool searchCdRom);
// Adds a path to the process-wide list of files deleted at program end.
void TempFileList(const std::string& path);
// Works off the list (deletes each existing file, ignoring every failure)
// and empties it; runs at program end by itself as well.
void ClearTempFileList();

} // namespace telbrix
