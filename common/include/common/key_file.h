// Reading a key from a file: the first line, so that a key need not be typed
// on a command line (where other users of the machine can see it).
#pragma once

#include <string>

namespace telbrix {

// The first line of the file path (Windows form, or a host path as the
// platform takes it), without its line end (LF or CR LF); at most the first
// 4 KiB or so are read. Raises platform::EInOutError when the file cannot be
// opened or read. The bytes are returned as they are stored.
std::string ReadKeyFile(const std::string& path);

} // namespace telbrix
