// What the extractor window's examination and its extraction run share:
// the texts both show and two small helpers.
#pragma once

#include "platform/ui.h"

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

// Sets the cursor to busy and back to normal however the scope is left.
class BusyCursor {
  public:
    explicit BusyCursor(platform::UiServices& ui) : ui_(ui) { ui_.SetBusyCursor(true); }
    ~BusyCursor() { ui_.SetBusyCursor(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

  private:
    platform::UiServices& ui_;
};

} // namespace telbrix
