// The seam under the file classes: the few operating-system calls that
// TByteFile, TTextFile, THandleFile and CopyFileRange are built on.
//
// Each back end supplies one table of these calls (SystemFileCalls); the
// classes themselves (platform/src/files.cpp) hold their rules once: which
// state allows which operation, the loops until every byte is moved, and the
// I/O errors they raise. A program never touches the table. Tests put a table
// of their own in its place (SetFileCalls) that passes most calls on to the
// system's and makes chosen ones fail: a disk that fills on the n-th write, a
// read error in the middle of a volume, an open that is refused.
#pragma once

#include "platform/files.h"

#include <cstdint>
#include <string>

namespace telbrix::platform {

// How one call ended: 0 or an I/O error code of errors.h, and what the back
// end can tell of the cause beyond the code (empty where the code says all).
struct TIoStatus {
    int code = 0;
    std::string cause;
    bool Failed() const { return code != 0; }
};

// name: the file's name in Windows form, for the cause of a failure and for
// a test's table to tell files apart (empty for a handle file, which reports
// no cause).
struct TFileCalls {
    // Creates or truncates a file for reading and writing, as CreateMode
    // says (files.h).
    TIoStatus (*OpenRewrite)(const std::string& name, CreateMode mode, TFileHandle& file);
    // Opens an existing file for reading, or for reading and writing; never
    // waits. Refuses a directory, and with OpenKind::RegularFile anything but
    // a regular file; for writing, a read-only file.
    TIoStatus (*OpenExisting)(const std::string& name, bool write, OpenKind kind,
                              TFileHandle& file);
    // Opens a handle file under a host path (see HostPath) with the access
    // and share bits of THandleFile; false when it cannot.
    bool (*OpenHandle)(const std::string& host, unsigned access, unsigned share, TFileHandle& file);
    // Opens the running program's own file for reading (THandleFile).
    bool (*OpenOwnProgram)(TFileHandle& file);
    // One transfer at the position (Read, Write) or at offset (ReadAt):
    // done is the count moved, fewer than count where the system moved
    // fewer, 0 for a read at the end. An interrupted call is repeated inside.
    TIoStatus (*Read)(detail::NativeFile& file, const std::string& name, void* dest,
                      std::size_t count, std::size_t& done);
    TIoStatus (*ReadAt)(detail::NativeFile& file, const std::string& name, std::int64_t offset,
                        void* dest, std::size_t count, std::size_t& done);
    TIoStatus (*Write)(detail::NativeFile& file, const std::string& name, const void* src,
                       std::size_t count, std::size_t& done);
    // Moves the position; position is where it is afterwards.
    TIoStatus (*Seek)(detail::NativeFile& file, const std::string& name, std::int64_t offset,
                      SeekOrigin origin, std::int64_t& position);
    TIoStatus (*Size)(detail::NativeFile& file, const std::string& name, std::int64_t& size);
    // Closes the file; the handle is empty afterwards whatever closing says.
    TIoStatus (*Close)(TFileHandle& file, const std::string& name);
    // Copies up to count bytes from position to position inside the system,
    // adding what it copied to copied; false where the system cannot copy
    // all of it (the rest then goes through Read and Write, which also tell
    // a failed read from a failed write). Null where the system has no such
    // copy.
    bool (*CopyInSystem)(detail::NativeFile& from, detail::NativeFile& to, std::int64_t count,
                         std::int64_t& copied);
    // File times of a handle file (THandleFile::GetFileTime, SetFileTime).
    bool (*GetTimes)(detail::NativeFile& file, std::uint64_t* creation, std::uint64_t* lastAccess,
                     std::uint64_t* lastWrite);
    bool (*SetTimes)(detail::NativeFile& file, const std::uint64_t* creation,
                     const std::uint64_t* lastAccess, const std::uint64_t* lastWrite);
};

// The back end's own table.
const TFileCalls& SystemFileCalls();
// The table the file classes use: the system's unless a test set another.
const TFileCalls& FileCalls();
// Makes calls the table in use (null: the system's again). For tests, whose
// tables hand the system's handles through: a file opened before the switch
// stays usable after it.
void SetFileCalls(const TFileCalls* calls);

} // namespace telbrix::platform
