// File and directory queries, attributes, the directory listing, drives and
// the program's own path on POSIX.
//
// The read-only attribute is "no write bits": setting it clears every write
// bit, clearing it gives the owner the write bit back. Hidden, system and
// archive live in the user.DOSATTRIB extended attribute (see below). A
// private directory has mode 0700. The type of a drive is told from the kind
// of file system its host root lies on. Two names are the same file when
// device and inode agree.
#include "../src/internal.h"
#include "drive_table.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "posix_io.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace telbrix::platform {
namespace {

// The text of a small system file (/proc, /sys); empty when it cannot be
// read. Read with plain calls rather than a file stream, which would pull the
// stream library into every self-extractor.
std::string ReadSystemFile(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// Hidden, system and archive bits live in this extended attribute as text
// ("0x22"), the form Samba uses.
constexpr const char* kDosAttrName = "user.DOSATTRIB";
constexpr std::uint32_t kXattrBits = faHidden | faSysFile | faArchive;

bool StatHost(const std::string& winPath, struct stat& st, std::string* host = nullptr) {
    auto h = HostPath(winPath);
    if (!h || h->empty()) return false;
    if (host) *host = *h;
    return ::stat(h->c_str(), &st) == 0;
}

bool XattrUnsupported(int err) {
    return err == ENOTSUP || err == EOPNOTSUPP || err == EPERM;
}

std::uint32_t ReadDosXattr(const std::string& host) {
    char buf[64];
    ssize_t n = ::getxattr(host.c_str(), kDosAttrName, buf, sizeof buf - 1);
    if (n <= 2) return 0;
    buf[n] = '\0';
    if (buf[0] != '0' || (buf[1] != 'x' && buf[1] != 'X')) return 0;
    char* end = nullptr;
    unsigned long v = std::strtoul(buf + 2, &end, 16);
    return static_cast<std::uint32_t>(v) & kXattrBits;
}

std::uint32_t AttrOf(const std::string& host, const struct stat& st) {
    std::uint32_t attr = ReadDosXattr(host);
    if (S_ISDIR(st.st_mode)) attr |= faDirectory;
    if ((st.st_mode & 0222) == 0) attr |= faReadOnly;
    return attr;
}

// Writes the hidden/system/archive bits; a file system without user
// extended attributes silently keeps none.
bool WriteDosXattr(const std::string& host, std::uint32_t bits) {
    if (bits == 0) {
        if (::removexattr(host.c_str(), kDosAttrName) == 0) return true;
        return errno == ENODATA || XattrUnsupported(errno);
    }
    char buf[16];
    int len = std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(bits));
    if (::setxattr(host.c_str(), kDosAttrName, buf, static_cast<std::size_t>(len), 0) == 0)
        return true;
    return XattrUnsupported(errno);
}

// Kinds of file systems by their statfs magic number.
std::uint32_t DriveTypeOfFsType(unsigned long type, const struct stat& st) {
    switch (type) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x564C:     // NCP
    case 0x5346414F: // AFS
    case 0x73757245: // Coda
    case 0x00C36400: // Ceph
    case 0x01021997: // 9P
        return 4;
    case 0x01021994: // tmpfs
    case 0x858458F6: // ramfs
        return 6;
    case 0x9660:     // ISO 9660
    case 0x15013346: // UDF
        return 5;
    case 0x65735546: { // FUSE: remote when the mount is a network file system
        const std::string info = ReadSystemFile("/proc/self/mountinfo");
        const std::string dev =
            std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
        for (std::size_t start = 0, end; start < info.size(); start = end + 1) {
            end = info.find('\n', start);
            if (end == std::string::npos) end = info.size();
            const std::string line = info.substr(start, end - start);
            // "id parent major:minor root mountpoint options ... - fstype source ..."
            std::size_t p1 = line.find(' ');
            std::size_t p2 = line.find(' ', p1 + 1);
            std::size_t p3 = line.find(' ', p2 + 1);
            if (p3 == std::string::npos || line.compare(p2 + 1, p3 - p2 - 1, dev) != 0) continue;
            std::size_t dash = line.find(" - ");
            if (dash == std::string::npos) continue;
            std::string fstype = line.substr(dash + 3, line.find(' ', dash + 3) - dash - 3);
            for (const char* remote : {"fuse.sshfs", "fuse.rclone", "fuse.s3fs", "fuse.gcsfuse",
                                       "fuse.curlftpfs", "fuse.davfs", "fuse.glusterfs"})
                if (fstype == remote) return 4;
            break;
        }
        return 3;
    }
    default:
        break;
    }
    // A block device that the kernel marks removable (the disk of a partition
    // carries the flag).
    char link[64];
    std::snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major(st.st_dev), minor(st.st_dev));
    if (char* real = ::realpath(link, nullptr)) {
        std::string dir(real);
        std::free(real);
        for (int up = 0; up < 2 && !dir.empty(); ++up) {
            const std::string flag = ReadSystemFile(dir + "/removable");
            const std::size_t c = flag.find_first_not_of(" \t\r\n");
            if (c != std::string::npos) return flag[c] == '1' ? 2 : 3;
            dir = dir.substr(0, dir.rfind('/'));
        }
    }
    return 3;
}

} // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    return StatHost(path, st) && !S_ISDIR(st.st_mode);
}

TEntryKind EntryKind(const std::string& path) {
    struct stat st {};
    if (!StatHost(path, st)) return TEntryKind::None;
    if (S_ISREG(st.st_mode)) return TEntryKind::RegularFile;
    if (S_ISDIR(st.st_mode)) return TEntryKind::Directory;
    return TEntryKind::Other;
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return StatHost(path, st) && S_ISDIR(st.st_mode);
}

bool PathEntryExists(const std::string& path) {
    auto host = HostPath(path);
    struct stat st {};
    return host && !host->empty() && ::lstat(host->c_str(), &st) == 0;
}

bool IsSymbolicLink(const std::string& path) {
    auto host = HostPath(path);
    struct stat st {};
    return host && !host->empty() && ::lstat(host->c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool DeleteFile(const std::string& path) {
    auto host = HostPath(path);
    if (!host || host->empty()) return false;
    struct stat st {};
    if (::lstat(host->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    // As on Windows, a file with the read-only attribute is not deleted.
    if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) return false;
    return ::unlink(host->c_str()) == 0;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
    auto source = HostPath(from);
    auto target = HostPath(to);
    if (!source || !target || source->empty() || target->empty()) return false;
    // Only a file (or a link) gives way: a device, a FIFO or a directory
    // under the name is never replaced.
    struct stat st {};
    if (::lstat(target->c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return false;
    return ::rename(source->c_str(), target->c_str()) == 0;
}

void ReplaceFileOrFail(const std::string& from, const std::string& to) {
    auto source = HostPath(from);
    auto target = HostPath(to);
    if (!source || source->empty()) throw EInOutError(ioPathNotFound, from);
    if (!target || target->empty()) throw EInOutError(ioPathNotFound, to);
    struct stat st {};
    if (::lstat(target->c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        throw EInOutError(ioAccessDenied, to,
                          Utf8ToCp1252(*target) + (S_ISDIR(st.st_mode)
                                                       ? " is a folder"
                                                       : " is no file (a FIFO or a device)"));
    }
    if (::rename(source->c_str(), target->c_str()) != 0) posix::ThrowErrno(errno, to, *target);
}

bool CreateDir(const std::string& path) {
    auto host = HostPath(path);
    return host && !host->empty() && ::mkdir(host->c_str(), 0777) == 0;
}

bool RemoveDir(const std::string& path) {
    auto host = HostPath(path);
    return host && !host->empty() && ::rmdir(host->c_str()) == 0;
}

bool CreatePrivateDir(const std::string& path) {
    auto host = HostPath(path);
    if (!host || host->empty() || ::mkdir(host->c_str(), 0700) != 0) return false;
    // The umask may have taken bits away, never added any; make sure the
    // owner has all of them.
    return ::chmod(host->c_str(), 0700) == 0;
}

std::int32_t FileGetAttr(const std::string& path) {
    struct stat st {};
    std::string host;
    if (!StatHost(path, st, &host)) return -1;
    return static_cast<std::int32_t>(AttrOf(host, st));
}

bool FileSetAttr(const std::string& path, std::uint32_t attr) {
    struct stat st {};
    std::string host;
    if (!StatHost(path, st, &host)) return false;
    const mode_t mode = st.st_mode & 07777;
    // Directories keep their write bits: the read-only attribute does not
    // stop anyone from creating files in a Windows directory either.
    const bool dir = S_ISDIR(st.st_mode);
    const mode_t target =
        dir ? mode : ((attr & faReadOnly) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR));
    // User extended attributes need write permission: lend the owner the
    // write bit while writing it.
    if (!(mode & S_IWUSR)) ::chmod(host.c_str(), mode | S_IWUSR);
    bool ok = WriteDosXattr(host, attr & kXattrBits);
    if (::chmod(host.c_str(), target) != 0) ok = false;
    return ok;
}

std::string GetCurrentDir() {
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return std::string();
    return DrivePath(buf);
}

bool SetCurrentDir(const std::string& path) {
    auto host = HostPath(path);
    return host && !host->empty() && ::chdir(host->c_str()) == 0;
}

std::int64_t DiskFree(char letter) {
    auto root = posix::DriveRoot(letter);
    struct statvfs vfs {};
    if (!root || ::statvfs(root->c_str(), &vfs) != 0) return -1;
    return static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
}

std::uint32_t GetDriveType(const std::string& root) {
    if (root.size() < 2 || root[1] != ':') return 1;
    auto host = posix::DriveRoot(root[0]);
    struct stat st {};
    if (!host || ::stat(host->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 1;
    struct statfs fs {};
    if (::statfs(host->c_str(), &fs) != 0) return 0;
    return DriveTypeOfFsType(static_cast<unsigned long>(fs.f_type), st);
}

std::vector<TSearchRec> FindFiles(const std::string& pattern, std::uint32_t mask) {
    std::vector<TSearchRec> out;
    const std::string dirPart = ExtractFilePath(pattern);
    const std::string namePart = ExtractFileName(pattern);
    if (namePart.empty()) return out;
    std::string dirHost;
    if (dirPart.empty()) {
        dirHost = ".";
    } else {
        auto host = HostPath(dirPart);
        if (!host) return out;
        dirHost = host->empty() ? "." : *host;
    }
    // A drive's root lists no "." and "..", as on Windows.
    bool driveRoot = false;
    if (dirPart.size() >= 2 && dirPart[1] == ':') {
        auto root = posix::DriveRoot(dirPart[0]);
        std::string trimmed = dirHost;
        while (trimmed.size() > 1 && trimmed.back() == '/')
            trimmed.pop_back();
        driveRoot = root && trimmed == *root;
    }
    DIR* dir = ::opendir(dirHost.c_str());
    if (!dir) return out;
    const std::string prefix = dirHost.back() == '/' ? dirHost : dirHost + "/";
    while (struct dirent* entry = ::readdir(dir)) {
        const std::string hostName = entry->d_name;
        const bool dotEntry = hostName == "." || hostName == "..";
        if (dotEntry && driveRoot) continue;
        TSearchRec rec;
        rec.Name = Utf8ToCp1252(hostName);
        rec.NameFits = Cp1252ToUtf8(rec.Name) == hostName;
        rec.HostName = hostName;
        if (!detail::MatchesMask(rec.Name, namePart)) continue;
        const std::string full = prefix + hostName;
        struct stat st {};
        if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) continue;
        rec.Attr = AttrOf(full, st);
        if (S_ISDIR(st.st_mode)) {
            if (!(mask & faDirectory)) continue;
        } else {
            const std::uint32_t special = faReadOnly | faHidden | faSysFile | faArchive;
            if (rec.Attr & special & ~mask) continue;
            rec.Size = st.st_size;
        }
        out.push_back(std::move(rec));
    }
    ::closedir(dir);
    return out;
}

std::string ModuleFileName() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    buf[n] = '\0';
    return DrivePath(buf);
}

} // namespace telbrix::platform
