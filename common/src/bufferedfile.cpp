#include "common/bufferedfile.h"

#include "platform/errors.h"
#include "platform/ui.h"

#include <algorithm>
#include <cstring>

namespace telbrix {

TBufferedFile::TBufferedFile(const std::string& fileName)
    : fileName_(fileName), buffer_(new std::uint8_t[BufferSize]) {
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
    state_ = Writing;
    totalWritten_ = 0;
    count_ = 0;
    dirty_ = false;
}

void TBufferedFile::OpenRead(TGrowingFile* growing) {
    if (state_ != Closed) return;
    file_.Reset();
    growing_ = growing;
    // Only reading objects get the read-ahead buffer; the restore creates a
    // writing object for every file it restores.
    if (!readAhead_) readAhead_.reset(new std::uint8_t[ReadAheadSize]);
    DropReadAhead();
    filePosition_ = 0;
    fileSize_ = growing_ ? growing_->FinalSize() : file_.Size();
    state_ = Reading;
    totalWritten_ = 0;
}

void TBufferedFile::Close() {
    if (state_ == Writing && dirty_) Flush();
    file_.Close();
    DropReadAhead();
    growing_ = nullptr;
    state_ = Closed;
}

void TBufferedFile::DropReadAhead() {
    readStart_ = 0;
    readEnd_ = 0;
}

bool TBufferedFile::Refill() {
    readStart_ = 0;
    readEnd_ = 0;
    std::size_t want = ReadAheadSize;
    if (growing_) {
        // Only what the writer has written is read (the bytes behind it may
        // not be in the file yet), and as soon as there is anything: the
        // reader goes on with what is there. The writer's error is this
        // read's.
        const std::int64_t written = growing_->Await(filePosition_ + 1);
        want = static_cast<std::size_t>(std::clamp<std::int64_t>(
            written - filePosition_, 0, static_cast<std::int64_t>(ReadAheadSize)));
        if (want == 0) return false;
    }
    const std::size_t got = file_.BlockRead(readAhead_.get(), want);
    filePosition_ += static_cast<std::int64_t>(got);
    readEnd_ = got;
    // A file that grows or shrinks while it is read is reported as the
    // operating system sees it at each refill; a growing one has its final
    // size throughout.
    if (!growing_) fileSize_ = file_.Size();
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
std::int32_t TBufferedFile::Position() const {
    if (state_ == Reading)
        return static_cast<std::int32_t>(filePosition_ -
                                         static_cast<std::int64_t>(readEnd_ - readStart_));
    return static_cast<std::int32_t>(file_.Position());
}

bool TBufferedFile::Eof() const {
    if (state_ == Reading)
        return filePosition_ - static_cast<std::int64_t>(readEnd_ - readStart_) >= fileSize_;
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
    auto* out = static_cast<std::uint8_t*>(dest);
    const std::int64_t logical = Position();
    std::size_t done = 0;
    try {
        while (done < n) {
            if (readStart_ == readEnd_ && !Refill()) break;
            const std::size_t take = std::min<std::size_t>(n - done, readEnd_ - readStart_);
            std::memcpy(out + done, readAhead_.get() + readStart_, take);
            readStart_ += take;
            done += take;
        }
    } catch (...) {
        // A failed read leaves the position where this call started, as a
        // single failed read would.
        DropReadAhead();
        filePosition_ = logical;
        try {
            file_.Seek(logical);
        } catch (...) {
        }
        throw;
    }
    actual = static_cast<std::uint16_t>(done);
}

void TBufferedFile::WriteBlock(const void* src, std::uint16_t n, std::uint16_t& actual) {
    if (state_ != Writing) throw platform::EInOutError(platform::ioFileNotOpen, fileName_);
    // A block that would exactly fill the buffer flushes first, so after a
    // 64,000-byte block the buffer is full and the next block flushes it.
    if (n >= BufferSize - count_) Flush();
    if (n > BufferSize) {
        // More than the buffer holds: written straight through behind the
        // bytes flushed above, so the order of the bytes is kept.
        file_.BlockWrite(src, n);
    } else {
        if (n > 0) std::memcpy(buffer_.get() + count_, src, n);
        count_ = static_cast<std::uint16_t>(count_ + n);
        dirty_ = true;
    }
    totalWritten_ += n;
    actual = n;
}

} // namespace telbrix
