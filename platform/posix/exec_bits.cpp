/*
 * Adds execute permission to a file and tells whether two paths lead to one file, both after
 * mapping the path through HostPath.
 */
#include "platform/exec_bits.h"

#include "platform/paths.h"

#include <sys/stat.h>

namespace telbrix::platform {

namespace {

bool StatOf(const std::string& path, struct stat& info) {
    std::optional<std::string> host = HostPath(path);
    return host && ::stat(host->c_str(), &info) == 0;
}

} // namespace

bool MakeExecutable(const std::string& path) {
    std::optional<std::string> host = HostPath(path);
    struct stat info {};
    if (!host || ::stat(host->c_str(), &info) != 0) return false;
    const mode_t mode = info.st_mode & 07777;
    // Each read bit, moved down two places, becomes the execute bit of the same class: 0640 gives
    // 0110 and so 0750.
    const mode_t wanted = mode | ((mode & 0444) >> 2);
    if (wanted == mode) return true;
    return ::chmod(host->c_str(), wanted) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    if (!StatOf(a, first) || !StatOf(b, second)) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace telbrix::platform
