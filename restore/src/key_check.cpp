#include "restore/key_check.h"

#include "block.h"
#include "codecs/blowunit.h"
#include "codecs/lzss32.h"
#include "common/helpers.h"
#include "common/le.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "record_reader.h"
#include "restore/results.h"
#include "volume_file.h"

#include <exception>
#include <memory>
#include <optional>

namespace telbrix {

using namespace platform;

namespace {

// The walk over the records up to the first block with data: framing as the
// restore reads it, nothing decoded but that block.
class FirstBlockCheck {
  public:
    explicit FirstBlockCheck(const TArchiveSource& source)
        : source_(source), readBuffer_(new std::uint8_t[BlockBufferSize]()),
          workBuffer_(new std::uint8_t[BlockBufferSize]()) {
        if (source.Encryption && !source.EncryptionKey.empty())
            cipher_ = MakeBlockCipher(source.EncryptionKey, readBuffer_.get(), workBuffer_.get());
    }

    TKeyCheck Run() {
        for (std::uint32_t number = 1;; ++number) {
            if (source_.Embedded) {
                // The embedded archive is the whole set.
                if (number != 1) return TKeyCheck::Undecided;
                volume_.emplace(*source_.Embedded);
            } else {
                const std::string name = SourceVolumeName(source_, number);
                if (!FileExists(name)) return TKeyCheck::Undecided;
                volume_.emplace(name);
            }
            bool endOfSet = false;
            while (!volume_->Eof()) {
                std::uint8_t tag[archive::TagSize];
                if (!ReadExact(tag, sizeof tag)) return TKeyCheck::Undecided;
                const auto value = static_cast<std::int16_t>(ReadLE16(tag));
                if (value == archive::TagBlock) {
                    const std::optional<TKeyCheck> decided = Block();
                    if (decided) return *decided;
                    continue;
                }
                const std::int32_t body = archive::BodySize(value);
                if (body < 0) return TKeyCheck::Undecided;
                if (value == archive::TagEndOfSet) endOfSet = true;
                if (!volume_->Skip(body)) return TKeyCheck::Undecided;
            }
            volume_->Close();
            if (endOfSet) return TKeyCheck::Passed; // no block holds data
        }
    }

  private:
    // Decides on a block with data; steps over an empty one.
    std::optional<TKeyCheck> Block() {
        std::uint8_t bytes[archive::BlockHeaderSize];
        if (!ReadExact(bytes, sizeof bytes)) return TKeyCheck::Undecided;
        const archive::BlockHeader header = archive::ParseBlockHeader(bytes);
        const std::int32_t payload =
            archive::CheckedPayloadSize(header, source_.Encryption, cipher_ != nullptr);
        if (payload < 0) return TKeyCheck::Undecided;
        if (!ReadExact(readBuffer_.get(), static_cast<std::size_t>(payload)))
            return TKeyCheck::Undecided;
        // An empty block passes with any key: it decides nothing.
        if (header.storedLength == 0 || header.dataLength == 0) return std::nullopt;
        return archive::DecodeBlock(header, payload, cipher_.get(), readBuffer_.get(),
                                    workBuffer_.get(), workArea_)
                   ? TKeyCheck::Passed
                   : TKeyCheck::Mismatch;
    }

    bool ReadExact(void* dest, std::size_t count) {
        return count == 0 || volume_->Read(dest, count) == count;
    }

    const TArchiveSource& source_;
    std::unique_ptr<std::uint8_t[]> readBuffer_;
    std::unique_ptr<std::uint8_t[]> workBuffer_;
    ExpandWorkArea workArea_;
    std::unique_ptr<TBlowFish> cipher_;
    std::optional<TVolumeFile> volume_;
};

// Overwrites a key that is no longer needed.
void Wipe(std::string& text) {
    for (char& c : text)
        c = '\0';
    text.clear();
}

} // namespace

TKeyCheck CheckFirstBlock(const TArchiveSource& source) {
    try {
        return FirstBlockCheck(source).Run();
    } catch (const std::exception&) {
        // A volume that cannot be read is the run's to report.
        return TKeyCheck::Undecided;
    }
}

bool EnsureKey(TArchiveSource& source, UiServices& ui) {
    const TKeyCheck first = CheckFirstBlock(source);
    if (first != TKeyCheck::Mismatch) return true;
    // A key that was given and does not fit is not asked for again.
    if (source.Encryption && !source.EncryptionKey.empty()) return false;
    for (int attempt = 0; attempt < KeyTries; ++attempt) {
        std::string key;
        if (!ui.SecretQuery(KeyPromptCaption, attempt == 0 ? KeyPromptText : WrongKeyPromptText,
                            key) ||
            key.empty()) {
            return false;
        }
        TArchiveSource trial = source;
        trial.Encryption = true;
        trial.EncryptionKey = key;
        const TKeyCheck check = CheckFirstBlock(trial);
        Wipe(trial.EncryptionKey);
        if (check == TKeyCheck::Passed) {
            source.Encryption = true;
            source.EncryptionKey = key;
            Wipe(key);
            return true;
        }
        Wipe(key);
    }
    return false;
}

} // namespace telbrix
