// The file layer on Windows: byte and text files over file handles, opened
// through the wide functions only.
//
// - Byte and text files let others read and write the file meanwhile; a
//   handle file uses the share mode it is given.
// - Replacing a file opens it (OPEN_ALWAYS) and then cuts it to nothing,
//   because CREATE_ALWAYS refuses an existing hidden or system file.
// - ReplaceNoFollow opens the name itself, not what a symbolic link or a
//   junction there points to, and refuses it when it is such a link (code 5),
//   or when it is no disk file (a pipe, a console, a device).
// - Handles are not inherited by started programs.
#include "platform/files.h"

#include "platform/errors.h"
#include "platform/paths.h"
#include "win32_io.h"

#include <limits>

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
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

} // namespace win32

namespace {

using win32::HandleOf;
using win32::ThrowLastError;

// Others may read, write, and delete or rename the file meanwhile (as on
// POSIX), so that an interrupted run can remove its temporary copy.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Transfers go in pieces that a DWORD can count.
constexpr std::size_t MaxTransfer = 1u << 30;

std::wstring WideForOpen(const std::string& name) {
    auto wide = win32::WidePath(name);
    if (!wide) throw EInOutError(ioPathNotFound, name);
    return *wide;
}

HANDLE Create(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags) {
    return ::CreateFileW(path.c_str(), access, ShareAll, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

// Creates or truncates a file for reading and writing.
TFileHandle OpenForRewrite(const std::string& name, CreateMode mode) {
    const std::wstring path = WideForOpen(name);
    const DWORD access = GENERIC_READ | GENERIC_WRITE;
    if (mode == CreateMode::Exclusive) {
        // CREATE_NEW fails on any existing name, a link included.
        const HANDLE h = Create(path, access, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT);
        if (h == INVALID_HANDLE_VALUE) ThrowLastError(name);
        return win32::AdoptHandle(h);
    }
    const DWORD flags = mode == CreateMode::ReplaceNoFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
    const HANDLE h = Create(path, access, OPEN_ALWAYS, flags);
    if (h == INVALID_HANDLE_VALUE) ThrowLastError(name);
    TFileHandle file = win32::AdoptHandle(h);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) ThrowLastError(name);
    if ((mode == CreateMode::ReplaceNoFollow &&
         ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !win32::IsDiskFile(h))) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
        throw EInOutError(ioAccessDenied, name);
    if (!::SetEndOfFile(h)) ThrowLastError(name);
    return file;
}

// Opens an existing file for reading, or for reading and writing. A
// directory is refused by CreateFileW itself (code 5); with
// OpenKind::RegularFile so is anything that is no disk file.
TFileHandle OpenExisting(const std::string& name, bool write, OpenKind kind = OpenKind::AnyFile) {
    const std::wstring path = WideForOpen(name);
    const HANDLE h = Create(path, write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                            OPEN_EXISTING, 0);
    if (h == INVALID_HANDLE_VALUE) ThrowLastError(name);
    TFileHandle file = win32::AdoptHandle(h);
    if (write && win32::IsReadOnly(h)) throw EInOutError(ioAccessDenied, name);
    if (kind == OpenKind::RegularFile && !win32::IsDiskFile(h))
        throw EInOutError(ioAccessDenied, name);
    return file;
}

void WriteAll(HANDLE h, const void* src, std::size_t count, const std::string& name) {
    const auto* p = static_cast<const char*>(src);
    while (count > 0) {
        const DWORD want = static_cast<DWORD>(std::min(count, MaxTransfer));
        DWORD written = 0;
        if (!::WriteFile(h, p, want, &written, nullptr)) ThrowLastError(name);
        if (written == 0) throw EInOutError(ioDiskFull, name);
        p += written;
        count -= written;
    }
}

void CloseOrThrow(TFileHandle& file, const std::string& name) {
    const HANDLE h = win32::ReleaseHandle(file);
    if (!::CloseHandle(h)) ThrowLastError(name);
}

} // namespace

// --- TByteFile --------------------------------------------------------------

TByteFile::~TByteFile() = default;

void TByteFile::Assign(const std::string& name) {
    handle_.reset();
    name_ = name;
    assigned_ = true;
}

void TByteFile::Rewrite(CreateMode mode) {
    if (!assigned_ || name_.empty()) throw EInOutError(ioFileNotAssigned, name_);
    handle_.reset();
    handle_ = OpenForRewrite(name_, mode);
}

void TByteFile::Reset(OpenKind kind) {
    if (!assigned_ || name_.empty()) throw EInOutError(ioFileNotAssigned, name_);
    handle_.reset();
    handle_ = OpenExisting(name_, false, kind);
}

void TByteFile::ResetReadWrite() {
    if (!assigned_ || name_.empty()) throw EInOutError(ioFileNotAssigned, name_);
    handle_.reset();
    handle_ = OpenExisting(name_, true);
}

std::size_t TByteFile::BlockRead(void* dest, std::size_t count) {
    if (!handle_) throw EInOutError(ioFileNotOpen, name_);
    auto* p = static_cast<char*>(dest);
    std::size_t total = 0;
    while (total < count) {
        const DWORD want = static_cast<DWORD>(std::min(count - total, MaxTransfer));
        DWORD got = 0;
        if (!::ReadFile(HandleOf(handle_), p + total, want, &got, nullptr)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            ThrowLastError(name_);
        }
        if (got == 0) break;
        total += got;
    }
    return total;
}

void TByteFile::BlockWrite(const void* src, std::size_t count) {
    if (!handle_) throw EInOutError(ioFileNotOpen, name_);
    WriteAll(HandleOf(handle_), src, count, name_);
}

std::int64_t TByteFile::Size() const {
    if (!handle_) throw EInOutError(ioFileNotOpen, name_);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(HandleOf(handle_), &size)) ThrowLastError(name_);
    return size.QuadPart;
}

std::int64_t TByteFile::Position() const {
    if (!handle_) throw EInOutError(ioFileNotOpen, name_);
    LARGE_INTEGER zero{};
    LARGE_INTEGER position{};
    if (!::SetFilePointerEx(HandleOf(handle_), zero, &position, FILE_CURRENT))
        ThrowLastError(name_);
    return position.QuadPart;
}

void TByteFile::Seek(std::int64_t position) {
    if (!handle_) throw EInOutError(ioFileNotOpen, name_);
    LARGE_INTEGER to{};
    to.QuadPart = position;
    if (!::SetFilePointerEx(HandleOf(handle_), to, nullptr, FILE_BEGIN)) ThrowLastError(name_);
}

bool TByteFile::Eof() const {
    return Position() >= Size();
}

void TByteFile::Close() {
    if (!handle_) throw EInOutError(ioFileNotOpen, name_);
    CloseOrThrow(handle_, name_);
}

// --- TTextFile --------------------------------------------------------------

TTextFile::~TTextFile() = default;

int TTextFile::Append() {
    if (name_.empty()) return ioFileNotAssigned;
    handle_.reset();
    try {
        handle_ = OpenExisting(name_, true);
    } catch (const EInOutError& e) {
        return e.ErrorCode();
    }
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(HandleOf(handle_), zero, nullptr, FILE_END)) {
        const int code = win32::IoCodeFromWin32(::GetLastError());
        handle_.reset();
        return code;
    }
    return 0;
}

void TTextFile::Rewrite() {
    if (name_.empty()) throw EInOutError(ioFileNotAssigned, name_);
    handle_.reset();
    handle_ = OpenForRewrite(name_, CreateMode::Replace);
}

void TTextFile::WriteLn(const std::string& text) {
    if (!handle_) throw EInOutError(ioFileNotOpen, name_);
    const std::string line = text + "\r\n";
    WriteAll(HandleOf(handle_), line.data(), line.size(), name_);
}

void TTextFile::Close() {
    if (!handle_) throw EInOutError(ioFileNotOpen, name_);
    CloseOrThrow(handle_, name_);
}

} // namespace telbrix::platform
