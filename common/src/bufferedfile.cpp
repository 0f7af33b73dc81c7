#include "common/bufferedfile.h"

#include "platform/errors.h"
#include "platform/ui.h"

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

void TBufferedFile::OpenRead() {
    if (state_ != Closed) return;
    file_.Reset();
    state_ = Reading;
    totalWritten_ = 0;
}

void TBufferedFile::Close() {
    if (state_ == Writing && dirty_) Flush();
    file_.Close();
    state_ = Closed;
}

void TBufferedFile::Flush() {
    if (state_ != Writing) throw platform::EInOutError(platform::ioFileNotOpen, fileName_);
    file_.BlockWrite(buffer_.get(), count_);
    dirty_ = false;
    count_ = 0;
}

std::int32_t TBufferedFile::Size() const {
    return static_cast<std::int32_t>(file_.Size());
}

std::int32_t TBufferedFile::Position() const {
    return static_cast<std::int32_t>(file_.Position());
}

bool TBufferedFile::Eof() const {
    return file_.Eof();
}

void TBufferedFile::ReadBlock(void* dest, std::uint16_t n, std::uint16_t& actual) {
    actual = 0;
    if (n > ReadNoticeLimit)
        platform::Ui().MessageBox(platform::TMsgDlgType::mtInformation,
                                  "Das soll stimmen ? (Bytezahl=" + std::to_string(n),
                                  platform::TMsgDlgButtons::OK);
    actual = static_cast<std::uint16_t>(file_.BlockRead(dest, n));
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
