// The file classes over the calls of the back end (file_calls.h): which
// state allows which operation, the loops until every byte is moved, and the
// I/O errors raised. The same on every platform; the back ends only open,
// move bytes, seek and close.
#include "platform/errors.h"
#include "platform/file_calls.h"
#include "platform/paths.h"

#include <algorithm>
#include <memory>

namespace telbrix::platform {

namespace {

// The table that FileCalls() hands out; null selects SystemFileCalls(). It is not owned, so a
// table set here must live until another one or null is set. The functions below fetch the table
// anew at each operation and pass it the open handle, so change it only while no file is open, or
// one back end gets the handle of another.
const TFileCalls* activeCalls = nullptr;

// Copies that the system cannot make itself go through a buffer of this
// size (or of the count, when that is smaller).
constexpr std::size_t CopyBufferSize = 1 << 20;

// The name a handle file passes (it reports no cause).
const std::string noName;

// Out of line: raising is rare, and one copy of it keeps every caller small
// (the file layer is in every self-extractor).
[[noreturn, gnu::noinline]] void Raise(int code, const std::string& name, std::string cause = {}) {
    throw EInOutError(code, name, std::move(cause));
}

// Splits a back end's status into code and cause; callers move the status in because it is not
// used again.
[[noreturn]] void Raise(TIoStatus status, const std::string& name) {
    Raise(status.code, name, std::move(status.cause));
}

// Writes all bytes; a write that stores none is code 101 (disk full).
void WriteAll(detail::NativeFile& file, const std::string& name, const void* src,
              std::size_t count) {
    // The back end may take less than it is offered: of 10 bytes it may store 4, and the next pass
    // then offers the remaining 6 from p + 4. A count of 0 makes no call at all.
    const auto& calls = FileCalls();
    const auto* p = static_cast<const char*>(src);
    while (count > 0) {
        std::size_t done = 0;
        TIoStatus status = calls.Write(file, name, p, count, done);
        if (status.Failed()) Raise(std::move(status), name);
        // Without this check a write that reports success but stores nothing would repeat forever.
        if (done == 0) Raise(ioDiskFull, name);
        p += done;
        count -= done;
    }
}

// Reads until count bytes or the end. A failure after some bytes gives
// those (status kept in failure); one before any the failure alone.
std::size_t ReadFull(detail::NativeFile& file, const std::string& name, void* dest,
                     std::size_t count, TIoStatus& failure) {
    const auto& calls = FileCalls();
    auto* p = static_cast<char*>(dest);
    std::size_t total = 0;
    while (total < count) {
        std::size_t done = 0;
        // Each pass overwrites failure, so on return it holds the status of the last read. With a
        // count of 0 nothing is read and failure stays as the caller passed it.
        failure = calls.Read(file, name, p + total, count - total, done);
        // A successful read of 0 bytes means the end of the file. What a failing read reports in
        // done is not added to total.
        if (failure.Failed() || done == 0) break;
        total += done;
    }
    return total;
}

// Copies count bytes (fewer at the end of from) from position to position:
// inside the system where it can, else through a buffer. A failed write
// raises with toName; a failed read stops the copy with its status in
// readFailure and returns the bytes copied before it.
std::int64_t Copy(detail::NativeFile& from, detail::NativeFile& to, const std::string& fromName,
                  const std::string& toName, std::int64_t count, TIoStatus& readFailure) {
    std::int64_t copied = 0;
    if (count <= 0) return 0;
    const auto& calls = FileCalls();
    // The system copy is optional and its entry in the table may be null. When it returns false,
    // copied is not set back, so the loop below goes on from the number it left there.
    if (calls.CopyInSystem && calls.CopyInSystem(from, to, count, copied)) return copied;
    std::unique_ptr<char[]> buffer;
    while (copied < count) {
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(count - copied, static_cast<std::int64_t>(CopyBufferSize)));
        // Allocated once, in the first pass. That is enough because want never grows: for 2.5 MiB
        // it is 1 MiB, 1 MiB and then 0.5 MiB, and for 10 bytes the buffer has just 10.
        if (!buffer) buffer.reset(new char[want]);
        std::size_t done = 0;
        readFailure = calls.Read(from, fromName, buffer.get(), want, done);
        if (readFailure.Failed() || done == 0) break;
        // Writes done bytes, not want, since a read may come back short. The bytes are counted
        // only after WriteAll has stored them all.
        WriteAll(to, toName, buffer.get(), done);
        copied += static_cast<std::int64_t>(done);
    }
    return copied;
}

} // namespace

const TFileCalls& FileCalls() {
    return activeCalls ? *activeCalls : SystemFileCalls();
}

void SetFileCalls(const TFileCalls* calls) {
    activeCalls = calls;
}

// --- TByteFile --------------------------------------------------------------

TByteFile::~TByteFile() = default;

// Only notes the name and lets go of a file still open; nothing is opened yet. An empty name is
// accepted here and refused by the opening methods with ioFileNotAssigned.
void TByteFile::Assign(const std::string& name) {
    handle_.reset();
    name_ = name;
    assigned_ = true;
}

void TByteFile::Rewrite(CreateMode mode) {
    if (!assigned_ || name_.empty()) Raise(ioFileNotAssigned, name_);
    // An earlier file is let go before the new open, so it is no longer open even when this open
    // fails.
    handle_.reset();
    TIoStatus status = FileCalls().OpenRewrite(name_, mode, handle_);
    if (status.Failed()) Raise(std::move(status), name_);
}

void TByteFile::Reset(OpenKind kind) {
    if (!assigned_ || name_.empty()) Raise(ioFileNotAssigned, name_);
    handle_.reset();
    // The false asks for an open without writing; ResetReadWrite passes true. The kind goes to the
    // back end unchanged.
    TIoStatus status = FileCalls().OpenExisting(name_, false, kind, handle_);
    if (status.Failed()) Raise(std::move(status), name_);
}

void TByteFile::ResetReadWrite() {
    if (!assigned_ || name_.empty()) Raise(ioFileNotAssigned, name_);
    handle_.reset();
    TIoStatus status = FileCalls().OpenExisting(name_, true, OpenKind::AnyFile, handle_);
    if (status.Failed()) Raise(std::move(status), name_);
}

// Returns fewer than count bytes only at the end of the file. A failure raises even when some
// bytes have already reached dest, unlike THandleFile::Read, which returns their number.
std::size_t TByteFile::BlockRead(void* dest, std::size_t count) {
    if (!handle_) Raise(ioFileNotOpen, name_);
    TIoStatus failure;
    const std::size_t total = ReadFull(*handle_, name_, dest, count, failure);
    if (failure.Failed()) Raise(std::move(failure), name_);
    return total;
}

void TByteFile::BlockWrite(const void* src, std::size_t count) {
    if (!handle_) Raise(ioFileNotOpen, name_);
    WriteAll(*handle_, name_, src, count);
}

std::int64_t TByteFile::Size() const {
    if (!handle_) Raise(ioFileNotOpen, name_);
    std::int64_t size = 0;
    TIoStatus status = FileCalls().Size(*handle_, name_, size);
    if (status.Failed()) Raise(std::move(status), name_);
    return size;
}

std::int64_t TByteFile::Position() const {
    if (!handle_) Raise(ioFileNotOpen, name_);
    std::int64_t position = 0;
    // A move by 0 from the current place leaves the position alone and reports it.
    TIoStatus status = FileCalls().Seek(*handle_, name_, 0, SeekOrigin::Current, position);
    if (status.Failed()) Raise(std::move(status), name_);
    return position;
}

void TByteFile::Seek(std::int64_t position) {
    if (!handle_) Raise(ioFileNotOpen, name_);
    std::int64_t now = 0;
    TIoStatus status = FileCalls().Seek(*handle_, name_, position, SeekOrigin::Begin, now);
    if (status.Failed()) Raise(std::move(status), name_);
}

// Asks the back end for position and size each time. The test is >= because Seek sets no upper
// limit: position 12 in a file of 10 bytes counts as the end, as does 0 in an empty file. Raises
// when no file is open.
bool TByteFile::Eof() const {
    return Position() >= Size();
}

void TByteFile::Close() {
    if (!handle_) Raise(ioFileNotOpen, name_);
    // Passes the owning handle_ itself, not the file behind it as the other calls do, so that the
    // back end can release it and still report a failed close. Letting go through reset() reports
    // nothing.
    TIoStatus status = FileCalls().Close(handle_, name_);
    if (status.Failed()) Raise(std::move(status), name_);
}

// --- TTextFile --------------------------------------------------------------

TTextFile::~TTextFile() = default;

// Returns 0 or the I/O code where Rewrite would raise, so the caller has to check it; the cause in
// the status is dropped. An existing file is opened, for writing too.
int TTextFile::Append() {
    if (name_.empty()) return ioFileNotAssigned;
    handle_.reset();
    const auto& calls = FileCalls();
    TIoStatus status = calls.OpenExisting(name_, true, OpenKind::AnyFile, handle_);
    if (status.Failed()) return status.code;
    std::int64_t end = 0;
    // WriteLn writes at the current position, so it must be at the end before the first line, or
    // old text would be overwritten.
    status = calls.Seek(*handle_, name_, 0, SeekOrigin::End, end);
    if (status.Failed()) {
        // Without this the file would stay open at an unknown position, and a later WriteLn would
        // accept it.
        handle_.reset();
        return status.code;
    }
    return 0;
}

void TTextFile::Rewrite() {
    if (name_.empty()) Raise(ioFileNotAssigned, name_);
    handle_.reset();
    TIoStatus status = FileCalls().OpenRewrite(name_, CreateMode::Replace, handle_);
    if (status.Failed()) Raise(std::move(status), name_);
}

void TTextFile::WriteLn(const std::string& text) {
    if (!handle_) Raise(ioFileNotOpen, name_);
    // Text and line break are joined first so that both go out through one WriteAll.
    const std::string line = text + "\r\n";
    WriteAll(*handle_, name_, line.data(), line.size());
}

void TTextFile::Close() {
    if (!handle_) Raise(ioFileNotOpen, name_);
    TIoStatus status = FileCalls().Close(handle_, name_);
    if (status.Failed()) Raise(std::move(status), name_);
}

// --- THandleFile ------------------------------------------------------------

THandleFile::~THandleFile() {
    Close();
}

// Closes the earlier file first, so a false result leaves none open from before. A name that
// HostPath cannot turn into a path gives false, as does a failed open; no method of this class
// raises for itself.
bool THandleFile::Open(const std::string& name, unsigned access, unsigned share) {
    Close();
    const auto host = HostPath(name);
    if (!host || host->empty()) return false;
    return OpenHost(*host, access, share);
}

bool THandleFile::OpenOwnProgram() {
    Close();
    return FileCalls().OpenOwnProgram(handle_);
}

bool THandleFile::OpenHost(const std::string& host, unsigned access, unsigned share) {
    return FileCalls().OpenHandle(host, access, share, handle_);
}

// Returns the new position counted from the start, or -1 when no file is open or the move fails.
std::int64_t THandleFile::Seek(std::int64_t offset, SeekOrigin origin) {
    if (!handle_) return -1;
    std::int64_t position = 0;
    if (FileCalls().Seek(*handle_, noName, offset, origin, position).Failed()) return -1;
    return position;
}

std::int64_t THandleFile::Read(void* dest, std::size_t count) {
    if (!handle_) return -1;
    TIoStatus failure;
    const std::size_t total = ReadFull(*handle_, noName, dest, count, failure);
    // Bytes read before a failure are worth more to the caller than the error: if 300 of 500
    // arrive, the result is 300, and only a failure with none gives -1. A short result therefore
    // does not prove the end of the file.
    if (failure.Failed() && total == 0) return -1;
    return static_cast<std::int64_t>(total);
}

// Reads from a given offset, which it passes along with each call instead of seeking first. With
// offset 100 and 40 bytes already read, the next call asks for offset 140. Failures after some
// bytes are handled as in Read.
std::int64_t THandleFile::ReadAt(std::int64_t offset, void* dest, std::size_t count) const {
    if (!handle_ || offset < 0) return -1;
    const auto& calls = FileCalls();
    auto* p = static_cast<char*>(dest);
    std::size_t total = 0;
    while (total < count) {
        std::size_t done = 0;
        if (calls
                .ReadAt(*handle_, noName, offset + static_cast<std::int64_t>(total), p + total,
                        count - total, done)
                .Failed())
            return total > 0 ? static_cast<std::int64_t>(total) : -1;
        if (done == 0) break;
        total += done;
    }
    return static_cast<std::int64_t>(total);
}

std::int64_t THandleFile::Size() const {
    std::int64_t size = 0;
    if (!handle_ || FileCalls().Size(*handle_, noName, size).Failed()) return -1;
    return size;
}

bool THandleFile::GetFileTime(std::uint64_t* creation, std::uint64_t* lastAccess,
                              std::uint64_t* lastWrite) const {
    return handle_ && FileCalls().GetTimes(*handle_, creation, lastAccess, lastWrite);
}

bool THandleFile::SetFileTime(const std::uint64_t* creation, const std::uint64_t* lastAccess,
                              const std::uint64_t* lastWrite) {
    return handle_ && FileCalls().SetTimes(*handle_, creation, lastAccess, lastWrite);
}

void THandleFile::Close() {
    // Does nothing when no file is open, so Open and the destructor can call it without a check. A
    // failure while closing is not reported.
    handle_.reset();
}

// --- Copies -----------------------------------------------------------------

std::int64_t CopyFileRange(TByteFile& from, TByteFile& to, std::int64_t count) {
    // Both files are checked before any byte moves. A failed read raises with the name of from,
    // even after part has been copied; a failed write has already raised inside Copy with the name
    // of to.
    if (!from.handle_) Raise(ioFileNotOpen, from.name_);
    if (!to.handle_) Raise(ioFileNotOpen, to.name_);
    TIoStatus readFailure;
    const std::int64_t copied =
        Copy(*from.handle_, *to.handle_, from.name_, to.name_, count, readFailure);
    if (readFailure.Failed()) Raise(std::move(readFailure), from.name_);
    return copied;
}

std::int64_t CopyFileRange(THandleFile& from, TByteFile& to, std::int64_t count) {
    // The two sides report differently: trouble with from gives -1, while a closed to or a failed
    // write raises.
    if (!from.handle_) return -1;
    if (!to.handle_) Raise(ioFileNotOpen, to.name_);
    TIoStatus readFailure;
    const std::int64_t copied =
        Copy(*from.handle_, *to.handle_, noName, to.name_, count, readFailure);
    // After a partial copy the read failure is dropped and the short count returned, so callers
    // must compare the result with count.
    if (readFailure.Failed() && copied == 0) return -1;
    return copied;
}

} // namespace telbrix::platform
