// The file layer: byte files, text files, read-only handle files, file and
// directory queries, drives and the directory listing. All paths are Windows
// form (see paths.h). Failures of byte and text files raise EInOutError with
// the code of the failure and the file's name; queries report by result.
#pragma once

#include "platform/handle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace telbrix::platform {

// Windows file attribute bits (the low byte that archives store).
enum FileAttr : std::uint32_t {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faVolumeID = 0x08,
    faDirectory = 0x10,
    faArchive = 0x20,
};

// How a byte file is created.
enum class CreateMode {
    Replace,         // create or truncate; follows a link the user names
    ReplaceNoFollow, // create or truncate, but never through a symbolic link
    Exclusive,       // create a new file only; an existing name (or link) fails
};
// A name that Exclusive finds taken, and a link that ReplaceNoFollow finds,
// fail with code 5 (access denied), as Windows refuses them. ReplaceNoFollow
// also refuses anything but a regular file (a FIFO, a device), without
// waiting for it.

// What an open for reading accepts.
enum class OpenKind {
    AnyFile,     // whatever can be read (a FIFO or device included)
    RegularFile, // a regular file only
};

class THandleFile;

// An untyped file with a record size of 1: exact byte transfers, the position
// and size of the operating system. Not copyable; closes itself (without
// raising) when destroyed.
class TByteFile {
  public:
    TByteFile() = default;
    explicit TByteFile(const std::string& name) { Assign(name); }
    ~TByteFile();
    TByteFile(const TByteFile&) = delete;
    TByteFile& operator=(const TByteFile&) = delete;
    TByteFile(TByteFile&&) noexcept = default;
    TByteFile& operator=(TByteFile&&) noexcept = default;

    // Binds the object to a path; only while closed.
    void Assign(const std::string& name);
    const std::string& Name() const { return name_; }
    bool IsOpen() const { return handle_ != nullptr; }

    // Creates the file for reading and writing (others may read and write
    // it). A file that has the read-only attribute cannot be replaced: code
    // 5, whoever runs the program.
    void Rewrite(CreateMode mode = CreateMode::Replace);
    // Opens an existing file for reading only (others may read and write it);
    // the position is 0. Opening never waits (a FIFO without a writer reads
    // as empty). With OpenKind::RegularFile anything but a regular file (a
    // FIFO, a device, a socket) is refused with code 5 before a byte is read.
    void Reset(OpenKind kind = OpenKind::AnyFile);
    // Opens an existing file for reading and writing (append or patch).
    void ResetReadWrite();

    // Reads up to count bytes; returns the number read (fewer at the end of
    // the file, 0 there). Never raises for the end of the file.
    std::size_t BlockRead(void* dest, std::size_t count);
    // Writes count bytes; a write that stores fewer is code 101 (disk full).
    void BlockWrite(const void* src, std::size_t count);

    std::int64_t Size() const;
    std::int64_t Position() const;
    void Seek(std::int64_t position);
    // Position >= Size.
    bool Eof() const;
    // Closes; code 103 when the file is not open.
    void Close();

  private:
    friend std::int64_t CopyFileRange(TByteFile& from, TByteFile& to, std::int64_t count);
    friend std::int64_t CopyFileRange(THandleFile& from, TByteFile& to, std::int64_t count);

    std::string name_;
    bool assigned_ = false;
    TFileHandle handle_;
};

// A text file written line by line; every line ends with CR LF.
class TTextFile {
  public:
    TTextFile() = default;
    explicit TTextFile(const std::string& name) : name_(name) {}
    ~TTextFile();
    TTextFile(const TTextFile&) = delete;
    TTextFile& operator=(const TTextFile&) = delete;
    TTextFile(TTextFile&&) noexcept = default;
    TTextFile& operator=(TTextFile&&) noexcept = default;

    void Assign(const std::string& name) { name_ = name; }
    // Opens an existing file for appending; returns 0 or the I/O error code
    // (the failure is reported as a code, not raised).
    int Append();
    // Creates the file anew, empty; raises EInOutError on failure.
    void Rewrite();
    // Writes text followed by CR LF; raises EInOutError on failure.
    void WriteLn(const std::string& text);
    // Closes; raises EInOutError on failure (code 103 when not open).
    void Close();

  private:
    std::string name_;
    TFileHandle handle_;
};

// Where THandleFile::Seek counts from.
enum class SeekOrigin { Begin, Current, End };

// A file opened through a handle with access and share modes, as the
// self-extractor keeps its own executable open. Reports by results, never
// raises. Closes itself when destroyed.
class THandleFile {
  public:
    // Access rights. (The read right cannot be called Read: that is the
    // name of the read operation below.)
    enum Access : unsigned { AccessRead = 1, AccessWrite = 2, Write = AccessWrite };
    enum Share : unsigned { ShareNone = 0, ShareRead = 1, ShareWrite = 2 };

    THandleFile() = default;
    ~THandleFile();
    THandleFile(const THandleFile&) = delete;
    THandleFile& operator=(const THandleFile&) = delete;
    THandleFile(THandleFile&&) noexcept = default;
    THandleFile& operator=(THandleFile&&) noexcept = default;

    // Opens an existing regular file, without waiting (a FIFO, a device or
    // a directory fails). Write access to a file with the read-only
    // attribute fails, whoever runs the program. The share mode is honoured
    // as far as the back end's locks allow.
    bool Open(const std::string& name, unsigned access, unsigned share);
    // Opens the running program's own file for reading (others may read it)
    // by what the operating system says that file is, not by its name: a
    // program whose path holds characters outside Windows-1252 opens itself,
    // never another file whose name reads the same after the conversion.
    bool OpenOwnProgram();
    bool IsOpen() const { return handle_ != nullptr; }
    // Returns the new position, or -1.
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin);
    // Returns the count read, 0 at the end, -1 on failure.
    std::int64_t Read(void* dest, std::size_t count);
    // Reads up to count bytes at offset without using the position, so that
    // readers of different parts of the file (on different threads too) do
    // not disturb each other. Where the position is afterwards is not said
    // (Windows moves it behind the bytes read): Seek before the next Read.
    // Returns the count read (fewer only at the end), 0 at or past the end,
    // -1 on failure.
    std::int64_t ReadAt(std::int64_t offset, void* dest, std::size_t count) const;
    // Size in bytes, or -1.
    std::int64_t Size() const;
    // File times as Windows FILETIME values (100 ns since 1601-01-01 UTC).
    // The creation time cannot be kept on every file system; where it cannot,
    // setting it is skipped and reading it gives the last-write time.
    bool GetFileTime(std::uint64_t* creation, std::uint64_t* lastAccess,
                     std::uint64_t* lastWrite) const;
    bool SetFileTime(const std::uint64_t* creation, const std::uint64_t* lastAccess,
                     const std::uint64_t* lastWrite);
    void Close();

  private:
    friend std::int64_t CopyFileRange(THandleFile& from, TByteFile& to, std::int64_t count);
    bool OpenHost(const std::string& host, unsigned access, unsigned share);

    TFileHandle handle_;
};

// Copies up to count bytes from the current position of from to the current
// position of to, inside the operating system where it can (no round trip of
// the bytes through the program), else through a buffer; both positions
// advance by the bytes copied. Returns that count: fewer than count only at
// the end of from, 0 there. A failure to write raises EInOutError with to's
// name (101 when the disk is full). A failed read of a byte file raises
// EInOutError with from's name; one of a handle file returns the bytes copied
// before it, or -1 when there were none.
std::int64_t CopyFileRange(TByteFile& from, TByteFile& to, std::int64_t count);
std::int64_t CopyFileRange(THandleFile& from, TByteFile& to, std::int64_t count);

// A file that is no directory exists under the path.
bool FileExists(const std::string& path);
// What stands under a path (symbolic links followed).
enum class TEntryKind {
    None,        // nothing, or a symbolic link that leads nowhere
    RegularFile, // a file with contents
    Directory,
    Other, // a FIFO, a device, a socket
};
TEntryKind EntryKind(const std::string& path);
bool DirectoryExists(const std::string& path);
// Anything at all, a dangling symbolic link included, stands under the path.
bool PathEntryExists(const std::string& path);
bool IsSymbolicLink(const std::string& path);
bool DeleteFile(const std::string& path);
// Puts the file from in the place of to in one step: an existing file there
// is replaced as a whole (a symbolic link there is replaced, not followed),
// and nobody ever sees a part of from under the name to. Both names in the
// same directory. Anything but a file or a link under to (a device, a FIFO,
// a directory) is never replaced. False on failure; then both stay as they
// were.
bool ReplaceFile(const std::string& from, const std::string& to);
// The same move, for a caller that must say why it failed: raises
// EInOutError naming to, with the code and cause of what stopped it (5 and
// the kind of thing under to when it is no file; 32 when the file is in use
// where the host locks files that are open).
void ReplaceFileOrFail(const std::string& from, const std::string& to);
bool CreateDir(const std::string& path);
bool RemoveDir(const std::string& path);
// Creates a new directory that only its owner may use.
bool CreatePrivateDir(const std::string& path);
// Attribute bits of a file or directory, or -1 when it does not exist.
std::int32_t FileGetAttr(const std::string& path);
// Sets the attribute bits. Read-only is always kept; hidden, system and
// archive are kept where the file system can hold them and silently left out
// where it cannot (each back end says where it keeps them).
bool FileSetAttr(const std::string& path, std::uint32_t attr);

std::string GetCurrentDir();
bool SetCurrentDir(const std::string& path);

// Free bytes on a drive (letter, either case), or -1 when it cannot be told.
std::int64_t DiskFree(char letter);
// Windows drive type code of a root such as "c:\": 0 unknown, 1 no such root,
// 2 removable, 3 fixed, 4 remote, 5 CD-ROM, 6 RAM disk.
std::uint32_t GetDriveType(const std::string& root);

struct TSearchRec {
    std::string Name; // Windows-1252
    std::uint32_t Attr = 0;
    std::int64_t Size = 0;
    // False when the host's name cannot be written in Windows-1252
    // (characters outside it, or bytes that are no UTF-8): Name then holds
    // "?" in their place and leads nowhere.
    bool NameFits = true;
    // The name as the host spells it (UTF-8 on this host), for messages.
    std::string HostName;
};
// Entries of the directory part of pattern whose name matches the name part
// ("*" and "?" wildcards, case-insensitive, "*.*" matches everything). Plain
// files match when mask allows their attributes (read-only, hidden, system,
// archive; files with none of these always match); directories only when
// mask has faDirectory. "." and ".." are listed too, as Windows lists them.
// A directory that cannot be listed gives nothing.
std::vector<TSearchRec> FindFiles(const std::string& pattern, std::uint32_t mask);

// Full path (drive form) of the running executable.
std::string ModuleFileName();

} // namespace telbrix::platform
