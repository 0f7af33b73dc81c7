#include "common/helpers.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system.h"

#include <vector>

namespace telbrix {
namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Everything up to and including the last backslash or colon.
std::string DirectoryPart(const std::string& path) {
    const auto pos = path.find_last_of("\\:");
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

// The list of files deleted at program end. Its destructor works it off when
// the program ends.
class TempFiles {
  public:
    ~TempFiles() { Clear(); }
    void Add(const std::string& path) { paths_.push_back(path); }
    void Clear() {
        std::vector<std::string> paths;
        paths.swap(paths_);
        for (const auto& path : paths) {
            try {
                if (platform::FileExists(path)) platform::DeleteFile(path);
            } catch (...) {
                // Deleting is best effort; the next file still gets its turn.
            }
        }
    }

  private:
    std::vector<std::string> paths_;
};

TempFiles& TheTempFiles() {
    static TempFiles list;
    return list;
}

} // namespace

// The directory part of the program's full path. Paths of any length are
// kept whole (a fixed buffer would cut a long path and name a wrong
// directory).
std::string ExeDir() {
    return AddBackslash(DirectoryPart(platform::ModuleFileName()));
}

std::string AddBackslash(const std::string& s) {
    if (s.empty() || s.back() == '\\') return s;
    return s + '\\';
}

bool CanChangeDir(const std::string& dir) {
    const std::string previous = platform::GetCurrentDir();
    bool result = false;
    try {
        result = platform::SetCurrentDir(dir);
    } catch (...) {
        result = false;
    }
    if (!platform::SetCurrentDir(previous))
        throw platform::EInOutError(platform::ioPathNotFound, previous);
    return result;
}

// Creates the chain from the root down. A trailing "\" or "/" is dropped
// first; a path without a directory part (a name relative to the current
// directory) is created as it stands. Failures to create are not reported:
// the caller's next step, creating a file there, reports them.
void MakePath(const std::string& dir) {
    if (dir.empty()) throw platform::Exception("Das Verzeichnis kann nicht erstellt werden");
    std::string path = dir;
    while (path.size() > 1 && IsSeparator(path.back()))
        path.pop_back();
    // A drive ("C:") or the root is there or not; a relative name of one or
    // two characters ("x", "ab") is a folder like any other.
    const bool driveOrRoot =
        (path.size() == 2 && path[1] == ':') || (path.size() == 1 && IsSeparator(path[0]));
    if (driveOrRoot || platform::DirectoryExists(path)) return;
    // The parent ends at the last separator: a ":" names a drive only at the
    // start, so a folder named "10:00" has its parent above it, as the host
    // sees it.
    const std::size_t separator = path.find_last_of("\\/");
    if (separator != std::string::npos) MakePath(path.substr(0, separator + 1));
    platform::CreateDir(path);
}

void SetFileDosTime(const std::string& fileName, std::int32_t dosDateTime) {
    platform::THandleFile file;
    if (!file.Open(fileName, platform::THandleFile::AccessWrite, platform::THandleFile::ShareNone))
        return;
    const auto value = static_cast<std::uint32_t>(dosDateTime);
    std::uint64_t local = 0;
    std::uint64_t utc = 0;
    if (!platform::DosDateTimeToFileTime(static_cast<std::uint16_t>(value >> 16),
                                         static_cast<std::uint16_t>(value & 0xFFFF), local))
        return;
    if (!platform::LocalFileTimeToFileTime(local, utc)) return;
    file.SetFileTime(&utc, &utc, &utc);
}

std::int32_t GetFileDosTime(const std::string& fileName) {
    platform::THandleFile file;
    if (!file.Open(fileName, platform::THandleFile::AccessRead, platform::THandleFile::ShareNone))
        return 0;
    std::uint64_t creation = 0;
    std::uint64_t lastAccess = 0;
    std::uint64_t lastWrite = 0;
    std::uint64_t local = 0;
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    if (!file.GetFileTime(&creation, &lastAccess, &lastWrite) ||
        !platform::FileTimeToLocalFileTime(lastWrite, local) ||
        !platform::FileTimeToDosDateTime(local, date, time))
        return -1;
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(date) << 16) | time);
}

std::int32_t RunAndWait(const std::string& commandLine, std::uint16_t showCmd,
                        std::string* whyNotStarted) {
    // Normal priority class and a new console.
    constexpr std::uint32_t CreationFlags = 0x30;
    // A longer command line is refused rather than cut: a cut line could
    // name other arguments, or another program, than the one configured.
    if (commandLine.size() > MaxCommandLine) {
        if (whyNotStarted)
            *whyNotStarted = "longer than " + std::to_string(MaxCommandLine) + " characters";
        return -1;
    }
    platform::TProcess process;
    if (!process.Start(commandLine, showCmd, CreationFlags)) {
        if (whyNotStarted) *whyNotStarted = process.StartError();
        return -1;
    }
    return static_cast<std::int32_t>(process.Wait());
}

std::uint32_t DriveTypeOf(char letter) {
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
    return platform::GetDriveType(std::string(1, letter) + ":\\");
}

void TempFileList(const std::string& path) {
    TheTempFiles().Add(path);
}

void ClearTempFileList() {
    TheTempFiles().Clear();
}

} // namespace telbrix
