// The record reader: the volume loop, the record loop and one handler per
// tag. Each handler checks what it is about to read before it reads, and
// each way out sets the result at one visible place (Fail, FailAtOnce).
#include "record_reader.h"

#include "block.h"
#include "codecs/blowunit.h"
#include "common/le.h"

namespace telbrix {

TRecordReader::TRecordReader(TRecordConsumer& consumer, bool encryption, bool decrypting,
                             TBlockBuffers buffers)
    : consumer_(consumer), encryption_(encryption), decrypting_(decrypting), buffers_(buffers) {}

TWalkResult TRecordReader::Walk() {
    for (std::uint32_t number = 1;
         !consumer_.Cancelled() && !endOfSet_ && result_.Result == 0; ++number) {
        volume_ = consumer_.OpenVolume(number);
        if (!volume_) break;
        result_.Volume = number;
        while (!volume_->AtEnd()) {
            recordOffset_ = volume_->Position();
            std::uint8_t tagBytes[archive::TagSize];
            Flow flow;
            if (!volume_->Read(tagBytes, sizeof tagBytes)) {
                // A fragment shorter than a tag ends the volume.
                flow = Fail(5, "the volume ends inside a record tag");
            } else {
                flow = Record(static_cast<std::int16_t>(ReadLE16(tagBytes)));
            }
            if (flow == Flow::Immediate) {
                result_.Immediate = true;
                return std::move(result_);
            }
            if (flow == Flow::LeaveVolume) break;
        }
        volume_->Close();
        volume_.reset();
        consumer_.VolumeDone(number);
    }
    return std::move(result_);
}

TRecordReader::Flow TRecordReader::Record(std::int16_t tag) {
    switch (tag) {
    case archive::TagHeader:
        return Header();
    case archive::TagShortFile:
    case archive::TagLongFile:
        return File(tag);
    case archive::TagBlock:
        return Block();
    case archive::TagEndOfFile:
        return EndOfFile();
    case archive::TagEndOfSet:
        return EndOfSet();
    case archive::TagFiller:
        return Filler();
    default:
        return Fail(3, "invalid record tag " + std::to_string(tag));
    }
}

TRecordReader::Flow TRecordReader::Header() {
    std::uint8_t body[archive::HeaderSize];
    if (!volume_->Read(body, sizeof body)) return Fail(5, "archive header cut short");
    headerSeen_ = true;
    consumer_.Header(static_cast<std::int32_t>(ReadLE32(body + archive::HeaderTotalOffset)));
    return Flow::Next;
}

TRecordReader::Flow TRecordReader::File(std::int16_t tag) {
    if (!headerSeen_) return Fail(3, "file record before the archive header");
    const bool isLong = tag == archive::TagLongFile;
    std::uint8_t body[archive::LongFileSize];
    if (!volume_->Read(body, isLong ? archive::LongFileSize : archive::ShortFileSize)) {
        return FailAtOnce(5, "file record cut short");
    }
    const std::size_t length = body[archive::PathLengthOffset];
    if (length > archive::MaxPathLength) {
        return Fail(3, "file record with a path length of " + std::to_string(length));
    }
    TFileRecord record;
    record.Path.assign(reinterpret_cast<const char*>(body + archive::PathOffset), length);
    record.Long = isLong;
    if (isLong) {
        record.Attributes = body[archive::AttributeOffset];
        record.DosDateTime = static_cast<std::int32_t>(ReadLE32(body + archive::DosTimeOffset));
    }
    // The previous file, ended or not, is no longer current.
    fileKept_ = false;
    fileSkipped_ = false;
    currentPath_ = record.Path;
    switch (consumer_.File(record)) {
    case TFileAction::Keep:
        fileKept_ = true;
        return Flow::Next;
    case TFileAction::Skip:
        fileSkipped_ = true;
        return Flow::Next;
    case TFileAction::Stop:
        break;
    }
    return Flow::LeaveVolume;
}

TRecordReader::Flow TRecordReader::Block() {
    if (!fileKept_ && !fileSkipped_) return Fail(3, "data block outside a file");
    std::uint8_t headerBytes[archive::BlockHeaderSize];
    if (!volume_->Read(headerBytes, sizeof headerBytes)) return Fail(5, "block header cut short");
    const archive::BlockHeader header = archive::ParseBlockHeader(headerBytes);
    const std::int32_t payload =
        archive::CheckedPayloadSize(header, encryption_, decrypting_);
    if (payload < 0) {
        // A length the buffers cannot hold: nothing of the block is read.
        return Fail(3, "block lengths outside the reader's limits (stored " +
                           std::to_string(header.storedLength) + ", data " +
                           std::to_string(header.dataLength) + ")");
    }
    const auto size = static_cast<std::size_t>(payload);
    const auto dataLength = static_cast<std::uint16_t>(header.dataLength);
    if (buffers_.ReadBuffer == nullptr) {
        if (!volume_->Skip(size)) return FailAtOnce(5, "block payload cut short");
        consumer_.Block(nullptr, dataLength, fileKept_);
        return Flow::Next;
    }
    if (size > 0 && !volume_->Read(buffers_.ReadBuffer, size)) {
        return FailAtOnce(5, "block payload cut short");
    }
    if (!archive::DecodeBlock(header, payload, buffers_.Cipher, buffers_.ReadBuffer,
                              buffers_.WorkBuffer)) {
        return Fail(6, "check value mismatch in a block of " + currentPath_);
    }
    consumer_.Block(buffers_.ReadBuffer, dataLength, fileKept_);
    return Flow::Next;
}

TRecordReader::Flow TRecordReader::EndOfFile() {
    if (!fileKept_ && !fileSkipped_) return Fail(3, "end-of-file record outside a file");
    const bool kept = fileKept_;
    // A skipped file stays current until the next file record.
    fileKept_ = false;
    consumer_.EndOfFile(kept);
    return Flow::Next;
}

TRecordReader::Flow TRecordReader::EndOfSet() {
    if (!headerSeen_) return Fail(3, "end-of-set record before the archive header");
    endOfSet_ = true;
    consumer_.EndOfSet();
    return Flow::Next;
}

TRecordReader::Flow TRecordReader::Filler() {
    std::uint8_t body[archive::FillerSize];
    if (!volume_->Read(body, sizeof body)) return Fail(5, "filler record cut short");
    return Flow::Next;
}

TRecordReader::Flow TRecordReader::Fail(std::int32_t result, const std::string& detail) {
    result_.Result = result;
    result_.Detail = detail + " (record at offset " + std::to_string(recordOffset_) + ")";
    return Flow::LeaveVolume;
}

TRecordReader::Flow TRecordReader::FailAtOnce(std::int32_t result, const std::string& detail) {
    Fail(result, detail);
    return Flow::Immediate;
}

std::unique_ptr<TBlowFish> MakeBlockCipher(const std::string& key, std::uint8_t* readBuffer,
                                           std::uint8_t* workBuffer) {
    auto cipher = std::make_unique<TBlowFish>(nullptr);
    cipher->InputType = SourceByteArray;
    cipher->InputBuffer = readBuffer;
    cipher->OutputBuffer = workBuffer;
    cipher->SetKey(key);
    cipher->CipherMode = ECBMode;
    return cipher;
}

} // namespace telbrix
