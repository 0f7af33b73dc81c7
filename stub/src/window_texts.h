// What the extractor window's examination and its extraction run share:
// the texts both show and a small helper.
#pragma once

#include <string>

namespace telbrix {

inline const char* const AccessFailedText =
    "Selfextractor could not be accessed - probably a sharing violation problem or some security "
    "management or virus watcher";
inline const char* const OnlyAStubText =
    "This is only a stub - it contains no valid backup data. You "
    "first must generate a valid self extractor";
inline const char* const NoDestinationText =
    "This self extractor names no destination directory. Nothing was extracted";

inline bool IsBlank(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

} // namespace telbrix
