// Framing a record and the source that reads records as they are needed.
#include "record_source.h"

#include "codecs/blowunit.h"
#include "codecs/lzss32.h"
#include "common/blockcrc.h"
#include "common/le.h"

namespace telbrix {

// Reads the next record of volume into record. Returns whether a record can
// follow it: false at the volume's end, after a read that did not complete,
// an unknown tag or block lengths outside the limits (each of which makes
// the handler leave the volume).
bool FrameRecord(TRecordVolume& volume, TFramedRecord& record, const TFrameSettings& settings) {
    using F = TFramedRecord;
    record.End = false;
    record.Done = F::Nothing;
    record.Error = nullptr;
    record.Payload = -1;
    record.ToDecode = false;
    record.Checked = false;
    record.InPlace = nullptr;
    try {
        if (volume.AtEnd()) {
            record.End = true;
            return false;
        }
        record.Offset = volume.Position();
        record.Done = F::Positioned;
        std::uint8_t tagBytes[archive::TagSize];
        if (!volume.Read(tagBytes, sizeof tagBytes)) return false;
        record.Tag = static_cast<std::int16_t>(ReadLE16(tagBytes));
        record.Done = F::TagRead;
        std::size_t bodySize = 0;
        switch (record.Tag) {
        case archive::TagHeader:
            bodySize = archive::HeaderSize;
            break;
        case archive::TagShortFile:
            bodySize = archive::ShortFileSize;
            break;
        case archive::TagLongFile:
            bodySize = archive::LongFileSize;
            break;
        case archive::TagBlock:
            bodySize = archive::BlockHeaderSize;
            break;
        case archive::TagFiller:
            bodySize = archive::FillerSize;
            break;
        case archive::TagEndOfFile:
        case archive::TagEndOfSet:
            return true;
        default:
            return false;
        }
        if (!volume.Read(record.Body, bodySize)) return false;
        record.Done = F::BodyRead;
        if (record.Tag != archive::TagBlock) return true;
        record.Header = archive::ParseBlockHeader(record.Body);
        record.Payload =
            archive::CheckedPayloadSize(record.Header, settings.encryption, settings.decrypting);
        if (record.Payload < 0) return false; // nothing of the payload is read
        const auto size = static_cast<std::size_t>(record.Payload);
        if (!settings.decodes) {
            if (!volume.Skip(size)) return false;
        } else if (size > 0 && settings.inPlace && !settings.decrypting &&
                   record.Header.compressed == 0 && record.Header.dataLength <= record.Payload &&
                   (record.InPlace = volume.ReadInPlace(size)) != nullptr) {
            // The data are checked where they lie: no copy.
        } else if (size > 0 && !volume.Read(record.Data, size)) {
            return false;
        }
        record.Done = F::PayloadRead;
        record.ToDecode = settings.decodes;
        return true;
    } catch (...) {
        record.Error = std::current_exception();
        return false;
    }
}

// Decrypts, expands and checks a block read by FrameRecord, with the cipher,
// work buffer and work area of the calling thread. Touches nothing else.
void DecodeFramed(TFramedRecord& record, TBlowFish* cipher, std::uint8_t* workBuffer,
                  ExpandWorkArea& workArea) {
    if (record.InPlace != nullptr) {
        // Stored and not deciphered: only the check value is computed.
        const auto length = static_cast<std::uint16_t>(record.Header.dataLength);
        record.Checked = BlockCrc(record.InPlace, length) == record.Header.crc;
        record.ToDecode = false;
        return;
    }
    record.Checked = archive::DecodeBlock(record.Header, record.Payload, cipher, record.Data,
                                          workBuffer, workArea);
    record.ToDecode = false;
}

TInlineSource::TInlineSource(TRecordVolume& volume, const TFrameSettings& settings,
                             const TBlockBuffers& buffers)
    : volume_(volume), settings_(settings), buffers_(buffers) {
    // Each record is handled before the next is read.
    settings_.inPlace = true;
    record_.Data = buffers.ReadBuffer;
}

TFramedRecord& TInlineSource::Next() {
    FrameRecord(volume_, record_, settings_);
    return record_;
}

void TInlineSource::Decode(TFramedRecord& record) {
    if (record.ToDecode)
        DecodeFramed(record, buffers_.Cipher, buffers_.WorkBuffer, *buffers_.WorkArea);
}

} // namespace telbrix
