// THandleFile on Windows: a file handle with the access and share modes it
// is opened with, reporting by results; and the copy of a range of bytes.
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "win32_io.h"

#include <algorithm>
#include <memory>

namespace telbrix::platform {
namespace {

using win32::HandleOf;

constexpr std::size_t CopyBufferSize = 1 << 20;

} // namespace

THandleFile::~THandleFile() {
    Close();
}

bool THandleFile::Open(const std::string& name, unsigned access, unsigned share) {
    Close();
    const auto host = HostPath(name);
    if (!host || host->empty()) return false;
    return OpenHost(*host, access, share);
}

// By the module's own wide path: no name goes through Windows-1252 on the
// way, so a program in a folder such as "C:\Users\Łukasz" opens itself.
bool THandleFile::OpenOwnProgram() {
    Close();
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return false;
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return OpenHost(win32::Utf8FromWide(win32::WithoutPrefix(path)), AccessRead, ShareRead);
}

// host: the path in UTF-8 (see HostPath).
bool THandleFile::OpenHost(const std::string& host, unsigned access, unsigned share) {
    const auto path = win32::WidePathOf(win32::WideFromUtf8(host));
    if (!path) return false;
    DWORD desired = 0;
    if (access & AccessRead) desired |= GENERIC_READ;
    if (access & AccessWrite) desired |= GENERIC_WRITE;
    DWORD shareMode = 0;
    if (share & ShareRead) shareMode |= FILE_SHARE_READ;
    if (share & ShareWrite) shareMode |= FILE_SHARE_WRITE;
    const HANDLE h = ::CreateFileW(path->c_str(), desired, shareMode, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    handle_ = win32::AdoptHandle(h);
    // A directory fails in CreateFileW already; a pipe or device is refused.
    if (!win32::IsDiskFile(h) || ((access & AccessWrite) && win32::IsReadOnly(h))) {
        handle_.reset();
        return false;
    }
    return true;
}

std::int64_t THandleFile::Seek(std::int64_t offset, SeekOrigin origin) {
    if (!handle_) return -1;
    const DWORD method = origin == SeekOrigin::Begin     ? FILE_BEGIN
                         : origin == SeekOrigin::Current ? FILE_CURRENT
                                                         : FILE_END;
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    LARGE_INTEGER position{};
    if (!::SetFilePointerEx(HandleOf(handle_), to, &position, method)) return -1;
    return position.QuadPart;
}

std::int64_t THandleFile::Read(void* dest, std::size_t count) {
    if (!handle_) return -1;
    auto* p = static_cast<char*>(dest);
    std::size_t total = 0;
    while (total < count) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - total, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(HandleOf(handle_), p + total, want, &got, nullptr)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            return total > 0 ? static_cast<std::int64_t>(total) : -1;
        }
        if (got == 0) break;
        total += got;
    }
    return static_cast<std::int64_t>(total);
}

// A read with an offset of its own (an OVERLAPPED structure on a handle
// opened for synchronous access): the call waits for its bytes as any read
// does, and leaves the handle's position behind them.
std::int64_t THandleFile::ReadAt(std::int64_t offset, void* dest, std::size_t count) const {
    if (!handle_ || offset < 0) return -1;
    auto* p = static_cast<char*>(dest);
    std::size_t total = 0;
    while (total < count) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - total, 1u << 30));
        const auto at = static_cast<std::uint64_t>(offset) + total;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        if (!::ReadFile(HandleOf(handle_), p + total, want, &got, &where)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            return total > 0 ? static_cast<std::int64_t>(total) : -1;
        }
        if (got == 0) break;
        total += got;
    }
    return static_cast<std::int64_t>(total);
}

std::int64_t THandleFile::Size() const {
    LARGE_INTEGER size{};
    if (!handle_ || !::GetFileSizeEx(HandleOf(handle_), &size)) return -1;
    return size.QuadPart;
}

bool THandleFile::GetFileTime(std::uint64_t* creation, std::uint64_t* lastAccess,
                              std::uint64_t* lastWrite) const {
    FILETIME c{}, a{}, w{};
    if (!handle_ || !::GetFileTime(HandleOf(handle_), &c, &a, &w)) return false;
    if (creation) *creation = win32::FromFileTime(c);
    if (lastAccess) *lastAccess = win32::FromFileTime(a);
    if (lastWrite) *lastWrite = win32::FromFileTime(w);
    return true;
}

bool THandleFile::SetFileTime(const std::uint64_t* creation, const std::uint64_t* lastAccess,
                              const std::uint64_t* lastWrite) {
    if (!handle_) return false;
    FILETIME c{}, a{}, w{};
    if (creation) c = win32::ToFileTime(*creation);
    if (lastAccess) a = win32::ToFileTime(*lastAccess);
    if (lastWrite) w = win32::ToFileTime(*lastWrite);
    return ::SetFileTime(HandleOf(handle_), creation ? &c : nullptr, lastAccess ? &a : nullptr,
                         lastWrite ? &w : nullptr) != 0;
}

void THandleFile::Close() {
    handle_.reset();
}

namespace {

// Copies through a buffer; readFailed reports a failed read (its error
// kept) with the bytes copied before it. A failed write raises.
std::int64_t Copy(HANDLE in, HANDLE out, std::int64_t count, const std::string& outName,
                  bool& readFailed, DWORD& readError) {
    readFailed = false;
    std::int64_t copied = 0;
    if (count <= 0) return 0;
    const auto size = static_cast<std::size_t>(
        std::min<std::int64_t>(count, static_cast<std::int64_t>(CopyBufferSize)));
    std::unique_ptr<char[]> buffer(new char[size]);
    while (copied < count) {
        const auto want =
            static_cast<DWORD>(std::min<std::int64_t>(count - copied, static_cast<std::int64_t>(size)));
        DWORD got = 0;
        if (!::ReadFile(in, buffer.get(), want, &got, nullptr)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            readFailed = true;
            readError = ::GetLastError();
            return copied;
        }
        if (got == 0) break;
        DWORD done = 0;
        while (done < got) {
            DWORD written = 0;
            if (!::WriteFile(out, buffer.get() + done, got - done, &written, nullptr))
                win32::ThrowLastError(outName);
            if (written == 0) throw EInOutError(ioDiskFull, outName);
            done += written;
        }
        copied += got;
    }
    return copied;
}

} // namespace

std::int64_t CopyFileRange(TByteFile& from, TByteFile& to, std::int64_t count) {
    if (!from.handle_) throw EInOutError(ioFileNotOpen, from.name_);
    if (!to.handle_) throw EInOutError(ioFileNotOpen, to.name_);
    bool readFailed = false;
    DWORD readError = 0;
    const std::int64_t copied =
        Copy(HandleOf(from.handle_), HandleOf(to.handle_), count, to.name_, readFailed, readError);
    if (readFailed) win32::ThrowWin32(readError, from.name_);
    return copied;
}

std::int64_t CopyFileRange(THandleFile& from, TByteFile& to, std::int64_t count) {
    if (!from.handle_) return -1;
    if (!to.handle_) throw EInOutError(ioFileNotOpen, to.name_);
    bool readFailed = false;
    DWORD readError = 0;
    const std::int64_t copied =
        Copy(HandleOf(from.handle_), HandleOf(to.handle_), count, to.name_, readFailed, readError);
    if (readFailed && copied == 0) return -1;
    return copied;
}

} // namespace telbrix::platform
