// The record reader: the volume loop, the record loop and one handler per
// tag. Each handler checks what it is about to read before it reads, and
// each way out sets the result at one visible place (Fail, FailAtOnce).
#include "record_reader.h"

#include "codecs/blowunit.h"
#include "common/le.h"
#include "record_source.h"
#include "restore/results.h"

namespace telbrix {

TRecordReader::TRecordReader(TRecordConsumer& consumer, bool encryption, bool decrypting,
                             TBlockBuffers buffers)
    : consumer_(consumer), encryption_(encryption), decrypting_(decrypting), buffers_(buffers) {}

TRecordReader::~TRecordReader() {
    // The second thread reads the volume: it ends before the volume goes.
    source_.reset();
}

TWalkResult TRecordReader::Walk() {
    TFrameSettings settings;
    settings.encryption = encryption_;
    settings.decrypting = decrypting_;
    settings.decodes = buffers_.ReadBuffer != nullptr;
    for (std::uint32_t number = 1; !consumer_.Cancelled() && !endOfSet_ && result_.Result == 0;
         ++number) {
        if (number > 1 && !consumer_.HasVolume(number)) {
            result_.Result = rrShortRead;
            result_.Detail = "the archive ends before its end-of-set record";
            break;
        }
        volume_ = consumer_.OpenVolume(number);
        if (!volume_) break;
        result_.Volume = number;
        // Each volume starts with the records read here; the second thread
        // starts at the first block that takes work to decode (a stored
        // block without a key is only checked, which costs less than
        // handing it between threads).
        source_ = std::make_unique<TInlineSource>(*volume_, settings, buffers_);
        bool ahead = !(buffers_.DecodeAhead && settings.decodes);
        for (;;) {
            Framed& record = source_->Next();
            if (record.End) break;
            record.Reached(Framed::Positioned);
            recordOffset_ = record.Offset;
            // A fragment shorter than a tag ends the volume.
            const Flow flow = record.Reached(Framed::TagRead)
                                  ? Record(record)
                                  : Fail(rrShortRead, "the volume ends inside a record tag");
            const bool costly = record.Tag == archive::TagBlock &&
                                record.Done >= Framed::PayloadRead &&
                                (record.Header.compressed != 0 || buffers_.Cipher != nullptr);
            source_->Release();
            if (flow == Flow::Next && costly && !ahead) {
                // The rest of the volume is read from where this record ended.
                ahead = true;
                // Without a second thread to be had, reading goes on here.
                if (auto aheadSource = StartDecodeAhead(*volume_, settings, buffers_.Cipher))
                    source_ = std::move(aheadSource);
            }
            if (flow == Flow::Immediate) {
                source_.reset();
                result_.Immediate = true;
                return std::move(result_);
            }
            if (flow == Flow::LeaveVolume) break;
        }
        source_.reset();
        volume_->Close();
        volume_.reset();
        consumer_.VolumeDone(number);
    }
    return std::move(result_);
}

TRecordReader::Flow TRecordReader::Record(Framed& record) {
    switch (record.Tag) {
    case archive::TagHeader:
        return Header(record);
    case archive::TagShortFile:
    case archive::TagLongFile:
        return File(record);
    case archive::TagBlock:
        return Block(record);
    case archive::TagEndOfFile:
        return EndOfFile();
    case archive::TagEndOfSet:
        return EndOfSet();
    case archive::TagFiller:
        return Filler(record);
    default:
        return Fail(rrInvalidSequence, "invalid record tag " + std::to_string(record.Tag));
    }
}

TRecordReader::Flow TRecordReader::Header(const Framed& record) {
    if (!record.Reached(Framed::BodyRead)) return Fail(rrShortRead, "archive header cut short");
    headerSeen_ = true;
    consumer_.Header(static_cast<std::int32_t>(ReadLE32(record.Body + archive::HeaderTotalOffset)));
    return Flow::Next;
}

TRecordReader::Flow TRecordReader::File(const Framed& record) {
    if (!headerSeen_) return Fail(rrInvalidSequence, "file record before the archive header");
    const bool isLong = record.Tag == archive::TagLongFile;
    if (!record.Reached(Framed::BodyRead)) return FailAtOnce(5, "file record cut short");
    const std::uint8_t* body = record.Body;
    const std::size_t length = body[archive::PathLengthOffset];
    if (length > archive::MaxPathLength) {
        return Fail(rrInvalidSequence,
                    "file record with a path length of " + std::to_string(length));
    }
    TFileRecord file;
    file.Path.assign(reinterpret_cast<const char*>(body + archive::PathOffset), length);
    file.Long = isLong;
    if (isLong) {
        file.Attributes = body[archive::AttributeOffset];
        file.DosDateTime = static_cast<std::int32_t>(ReadLE32(body + archive::DosTimeOffset));
    }
    // The previous file, ended or not, is no longer current.
    fileKept_ = false;
    fileSkipped_ = false;
    currentPath_ = file.Path;
    switch (consumer_.File(file)) {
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

TRecordReader::Flow TRecordReader::Block(Framed& record) {
    if (!fileKept_ && !fileSkipped_) return Fail(rrInvalidSequence, "data block outside a file");
    if (!record.Reached(Framed::BodyRead)) return Fail(rrShortRead, "block header cut short");
    const archive::BlockHeader& header = record.Header;
    if (record.Payload < 0) {
        // A length the buffers cannot hold: nothing of the block is read.
        return Fail(rrInvalidSequence, "block lengths outside the reader's limits (stored " +
                                           std::to_string(header.storedLength) + ", data " +
                                           std::to_string(header.dataLength) + ")");
    }
    const auto dataLength = static_cast<std::uint16_t>(header.dataLength);
    if (!record.Reached(Framed::PayloadRead)) return FailAtOnce(5, "block payload cut short");
    if (buffers_.ReadBuffer == nullptr) {
        consumer_.Block(nullptr, dataLength, fileKept_);
        return Flow::Next;
    }
    source_->Decode(record);
    if (!record.Checked) {
        return Fail(rrCheckMismatch, "check value mismatch in a block of " + currentPath_);
    }
    consumer_.Block(record.BlockData(), dataLength, fileKept_);
    return Flow::Next;
}

TRecordReader::Flow TRecordReader::EndOfFile() {
    if (!fileKept_ && !fileSkipped_)
        return Fail(rrInvalidSequence, "end-of-file record outside a file");
    const bool kept = fileKept_;
    // A skipped file stays current until the next file record.
    fileKept_ = false;
    consumer_.EndOfFile(kept);
    return Flow::Next;
}

TRecordReader::Flow TRecordReader::EndOfSet() {
    if (!headerSeen_) return Fail(rrInvalidSequence, "end-of-set record before the archive header");
    endOfSet_ = true;
    consumer_.EndOfSet();
    return Flow::Next;
}

TRecordReader::Flow TRecordReader::Filler(const Framed& record) {
    if (!record.Reached(Framed::BodyRead)) return Fail(rrShortRead, "filler record cut short");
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
    // The key's tables, once for every block (see DecodeBlock).
    cipher->PrepareCipher(false);
    return cipher;
}

} // namespace telbrix
