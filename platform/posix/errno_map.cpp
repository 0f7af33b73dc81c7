#include "platform/errors.h"
#include "posix_io.h"

#include <cerrno>
#include <sys/stat.h>

namespace telbrix::platform::posix {
namespace {

// True when the directory that would hold hostPath does not exist.
bool ParentMissing(const std::string& hostPath) {
    std::string path = hostPath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false; // relative name in the current directory
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    return ::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}

} // namespace

int IoCodeFromErrno(int err, const std::string& hostPath) {
    switch (err) {
    case ENOENT:
        return !hostPath.empty() && ParentMissing(hostPath) ? ioPathNotFound : ioFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
        return ioPathNotFound;
    case EMFILE:
    case ENFILE:
        return ioTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:
    case EEXIST:
    case EBADF:
        return ioAccessDenied;
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK:
        return ioSharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ioDiskFull;
    case EINVAL:
        return 87;
    default:
        return 1000 + err;
    }
}

void ThrowErrno(int err, const std::string& fileName, const std::string& hostPath) {
    throw EInOutError(IoCodeFromErrno(err, hostPath), fileName);
}

} // namespace telbrix::platform::posix
