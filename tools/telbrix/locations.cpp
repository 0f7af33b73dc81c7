// Typed paths in Windows form.
#include "locations.h"

#include "command_line.h"
#include "common/helpers.h"
#include "common/key_file.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <cctype>
#include <filesystem>

namespace telbrix::tool {

namespace {

bool IsDrivePath(const std::string& s) {
    return s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

} // namespace

std::string WindowsFormOf(const std::string& typed) {
    if (IsDrivePath(typed)) return platform::Utf8ToCp1252(typed);
    if (!typed.empty() && typed[0] == '/') return platform::DrivePath(typed);
    // A relative path is made absolute on the host first, so that the drive
    // that covers it most closely names it (as for an absolute path).
    const std::string cwd = platform::GetCurrentDir();
    if (const auto host = platform::HostPath(cwd)) {
        std::string joined =
            std::filesystem::path(*host + "/" + typed).lexically_normal().string();
        if (joined.size() > 1 && joined.back() == '/') joined.pop_back();
        return platform::DrivePath(joined);
    }
    std::string relative = platform::DrivePath(typed); // "\" separators, Windows-1252
    if (relative == ".") relative.clear();
    return AddBackslash(cwd) + relative;
}

ArchiveLocation LocateArchive(const std::string& typed) {
    const std::string path = WindowsFormOf(typed);
    const std::string name = platform::ExtractFileName(path);
    const std::size_t dot = name.rfind('.');
    bool first = dot != std::string::npos && dot > 0 && dot + 1 < name.size();
    if (first) {
        const std::string number = name.substr(dot + 1);
        for (char c : number)
            first = first && std::isdigit(static_cast<unsigned char>(c));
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

std::string KeyOf(const std::string& typed) {
    const std::string key = platform::Utf8ToCp1252(typed);
    if (platform::Cp1252ToUtf8(key) != typed) {
        throw UsageError("the key has characters that Windows-1252 cannot hold");
    }
    return key;
}

std::string ReadKeyFile(const std::string& typed) {
    std::string text;
    try {
        text = telbrix::ReadKeyFile(WindowsFormOf(typed));
    } catch (const platform::EInOutError& e) {
        throw UsageError("--key-file: " + platform::Cp1252ToUtf8(e.Describe()));
    }
    if (text.empty()) throw UsageError("--key-file: the first line of " + typed + " is empty");
    return text;
}

} // namespace telbrix::tool
