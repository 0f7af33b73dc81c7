// Typed paths in Windows form.
#include "locations.h"

#include "command_line.h"
#include "common/helpers.h"
#include "platform/paths.h"

#include <cctype>

namespace telbrix::tool {

std::string WindowsFormOf(const std::string& typed) {
    return platform::TypedPathToWindows(typed);
}

// Whether the file exists is not checked here, since BackupCommand also passes the set it is about
// to write.
ArchiveLocation LocateArchive(const std::string& typed) {
    const std::string path = WindowsFormOf(typed);
    const std::string name = platform::ExtractFileName(path);
    const std::size_t dot = name.rfind('.');
    // Requires a base name before the last dot and text after it, so number.back() below never
    // meets an empty string.
    bool first = dot != std::string::npos && dot > 0 && dot + 1 < name.size();
    if (first) {
        const std::string number = name.substr(dot + 1);
        for (char c : number)
            first = first && std::isdigit(static_cast<unsigned char>(c));
        // The first non-zero digit must be a final 1, after any number of zeros: "001" finds it at
        // index 2 of 3, "010" at index 1, and "000" nowhere.
        first = first && number.find_first_not_of('0') == number.size() - 1 && number.back() == '1';
    }
    if (!first) {
        throw UsageError("ARCHIVE must be the first volume of a set, such as TELBX.001 (got '" +
                         typed + "')");
    }
    ArchiveLocation location;
    location.directory = AddBackslash(platform::ExtractFilePath(path));
    location.baseName = name.substr(0, dot);
    location.firstVolume = path;
    return location;
}

} // namespace telbrix::tool
