// Data block records: header fields, limits and decoding.
#include "block.h"

#include "codecs/blowunit.h"
#include "codecs/lzss32.h"
#include "common/blockcrc.h"
#include "common/le.h"

#include <cstring>

namespace telbrix::archive {

BlockHeader ParseBlockHeader(const std::uint8_t* bytes) {
    BlockHeader header;
    header.compressed = bytes[BlockFlagOffset];
    header.crc = ReadLE32(bytes + BlockCrcOffset);
    header.storedLength = static_cast<std::int16_t>(ReadLE16(bytes + BlockStoredOffset));
    header.dataLength = static_cast<std::int16_t>(ReadLE16(bytes + BlockDataOffset));
    return header;
}

std::int32_t CheckedPayloadSize(const BlockHeader& header, bool encryption, bool decrypting) {
    const std::int32_t stored = header.storedLength;
    const std::int32_t data = header.dataLength;
    const std::int32_t payload = PayloadSize(header.storedLength, encryption);
    const std::int32_t limit = static_cast<std::int32_t>(BlockBufferSize);
    if (stored < 0 || stored > limit || data < 0 || data > limit || payload < 0 ||
        payload > limit || payload < stored) {
        return -1;
    }
    if (decrypting && payload > static_cast<std::int32_t>(MaxEncryptedPayload)) {
        return -1;
    }
    return payload;
}

bool DecodeBlock(const BlockHeader& header, std::int32_t payloadSize, TBlowFish* cipher,
                 std::uint8_t* readBuffer, std::uint8_t* workBuffer, ExpandWorkArea& workArea) {
    const auto stored = static_cast<std::uint16_t>(header.storedLength);
    const auto data = static_cast<std::uint16_t>(header.dataLength);
    const bool compressed = header.compressed != 0;
    if (cipher != nullptr) {
        // ECB over the padded payload (a multiple of 8 bytes). The archive's
        // writer started afresh for each block; ECB keeps no state between
        // blocks and deciphering leaves the key's tables as they are, so the
        // tables set up once (MakeBlockCipher) serve every block. A stored
        // block is deciphered in place in the read buffer (unless its data
        // claims more bytes than are stored: those keep the bytes read, as
        // they would after copying the stored bytes back).
        const bool direct = !compressed && data <= stored;
        const auto blocks = static_cast<std::size_t>(payloadSize) / 8;
        cipher->DecipherEcb(readBuffer, direct ? readBuffer : workBuffer, blocks);
        if (!compressed && !direct) std::memcpy(readBuffer, workBuffer, stored);
    } else if (compressed) {
        std::memcpy(workBuffer, readBuffer, stored);
    }
    // A stored block is already where its bytes belong.
    if (compressed) {
        std::uint16_t produced = 0;
        ExpandBlock(workArea, workBuffer, stored, readBuffer, produced, BlockBufferSize);
    }
    return BlockCrc(readBuffer, data) == header.crc;
}

} // namespace telbrix::archive
