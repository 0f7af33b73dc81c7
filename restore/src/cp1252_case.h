// Case of Windows-1252 names in the restore library: volume names and
// selected paths compare without regard to case, as on Windows.
#pragma once

#include <string>

namespace telbrix {

// Upper case of a Windows-1252 character (ASCII and the accented letters).
char UpperCp1252(char c);
// Equal without regard to case (Windows-1252).
bool SameText(const std::string& a, const std::string& b);

} // namespace telbrix
