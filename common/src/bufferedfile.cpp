#include "common/bufferedfile.h"

#include "platform/errors.h"
#include "platform/ui.h"

#include <algorithm>
#include <cstring>

namespace telbrix {

void TPageBuffer::Allocate(std::size_t size) {
    block_.reset(new std::uint8_t[size + PageSize - 1]());
    const auto address = reinterpret_cast<std::uintptr_t>(block_.get());
    start_ = block_.get() + ((PageSize - address % PageSize) % PageSize);
}

TBufferedFile::TBufferedFile(const std::string& fileName, std::size_t writeBuffer)
    : fileName_(fileName), bufferSize_(std::max<std::size_t>(writeBuffer, BufferSize)) {
    if (!fileName.empty()) SetName(fileName);
}

// Bytes still buffered are dropped; the byte file releases its handle itself.
TBufferedFile::~TBufferedFile() = default;

// Renaming an open object would drop its handle and any buffered bytes
// unnoticed, so it is refused.
void TBufferedFile::SetName(const std::string& fileName) {
    if (state_ != Closed)
        throw platform::Exception("The name of an open file cannot be changed: " + fileName_);
    file_.Assign(fileName);
    fileName_ = fileName;
}

void TBufferedFile::OpenWrite(platform::CreateMode mode) {
    if (state_ != Closed) return;
    file_.Rewrite(mode);
    if (!buffer_) buffer_.Allocate(bufferSize_);
    state_ = Writing;
    totalWritten_ = 0;
    count_ = 0;
    dirty_ = false;
}

void TBufferedFile::OpenRead() {
    if (state_ != Closed) return;
    file_.Reset();
    StartReading(nullptr, 0, file_.Size());
}

void TBufferedFile::OpenRead(const platform::THandleFile& file, std::int64_t offset,
                             std::int64_t size) {
    if (state_ != Closed) return;
    StartReading(&file, offset, std::max<std::int64_t>(size, 0));
}

void TBufferedFile::StartReading(const platform::THandleFile* part, std::int64_t offset,
                                 std::int64_t size) {
    part_ = part;
    partOffset_ = offset;
    // Only reading objects get the read-ahead buffer; the restore creates a
    // writing object for every file it restores.
    if (!readAhead_) readAhead_.Allocate(ReadAheadSize);
    DropReadAhead();
    filePosition_ = 0;
    fileSize_ = size;
    state_ = Reading;
    totalWritten_ = 0;
}

void TBufferedFile::Close() {
    if (state_ == Writing && dirty_) Flush();
    if (part_ == nullptr) file_.Close();
    DropReadAhead();
    part_ = nullptr;
    state_ = Closed;
}

void TBufferedFile::DropReadAhead() {
    readStart_ = 0;
    readEnd_ = 0;
}

bool TBufferedFile::Refill() {
    readStart_ = 0;
    readEnd_ = 0;
    std::size_t got = 0;
    if (part_ != nullptr) {
        // Reads start and end at page boundaries of the file, so that the
        // operating system copies whole aligned pages (a part inside a
        // self-extractor starts anywhere): the bytes in front of the
        // position are read and passed over. Never beyond the part: the
        // bytes after it belong to someone else.
        const std::int64_t at = partOffset_ + filePosition_;
        const auto lead = static_cast<std::size_t>(at % TPageBuffer::PageSize);
        const auto want = static_cast<std::size_t>(std::clamp<std::int64_t>(
            fileSize_ - filePosition_, 0, static_cast<std::int64_t>(ReadAheadSize - lead)));
        if (want == 0) return false;
        const std::int64_t read =
            part_->ReadAt(at - static_cast<std::int64_t>(lead), readAhead_.get(), lead + want);
        if (read < 0)
            throw platform::EInOutError(platform::ioReadPastEnd, fileName_,
                                        "the file could not be read");
        got = static_cast<std::size_t>(read) > lead ? static_cast<std::size_t>(read) - lead : 0;
        readStart_ = lead;
    } else {
        got = file_.BlockRead(readAhead_.get(), ReadAheadSize);
        // A file that grows or shrinks while it is read is reported as the
        // operating system sees it at each refill.
        fileSize_ = file_.Size();
    }
    filePosition_ += static_cast<std::int64_t>(got);
    readEnd_ = readStart_ + got;
    return got > 0;
}

void TBufferedFile::Flush() {
    if (state_ != Writing) throw platform::EInOutError(platform::ioFileNotOpen, fileName_);
    file_.BlockWrite(buffer_.get(), count_);
    dirty_ = false;
    count_ = 0;
}

std::int32_t TBufferedFile::Size() const {
    if (state_ == Reading) return static_cast<std::int32_t>(fileSize_);
    return static_cast<std::int32_t>(file_.Size());
}

// While reading, the position is the one a read of its own per ReadBlock
// would have left: behind the bytes handed out, not behind the read-ahead.
std::int64_t TBufferedFile::ReadPosition() const {
    return filePosition_ - static_cast<std::int64_t>(readEnd_ - readStart_);
}

std::int32_t TBufferedFile::Position() const {
    if (state_ == Reading) return static_cast<std::int32_t>(ReadPosition());
    return static_cast<std::int32_t>(file_.Position());
}

bool TBufferedFile::Eof() const {
    if (state_ == Reading) return ReadPosition() >= fileSize_;
    return file_.Eof();
}

void TBufferedFile::ReadBlock(void* dest, std::uint16_t n, std::uint16_t& actual) {
    actual = 0;
    if (n > ReadNoticeLimit)
        platform::Ui().MessageBox(platform::TMsgDlgType::mtInformation,
                                  "Das soll stimmen ? (Bytezahl=" + std::to_string(n),
                                  platform::TMsgDlgButtons::OK);
    if (state_ != Reading) {
        // Not open for reading: the byte file reports the failure (103) or
        // reads as it is.
        actual = static_cast<std::uint16_t>(file_.BlockRead(dest, n));
        return;
    }
    actual = static_cast<std::uint16_t>(Read(dest, n));
}

std::size_t TBufferedFile::Read(void* dest, std::size_t count) {
    if (state_ != Reading) throw platform::EInOutError(platform::ioFileNotOpen, fileName_);
    auto* out = static_cast<std::uint8_t*>(dest);
    const std::int64_t logical = ReadPosition();
    std::size_t done = 0;
    try {
        while (done < count) {
            if (readStart_ == readEnd_ && !Refill()) break;
            const std::size_t take = std::min<std::size_t>(count - done, readEnd_ - readStart_);
            std::memcpy(out + done, readAhead_.get() + readStart_, take);
            readStart_ += take;
            done += take;
        }
    } catch (...) {
        // A failed read leaves the position where this call started, as a
        // single failed read would.
        MoveTo(logical);
        throw;
    }
    return done;
}

const std::uint8_t* TBufferedFile::ReadInPlace(std::size_t count) {
    if (state_ != Reading) throw platform::EInOutError(platform::ioFileNotOpen, fileName_);
    if (readStart_ == readEnd_ && count > 0) Refill();
    if (count > readEnd_ - readStart_) return nullptr;
    const std::uint8_t* at = readAhead_.get() + readStart_;
    readStart_ += count;
    return at;
}

bool TBufferedFile::Skip(std::int64_t count) {
    if (state_ != Reading) throw platform::EInOutError(platform::ioFileNotOpen, fileName_);
    const auto buffered = static_cast<std::int64_t>(readEnd_ - readStart_);
    if (count <= buffered) {
        readStart_ += static_cast<std::size_t>(std::max<std::int64_t>(count, 0));
        return true;
    }
    const std::int64_t target = ReadPosition() + count;
    if (part_ == nullptr) fileSize_ = file_.Size();
    if (target > fileSize_) return false;
    MoveTo(target);
    return true;
}

// Drops the read-ahead and reads on from position.
void TBufferedFile::MoveTo(std::int64_t position) {
    DropReadAhead();
    filePosition_ = position;
    if (part_ != nullptr) return;
    try {
        file_.Seek(position);
    } catch (...) {
        // The next read reports what is wrong with the file.
    }
}

void TBufferedFile::WriteBlock(const void* src, std::uint16_t n, std::uint16_t& actual) {
    if (state_ != Writing) throw platform::EInOutError(platform::ioFileNotOpen, fileName_);
    // A block that would exactly fill the buffer flushes first, so after a
    // 64,000-byte block the buffer is full and the next block flushes it.
    if (n >= bufferSize_ - count_) Flush();
    if (n > bufferSize_) {
        // More than the buffer holds: written straight through behind the
        // bytes flushed above, so the order of the bytes is kept.
        file_.BlockWrite(src, n);
    } else {
        if (n > 0) std::memcpy(buffer_.get() + count_, src, n);
        count_ += n;
        dirty_ = true;
    }
    totalWritten_ += n;
    actual = n;
}

} // namespace telbrix
