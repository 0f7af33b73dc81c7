// Small text helpers of the restore library (Windows-1252 strings).
#pragma once

#include <string>

namespace telbrix {

// Upper case of a Windows-1252 character (ASCII and the accented letters).
char UpperCp1252(char c);
// Equal without regard to case (Windows-1252).
bool SameText(const std::string& a, const std::string& b);

} // namespace telbrix
