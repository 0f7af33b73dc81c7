// Paths that the user types (UTF-8 host paths or Windows drive paths) in the
// Windows form the engine works with.
#pragma once

#include <string>

namespace telbrix::tool {

// A typed path in Windows form: a drive path (C:\X) is taken as typed
// (converted to Windows-1252); a host path becomes the drive form of its
// absolute path (Z:\home\me\x, or a mapped drive's letter).
std::string WindowsFormOf(const std::string& typed);

// Where a volume set lies, from its first volume as typed.
struct ArchiveLocation {
    std::string directory; // Windows form, ending in a backslash
    std::string baseName;  // the name before the dot
    std::string firstVolume;
};

// Raises UsageError unless the name is NAME.001 (the number may have more
// leading zeros, but must be 1).
ArchiveLocation LocateArchive(const std::string& typed);

} // namespace telbrix::tool
