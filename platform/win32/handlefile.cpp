// The handle file's own calls on Windows: opening with the access and share
// modes it is given, and the file times.
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "win32_io.h"

namespace telbrix::platform {

// host: the path in UTF-8 (see HostPath).
bool win32::OpenHandle(const std::string& host, unsigned access, unsigned share,
                       TFileHandle& file) {
    const auto path = WidePathOf(WideFromUtf8(host));
    if (!path) return false;
    DWORD desired = 0;
    if (access & THandleFile::AccessRead) desired |= GENERIC_READ;
    if (access & THandleFile::AccessWrite) desired |= GENERIC_WRITE;
    DWORD shareMode = 0;
    if (share & THandleFile::ShareRead) shareMode |= FILE_SHARE_READ;
    if (share & THandleFile::ShareWrite) shareMode |= FILE_SHARE_WRITE;
    const HANDLE h = ::CreateFileW(path->c_str(), desired, shareMode, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    TFileHandle opened = AdoptHandle(h);
    // A directory fails in CreateFileW already; a pipe or device is refused.
    if (!IsDiskFile(h) || ((access & THandleFile::AccessWrite) && IsReadOnly(h))) return false;
    file = std::move(opened);
    return true;
}

std::wstring win32::OwnModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// By the module's own wide path: no name goes through Windows-1252 on the
// way, so a program in a folder such as "C:\Users\Łukasz" opens itself.
bool win32::OpenOwnProgram(TFileHandle& file) {
    const std::wstring path = OwnModulePath();
    if (path.empty()) return false;
    return OpenHandle(Utf8FromWide(WithoutPrefix(path)), THandleFile::AccessRead,
                      THandleFile::ShareRead, file);
}

bool win32::GetFileTimes(detail::NativeFile& file, std::uint64_t* creation,
                         std::uint64_t* lastAccess, std::uint64_t* lastWrite) {
    FILETIME c{}, a{}, w{};
    if (!::GetFileTime(file.handle, &c, &a, &w)) return false;
    if (creation) *creation = FromFileTime(c);
    if (lastAccess) *lastAccess = FromFileTime(a);
    if (lastWrite) *lastWrite = FromFileTime(w);
    return true;
}

bool win32::SetFileTimes(detail::NativeFile& file, const std::uint64_t* creation,
                         const std::uint64_t* lastAccess, const std::uint64_t* lastWrite) {
    FILETIME c{}, a{}, w{};
    if (creation) c = ToFileTime(*creation);
    if (lastAccess) a = ToFileTime(*lastAccess);
    if (lastWrite) w = ToFileTime(*lastWrite);
    return ::SetFileTime(file.handle, creation ? &c : nullptr, lastAccess ? &a : nullptr,
                         lastWrite ? &w : nullptr) != 0;
}

} // namespace telbrix::platform
