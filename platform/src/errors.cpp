// German texts of the I/O error codes (Windows-1252, as every engine text).
#include "platform/errors.h"

#include "platform/paths.h"

namespace telbrix::platform {

std::string IoErrorMessage(int code) {
    switch (code) {
    case ioFileNotFound:
        return "Datei nicht gefunden";
    case ioPathNotFound:
        return "Ung\xFCltiger Dateiname";
    case ioTooManyOpenFiles:
        // The literal is split because a hex escape takes every hex digit after it: "\xF6ffnet"
        // would be read as \xF6ff, too large for a char.
        return "Zu viele Dateien ge\xF6"
               "ffnet";
    case ioAccessDenied:
        return "Dateizugriff verweigert";
    case ioReadPastEnd:
        return "Lesen nach Dateiende (EOF)";
    case ioDiskFull:
        return "Kapazit\xE4t der Diskette/Festplatte ersch\xF6pft";
    default:
        // ioFileNotAssigned and ioFileNotOpen, which the file classes raise, have no case above
        // and so show their number.
        return "I/O-Fehler " + std::to_string(code);
    }
}

// Builds "text: name (cause)", leaving out the name or the cause when it is empty.
std::string EInOutError::Describe() const {
    std::string text = what();
    if (!fileName_.empty()) text += ": " + MessagePath(fileName_);
    if (!cause_.empty()) text += " (" + cause_ + ")";
    return text;
}

} // namespace telbrix::platform
