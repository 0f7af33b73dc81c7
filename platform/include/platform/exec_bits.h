// File identity and the executable bits, for programs that write executables.
// Paths are Windows form (see paths.h).
#pragma once

#include <string>

namespace telbrix::platform {

// Lets everyone who may read the file also execute it, where the host marks
// executables at all. False when the file cannot be found or changed; a file
// system without such marks keeps the file as it is.
bool MakeExecutable(const std::string& path);

// Both names lead to the same existing file (links followed, hard links
// found). False when either name leads
// to nothing.
bool SameFile(const std::string& a, const std::string& b);

} // namespace telbrix::platform
