#include "platform/errors.h"
#include "win32_io.h"

namespace telbrix::platform::win32 {
namespace {

// Not named by every version of the headers.
constexpr DWORD ErrorDiskQuotaExceeded = 1295;

// The folder that holds a Windows-form path; empty at a drive's root and for
// a name without a folder.
std::string ParentOf(std::string path) {
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos) return {};
    std::string parent = path.substr(0, separator);
    if (parent.size() == 2 && parent[1] == ':') parent += '\\'; // "C:" is "C:\"
    return parent == path ? std::string() : parent;
}

DWORD AttributesOf(const std::string& path) {
    const std::optional<std::wstring> wide = WidePath(path);
    return wide ? ::GetFileAttributesW(wide->c_str()) : INVALID_FILE_ATTRIBUTES;
}

// What made an operation on fileName fail with error, for the error's
// Cause(): the missing folder, the file in the way, the folder or read-only
// file that refused; empty where the code says all.
std::string CauseOfWin32(DWORD error, const std::string& fileName) {
    switch (error) {
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: {
        // The nearest existing ancestor tells it: a file in the way of a
        // folder, or the topmost folder that is missing.
        std::string missing;
        std::string path = ParentOf(fileName);
        DWORD attributes = INVALID_FILE_ATTRIBUTES;
        while (!path.empty() && (attributes = AttributesOf(path)) == INVALID_FILE_ATTRIBUTES) {
            missing = path;
            path = ParentOf(path);
        }
        if (path.empty()) return {};
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return path + " is a file, not a folder";
        if (missing.empty()) return {};
        return "the folder " + missing + " does not exist";
    }
    case ERROR_ACCESS_DENIED: {
        const DWORD attributes = AttributesOf(fileName);
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const std::string parent = ParentOf(fileName);
            return parent.empty() ? std::string() : "no permission to create it in " + parent;
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return fileName + " is a folder";
        if (attributes & FILE_ATTRIBUTE_READONLY) return fileName + " is read-only";
        return "no permission for " + fileName;
    }
    case ERROR_WRITE_PROTECT:
        return "the disk is write-protected";
    default:
        return {};
    }
}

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

TIoStatus Win32Status(DWORD error, const std::string& fileName) {
    return {IoCodeFromWin32(error), CauseOfWin32(error, fileName)};
}

void ThrowWin32(DWORD error, const std::string& fileName) {
    throw EInOutError(IoCodeFromWin32(error), fileName, CauseOfWin32(error, fileName));
}

void ThrowLastError(const std::string& fileName) {
    ThrowWin32(::GetLastError(), fileName);
}

} // namespace telbrix::platform::win32
