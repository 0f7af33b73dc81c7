/*
 * Answers questions about a file's permissions and identity from its stat data. Paths pass through
 * HostPath first, so an unmapped drive gives the same negative answer as a file that cannot be
 * read. Identity is the pair of device and inode, which stays equal across links and different
 * spellings of a path.
 */
#include "platform/file_identity.h"

#include "platform/paths.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace telbrix::platform {

namespace {

bool StatOf(const std::string& path, struct stat& info) {
    std::optional<std::string> host = HostPath(path);
    return host && !host->empty() && ::stat(host->c_str(), &info) == 0;
}

} // namespace

bool MakeExecutable(const std::string& path) {
    std::optional<std::string> host = HostPath(path);
    struct stat info {};
    if (!host || ::stat(host->c_str(), &info) != 0) return false;
    const mode_t mode = info.st_mode & 07777;
    // Only those who may read gain execution: 0644 becomes 0755, but 0600 becomes 0700.
    const mode_t wanted = mode | ((mode & 0444) >> 2);
    if (wanted == mode) return true;
    return ::chmod(host->c_str(), wanted) == 0;
}

bool HasModeBeyondAttributes(const std::string& path) {
    struct stat info {};
    // 07111 covers the execute, set-id and sticky bits, so 0755 counts and 0644 does not.
    return StatOf(path, info) && S_ISREG(info.st_mode) && (info.st_mode & 07111) != 0;
}

bool OnlyOwnerMayChange(const std::string& path) {
    const std::optional<std::string> host = HostPath(path);
    if (!host || host->empty()) return false;
    char resolved[PATH_MAX];
    // Links are resolved first, so that the walk up to "/" checks the directories that really hold
    // the file. One group- or world-writable step is enough for false, even a sticky one such as
    // /tmp with mode 1777.
    if (::realpath(host->c_str(), resolved) == nullptr) return false;
    const uid_t self = ::geteuid();
    std::string at = resolved;
    for (;;) {
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0) return false;
        if (info.st_uid != self && info.st_uid != 0) return false;
        if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
        if (at == "/") return true;
        const std::size_t slash = at.find_last_of('/');
        at = slash == 0 ? std::string("/") : at.substr(0, slash);
    }
}

std::optional<TFileIdentity> FileIdentity(const std::string& path) {
    struct stat info {};
    if (!StatOf(path, info)) return std::nullopt;
    return TFileIdentity(static_cast<std::uint64_t>(info.st_dev),
                         static_cast<std::uint64_t>(info.st_ino));
}

std::optional<TFileIdentity> OwnProgramIdentity() {
    struct stat info {};
    if (::stat("/proc/self/exe", &info) != 0) return std::nullopt;
    return TFileIdentity(static_cast<std::uint64_t>(info.st_dev),
                         static_cast<std::uint64_t>(info.st_ino));
}

bool SameFile(const std::string& a, const std::string& b) {
    const std::optional<TFileIdentity> first = FileIdentity(a);
    // The test of first is needed because two empty results compare equal, and two missing files
    // would count as the same.
    return first && first == FileIdentity(b);
}

} // namespace telbrix::platform
