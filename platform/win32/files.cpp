// The file layer's calls on Windows (file_calls.h): opens over file handles
// (through the wide functions only), the transfers, seeks and closes, and
// the table of them.
//
// - Byte and text files let others read and write the file meanwhile; a
//   handle file uses the share mode it is given.
// - Replacing a file opens it (OPEN_ALWAYS) and then cuts it to nothing,
//   because CREATE_ALWAYS refuses an existing hidden or system file.
// - ReplaceNoFollow opens the name itself, not what a symbolic link or a
//   junction there points to, and refuses it when it is such a link (code 5),
//   or when it is no disk file (a pipe, a console, a device).
// - Handles are not inherited by started programs.
#include "platform/errors.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "win32_io.h"

#include <algorithm>

namespace telbrix::platform {

void detail::NativeRelease::operator()(NativeFile* file) const noexcept {
    if (file->handle != INVALID_HANDLE_VALUE) ::CloseHandle(file->handle);
    delete file;
}

// A process that was never waited for keeps running; its handle is closed.
void detail::NativeRelease::operator()(NativeProcess* process) const noexcept {
    if (process->handle) ::CloseHandle(process->handle);
    delete process;
}

namespace win32 {

TFileHandle AdoptHandle(HANDLE h) {
    return TFileHandle(new detail::NativeFile{h});
}

HANDLE ReleaseHandle(TFileHandle& file) {
    const HANDLE h = file->handle;
    file->handle = INVALID_HANDLE_VALUE;
    file.reset();
    return h;
}

bool IsDiskFile(HANDLE h) {
    return ::GetFileType(h) == FILE_TYPE_DISK;
}

bool IsReadOnly(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(h, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
}

HANDLE OpenForQuery(const std::wstring& path, DWORD access) {
    return ::CreateFileW(path.c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

} // namespace win32

namespace {

// Others may read, write, and delete or rename the file meanwhile (as on
// POSIX), so that an interrupted run can remove its temporary copy.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Transfers go in pieces that a DWORD can count.
constexpr std::size_t MaxTransfer = 1u << 30;

TIoStatus LastError(const std::string& name) {
    return win32::Win32Status(::GetLastError(), name);
}

HANDLE Create(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags) {
    return ::CreateFileW(path.c_str(), access, ShareAll, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

// Checks a file opened (OPEN_ALWAYS) for replacing and cuts it to nothing.
TIoStatus Truncate(HANDLE h, const std::string& name, CreateMode mode) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return LastError(name);
    if ((mode == CreateMode::ReplaceNoFollow &&
         ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !win32::IsDiskFile(h))) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
        return {ioAccessDenied, {}};
    if (!::SetEndOfFile(h)) return LastError(name);
    return {};
}

TIoStatus OpenRewrite(const std::string& name, CreateMode mode, TFileHandle& file) {
    const auto path = win32::WidePath(name);
    if (!path) return {ioPathNotFound, {}};
    const DWORD access = GENERIC_READ | GENERIC_WRITE;
    if (mode == CreateMode::Exclusive) {
        // CREATE_NEW fails on any existing name, a link included.
        const HANDLE h = Create(*path, access, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT);
        if (h == INVALID_HANDLE_VALUE) return LastError(name);
        file = win32::AdoptHandle(h);
        return {};
    }
    const DWORD flags = mode == CreateMode::ReplaceNoFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
    const HANDLE h = Create(*path, access, OPEN_ALWAYS, flags);
    if (h == INVALID_HANDLE_VALUE) return LastError(name);
    TFileHandle opened = win32::AdoptHandle(h);
    TIoStatus status = Truncate(h, name, mode);
    if (!status.Failed()) file = std::move(opened);
    return status;
}

// A directory is refused by CreateFileW itself (code 5); with
// OpenKind::RegularFile so is anything that is no disk file.
TIoStatus OpenExisting(const std::string& name, bool write, OpenKind kind, TFileHandle& file) {
    const auto path = win32::WidePath(name);
    if (!path) return {ioPathNotFound, {}};
    const HANDLE h =
        Create(*path, write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, OPEN_EXISTING, 0);
    if (h == INVALID_HANDLE_VALUE) return LastError(name);
    TFileHandle opened = win32::AdoptHandle(h);
    if (write && win32::IsReadOnly(h)) return {ioAccessDenied, {}};
    if (kind == OpenKind::RegularFile && !win32::IsDiskFile(h)) return {ioAccessDenied, {}};
    file = std::move(opened);
    return {};
}

// One ReadFile, at the position or (where) at an offset of its own; the end
// of the file is a read of nothing.
TIoStatus ReadOnce(HANDLE h, const std::string& name, void* dest, std::size_t count,
                   OVERLAPPED* where, std::size_t& done) {
    const DWORD want = static_cast<DWORD>(std::min(count, MaxTransfer));
    DWORD got = 0;
    done = 0;
    if (!::ReadFile(h, dest, want, &got, where)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) return {};
        return LastError(name);
    }
    done = got;
    return {};
}

TIoStatus Read(detail::NativeFile& file, const std::string& name, void* dest, std::size_t count,
               std::size_t& done) {
    return ReadOnce(file.handle, name, dest, count, nullptr, done);
}

// A read with an offset of its own (an OVERLAPPED structure on a handle
// opened for synchronous access): the call waits for its bytes as any read
// does, and leaves the handle's position behind them.
TIoStatus ReadAt(detail::NativeFile& file, const std::string& name, std::int64_t offset, void* dest,
                 std::size_t count, std::size_t& done) {
    const auto at = static_cast<std::uint64_t>(offset);
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    return ReadOnce(file.handle, name, dest, count, &where, done);
}

TIoStatus Write(detail::NativeFile& file, const std::string& name, const void* src,
                std::size_t count, std::size_t& done) {
    const DWORD want = static_cast<DWORD>(std::min(count, MaxTransfer));
    DWORD written = 0;
    done = 0;
    if (!::WriteFile(file.handle, src, want, &written, nullptr)) return LastError(name);
    done = written;
    return {};
}

TIoStatus Seek(detail::NativeFile& file, const std::string& name, std::int64_t offset,
               SeekOrigin origin, std::int64_t& position) {
    const DWORD method = origin == SeekOrigin::Begin     ? FILE_BEGIN
                         : origin == SeekOrigin::Current ? FILE_CURRENT
                                                         : FILE_END;
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    LARGE_INTEGER now{};
    if (!::SetFilePointerEx(file.handle, to, &now, method)) return LastError(name);
    position = now.QuadPart;
    return {};
}

TIoStatus Size(detail::NativeFile& file, const std::string& name, std::int64_t& size) {
    LARGE_INTEGER value{};
    if (!::GetFileSizeEx(file.handle, &value)) return LastError(name);
    size = value.QuadPart;
    return {};
}

TIoStatus Close(TFileHandle& file, const std::string& name) {
    const HANDLE h = win32::ReleaseHandle(file);
    if (!::CloseHandle(h)) return LastError(name);
    return {};
}

const TFileCalls systemCalls = {
    OpenRewrite,
    OpenExisting,
    win32::OpenHandle,
    win32::OpenOwnProgram,
    Read,
    ReadAt,
    Write,
    Seek,
    Size,
    Close,
    nullptr,
    win32::GetFileTimes,
    win32::SetFileTimes,
};

} // namespace

const TFileCalls& SystemFileCalls() {
    return systemCalls;
}

} // namespace telbrix::platform
