// File and directory queries, attributes, the directory listing, drives and
// the program's own path on Windows. Attributes are the file system's own:
// read-only, hidden, system and archive are kept wherever NTFS or FAT keeps
// them.
#include "../src/internal.h"
#include "platform/errors.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "win32_io.h"

#include <aclapi.h>
#include <memory>
#include <sddl.h>

namespace telbrix::platform {
namespace {

constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                 FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
constexpr DWORD ReportedAttributes = KeptAttributes | FILE_ATTRIBUTE_DIRECTORY;

// Attributes of a path, following a link at its end (as a plain query does
// on every system); INVALID_FILE_ATTRIBUTES when there is nothing.
DWORD AttributesOf(const std::wstring& path) {
    const DWORD own = ::GetFileAttributesW(path.c_str());
    if (own == INVALID_FILE_ATTRIBUTES || !(own & FILE_ATTRIBUTE_REPARSE_POINT)) return own;
    const HANDLE h = win32::OpenForQuery(path);
    if (h == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES; // a dangling link
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = ::GetFileInformationByHandle(h, &info);
    ::CloseHandle(h);
    return ok ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

DWORD AttributesOf(const std::string& path) {
    const auto wide = win32::WidePath(path);
    if (!wide || path.empty()) return INVALID_FILE_ATTRIBUTES;
    return AttributesOf(*wide);
}

// The current user's account, as a string SID ("S-1-5-21-..."), or empty.
std::wstring CurrentUserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return std::wstring();
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size ? size : 1]);
    std::wstring sid;
    if (size && ::GetTokenInformation(token, TokenUser, buffer.get(), size, &size)) {
        LPWSTR text = nullptr;
        if (::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid,
                                     &text)) {
            sid = text;
            ::LocalFree(text);
        }
    }
    ::CloseHandle(token);
    return sid;
}

} // namespace

bool FileExists(const std::string& path) {
    const DWORD attr = AttributesOf(path);
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

// Device names and pipes never get this far (WidePath refuses them); what
// the file system marks as a device counts as other.
TEntryKind EntryKind(const std::string& path) {
    const DWORD attr = AttributesOf(path);
    if (attr == INVALID_FILE_ATTRIBUTES) return TEntryKind::None;
    if (attr & FILE_ATTRIBUTE_DIRECTORY) return TEntryKind::Directory;
    if (attr & FILE_ATTRIBUTE_DEVICE) return TEntryKind::Other;
    return TEntryKind::RegularFile;
}

bool DirectoryExists(const std::string& path) {
    const DWORD attr = AttributesOf(path);
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathEntryExists(const std::string& path) {
    const auto wide = win32::WidePath(path);
    return wide && !path.empty() && ::GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Symbolic links and junctions alike: both lead somewhere else.
bool IsSymbolicLink(const std::string& path) {
    const auto wide = win32::WidePath(path);
    if (!wide || path.empty()) return false;
    const DWORD attr = ::GetFileAttributesW(wide->c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool DeleteFile(const std::string& path) {
    const auto wide = win32::WidePath(path);
    if (!wide || path.empty()) return false;
    const DWORD attr = ::GetFileAttributesW(wide->c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) return false;
    // A link to a directory is removed as a directory; a directory itself
    // is not a file.
    if (attr & FILE_ATTRIBUTE_DIRECTORY) {
        return (attr & FILE_ATTRIBUTE_REPARSE_POINT) && ::RemoveDirectoryW(wide->c_str());
    }
    return ::DeleteFileW(wide->c_str()) != 0;
}

// MoveFileExW replaces a file, or a symbolic link itself (not what it leads
// to), in one step; it never replaces a directory. A device name never gets
// this far (WidePath refuses it). A read-only file under to is refused too.
bool ReplaceFile(const std::string& from, const std::string& to) {
    const auto source = win32::WidePath(from);
    const auto target = win32::WidePath(to);
    if (!source || !target || from.empty() || to.empty()) return false;
    const DWORD attr = ::GetFileAttributesW(target->c_str());
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attr & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    return ::MoveFileExW(source->c_str(), target->c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void ReplaceFileOrFail(const std::string& from, const std::string& to) {
    const auto source = win32::WidePath(from);
    const auto target = win32::WidePath(to);
    if (!source || from.empty()) throw EInOutError(ioPathNotFound, from);
    if (!target || to.empty()) throw EInOutError(ioPathNotFound, to);
    const DWORD attr = ::GetFileAttributesW(target->c_str());
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attr & FILE_ATTRIBUTE_REPARSE_POINT))
        throw EInOutError(ioAccessDenied, to, to + " is a folder");
    if (::MoveFileExW(source->c_str(), target->c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return;
    const DWORD error = ::GetLastError();
    if ((error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) &&
        attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_READONLY)) {
        // A file that a program keeps open without letting others delete it
        // cannot be replaced while it is open.
        throw EInOutError(ioSharingViolation, to, to + " is in use by another program");
    }
    win32::ThrowWin32(error, to);
}

bool CreateDir(const std::string& path) {
    const auto wide = win32::WidePath(path);
    return wide && !path.empty() && ::CreateDirectoryW(wide->c_str(), nullptr);
}

bool RemoveDir(const std::string& path) {
    const auto wide = win32::WidePath(path);
    return wide && !path.empty() && ::RemoveDirectoryW(wide->c_str());
}

// The directory gets a protected access list that grants the current user
// alone full control (inherited by what is created inside); nothing is
// inherited from the parent. CreateDirectoryW never takes an existing name.
bool CreatePrivateDir(const std::string& path) {
    const auto wide = win32::WidePath(path);
    if (!wide || path.empty()) return false;
    const std::wstring sid = CurrentUserSid();
    if (sid.empty()) return false;
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES security{};
    security.nLength = sizeof security;
    security.lpSecurityDescriptor = descriptor;
    security.bInheritHandle = FALSE;
    const BOOL ok = ::CreateDirectoryW(wide->c_str(), &security);
    ::LocalFree(descriptor);
    return ok != 0;
}

std::int32_t FileGetAttr(const std::string& path) {
    const DWORD attr = AttributesOf(path);
    if (attr == INVALID_FILE_ATTRIBUTES) return -1;
    return static_cast<std::int32_t>(attr & ReportedAttributes);
}

bool FileSetAttr(const std::string& path, std::uint32_t attr) {
    const auto wide = win32::WidePath(path);
    if (!wide || path.empty()) return false;
    DWORD value = attr & KeptAttributes;
    if (value == 0) value = FILE_ATTRIBUTE_NORMAL;
    return ::SetFileAttributesW(wide->c_str(), value) != 0;
}

std::string GetCurrentDir() {
    return win32::NarrowPath(win32::CurrentDirectoryWide());
}

bool SetCurrentDir(const std::string& path) {
    const auto wide = win32::WidePath(path);
    return wide && !path.empty() && ::SetCurrentDirectoryW(wide->c_str());
}

std::int64_t DiskFree(char letter) {
    if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return -1;
    const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', 0};
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(root, &available, nullptr, nullptr)) return -1;
    return static_cast<std::int64_t>(available.QuadPart);
}

std::uint32_t GetDriveType(const std::string& root) {
    if (root.size() < 2 || root[1] != ':') return DRIVE_NO_ROOT_DIR;
    const wchar_t wide[] = {static_cast<wchar_t>(static_cast<unsigned char>(root[0])), L':', L'\\',
                            0};
    return ::GetDriveTypeW(wide);
}

std::vector<TSearchRec> FindFiles(const std::string& pattern, std::uint32_t mask) {
    std::vector<TSearchRec> out;
    const std::string dirPart = ExtractFilePath(pattern);
    const std::string namePart = ExtractFileName(pattern);
    if (namePart.empty()) return out;
    std::wstring dir;
    if (!dirPart.empty()) {
        const auto wide = win32::WidePath(dirPart);
        if (!wide) return out;
        dir = *wide;
    } else {
        const auto wide = win32::WidePath(".");
        if (!wide) return out;
        dir = *wide;
    }
    if (dir.back() != L'\\') dir += L'\\';
    // Every entry is listed and matched here, by the same rules on every
    // platform (Windows' own matching also looks at the short names).
    WIN32_FIND_DATAW data{};
    const HANDLE find = ::FindFirstFileExW((dir + L"*").c_str(), FindExInfoBasic, &data,
                                           FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return out;
    do {
        TSearchRec rec;
        bool exact = true;
        rec.Name = win32::Cp1252FromWide(data.cFileName, &exact);
        // A name that Windows-1252 cannot hold leads nowhere: the caller
        // sees it by NameFits and can name it by HostName.
        rec.NameFits = exact;
        rec.HostName = win32::Utf8FromWide(data.cFileName);
        if (!detail::MatchesMask(rec.Name, namePart)) continue;
        rec.Attr = data.dwFileAttributes & ReportedAttributes;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!(mask & faDirectory)) continue;
        } else {
            const std::uint32_t special = faReadOnly | faHidden | faSysFile | faArchive;
            if (rec.Attr & special & ~mask) continue;
            rec.Size = static_cast<std::int64_t>(
                (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
        }
        out.push_back(std::move(rec));
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return out;
}

std::string ModuleFileName() {
    const std::wstring path = win32::OwnModulePath();
    if (path.empty()) return std::string();
    return win32::NarrowPath(win32::WithoutPrefix(path));
}

// Windows has no execute bits: a file that is there is executable.
bool MakeExecutable(const std::string& path) {
    return FileExists(path);
}

// Windows keeps no mode bits beyond the attributes.
bool HasModeBeyondAttributes(const std::string&) {
    return false;
}

// Access lists are not judged here (see the header): a file that exists.
bool OnlyOwnerMayChange(const std::string& path) {
    return FileExists(path);
}

namespace {

// The volume serial number and the file index, read through a handle that
// follows links at the end of the path (a directory too).
std::optional<TFileIdentity> IdentityOf(const std::wstring& path) {
    const HANDLE h = win32::OpenForQuery(path);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = ::GetFileInformationByHandle(h, &info);
    ::CloseHandle(h);
    if (!ok) return std::nullopt;
    return TFileIdentity(info.dwVolumeSerialNumber,
                         (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                             info.nFileIndexLow);
}

} // namespace

std::optional<TFileIdentity> FileIdentity(const std::string& path) {
    const auto wide = win32::WidePath(path);
    if (!wide || path.empty()) return std::nullopt;
    return IdentityOf(*wide);
}

std::optional<TFileIdentity> OwnProgramIdentity() {
    const std::wstring path = win32::OwnModulePath();
    if (path.empty()) return std::nullopt;
    const auto wide = win32::WidePathOf(win32::WithoutPrefix(path));
    if (!wide) return std::nullopt;
    return IdentityOf(*wide);
}

bool SameFile(const std::string& a, const std::string& b) {
    const std::optional<TFileIdentity> first = FileIdentity(a);
    return first && first == FileIdentity(b);
}

} // namespace telbrix::platform
