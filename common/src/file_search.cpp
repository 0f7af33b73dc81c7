// Finding a file by name in a folder tree or on the drives (the generator's
// stub search). In a file of its own so that the self-extractor, which
// searches nothing, does not carry it.
#include "common/helpers.h"
#include "platform/files.h"

namespace telbrix {
namespace {

// Drive types searched by FindFileOnDrives.
enum DriveType : std::uint32_t {
    dtRemovable = 2,
    dtFixed = 3,
    dtRemote = 4,
    dtCdRom = 5,
};

} // namespace

// Symbolic links to directories are not entered: a link that points back
// up the tree would otherwise make the search endless.
std::string FindFileInTree(const std::string& dir, const std::string& fileName) {
    return FindFileInTree(dir, fileName, {});
}

std::string FindFileInTree(const std::string& dir, const std::string& fileName,
                           const TAcceptMatch& accept) {
    constexpr std::uint32_t FileMask = platform::faReadOnly | platform::faHidden |
                                       platform::faSysFile | platform::faVolumeID |
                                       platform::faArchive; // 47
    for (const auto& entry : platform::FindFiles(dir + fileName, FileMask)) {
        if (entry.Attr & platform::faDirectory) continue;
        if (!accept || accept(dir + fileName)) return dir + fileName;
        break;
    }

    for (const auto& entry : platform::FindFiles(dir + "*.*", platform::faDirectory)) {
        if (!(entry.Attr & platform::faDirectory) || entry.Name.empty() || entry.Name[0] == '.')
            continue;
        const std::string sub = dir + entry.Name;
        if (platform::IsSymbolicLink(sub)) continue;
        std::string found = FindFileInTree(sub + "\\", fileName, accept);
        if (!found.empty()) return found;
    }
    return {};
}

std::string FindFileOnDrives(const std::string& fileName, bool searchRemovable, bool searchRemote,
                             bool searchCdRom) {
    return FindFileOnDrives(fileName, searchRemovable, searchRemote, searchCdRom, {});
}

std::string FindFileOnDrives(const std::string& fileName, bool searchRemovable, bool searchRemote,
                             bool searchCdRom, const TAcceptMatch& accept) {
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        bool search = false;
        switch (DriveTypeOf(letter)) {
        case dtRemovable:
            search = searchRemovable;
            break;
        case dtFixed:
            search = true;
            break;
        case dtRemote:
            search = searchRemote;
            break;
        case dtCdRom:
            search = searchCdRom;
            break;
        default:
            break;
        }
        if (!search) continue;
        std::string found = FindFileInTree(std::string(1, letter) + ":\\", fileName, accept);
        if (!found.empty()) return found;
    }
    return {};
}

} // namespace telbrix
