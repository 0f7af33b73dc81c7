#include "platform/errors.h"
#include "win32_io.h"

namespace telbrix::platform::win32 {
namespace {

// Not named by every version of the headers.
constexpr DWORD ErrorDiskQuotaExceeded = 1295;

} // namespace

int IoCodeFromWin32(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return ioFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ioPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
        return ioTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:
        return ioAccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return ioSharingViolation;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case ErrorDiskQuotaExceeded:
    case ERROR_FILE_TOO_LARGE:
        return ioDiskFull;
    case ERROR_HANDLE_EOF:
        return ioReadPastEnd;
    case ERROR_INVALID_PARAMETER:
        return 87;
    default:
        break;
    }
    const int code = static_cast<int>(error);
    return code >= ioReadPastEnd && code <= ioFileNotOpen ? 1000 + code : code;
}

void ThrowWin32(DWORD error, const std::string& fileName) {
    throw EInOutError(IoCodeFromWin32(error), fileName);
}

void ThrowLastError(const std::string& fileName) {
    ThrowWin32(::GetLastError(), fileName);
}

} // namespace telbrix::platform::win32
