// TCrypto: input selection, padding and the ECB, CBC and CFB chaining over the
// block operations of a subclass.
#include "codecs/cryptcon.h"

#include "platform/files.h"
#include "platform/system.h"

#include <algorithm>
#include <cstring>

namespace telbrix {

namespace {

// Feeds data through a cipher whose block operations a subclass supplies. DecryptData prepares the
// key and chaining register, then brings a byte array or file chunks into dataBuffer_, from which
// DecryptBuffer writes to OutputBuffer. The chaining modes pass each block through block_ and
// carry the previous ciphertext in feedback_. InputLength is both input and result: padding raises
// it, and a refused call sets it to 0.
constexpr std::size_t kFileChunk = 4096;

} // namespace

// The stores go through a volatile pointer, so that they stay even when the
// memory is released right afterwards.
void TCrypto::WipeBytes(void* data, std::size_t count) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < count; ++i) {
        p[i] = 0;
    }
}

TCrypto::TCrypto(platform::TComponent* owner) : platform::TComponent(owner) {}

TCrypto::~TCrypto() {
    feedback_.reset();
    WipeKey();
}

// Only stores the text. The cipher keeps working with its present tables until
// PrepareCipher(false) calls SetupKey.
void TCrypto::SetKey(const std::string& key) {
    // The previous key text must not linger in a buffer the string gives up.
    WipeBytes(key_.data(), key_.size());
    key_ = key;
}

// Overwrites the characters but keeps the string's length; a caller that wants an empty key must
// clear it as well.
void TCrypto::WipeKey() {
    WipeBytes(key_.data(), key_.size());
}

// With keepState the tables and chaining register stay as the previous call left them, so one CBC
// or CFB stream can be decrypted in several calls. Otherwise each call starts afresh from key and
// IVector.
void TCrypto::DecryptData(bool keepState) {
    PrepareCipher(keepState);
    switch (InputType) {
    case SourceFile:
        DecryptFile();
        break;
    case SourceByteArray:
        // The length must be checked before the copy into dataBuffer_, because AcceptBufferCall
        // looks at it only afterwards.
        if (InputBuffer == nullptr || OutputBuffer == nullptr || InputLength > MaxInputLength) {
            InputLength = 0;
            return;
        }
        if (InputBuffer != dataBuffer_) {
            std::memmove(dataBuffer_, InputBuffer, InputLength);
        }
        DecryptBuffer();
        break;
    default:
        // String input: no operation is defined for it.
        break;
    }
}

void TCrypto::PrepareCipher(bool keepState) {
    if (keepState) {
        return;
    }
    SetupKey();
    if (CipherMode == CBCMode || CipherMode == CFBMode) {
        LoadIV();
    }
}

void TCrypto::DecryptFile() {
    platform::TByteFile input(InputFilePath);
    input.Reset();
    platform::TByteFile output(OutputFilePath);
    output.Rewrite();
    // Every chunk is decrypted in place.
    InputBuffer = dataBuffer_;
    // Both pointers still refer to dataBuffer_ when the method returns, so a later byte array call
    // has to set them again.
    OutputBuffer = dataBuffer_;
    // Without a chaining mode nothing is decrypted, so nothing is written:
    // a copy of the input would pass for its decryption.
    const bool knownMode = CipherMode == ECBMode || CipherMode == CBCMode || CipherMode == CFBMode;
    while (knownMode) {
        // 4096 is a multiple of 8, so with 8-byte blocks only the last chunk can need padding. The
        // chaining register carries over from chunk to chunk.
        const std::size_t got = input.BlockRead(dataBuffer_, kFileChunk);
        InputLength = static_cast<std::uint16_t>(got);
        // A short read marks the end. A file of exactly 4096 bytes takes a second pass that reads
        // 0 bytes, decrypts nothing and stops.
        const bool last = got < kFileChunk;
        DecryptBuffer();
        // A short write raises the disk-full error of the file layer, which
        // ends the processing as well.
        if (InputLength > 0) {
            // InputLength may exceed what was read: in ECB and CBC a final chunk of 10 bytes with
            // 8-byte blocks is written as 16.
            output.BlockWrite(dataBuffer_, InputLength);
        }
        if (last) {
            break;
        }
    }
    output.Close();
    input.Close();
}

// The result stays in IVector, so later LoadIV calls reuse it instead of drawing a new one.
void TCrypto::GenerateIV() {
    platform::Randomize();
    IVector.clear();
    for (std::size_t i = 0; i < blockSize_; ++i) {
        IVector.push_back(static_cast<char>(33 + platform::Random(93)));
    }
}

void TCrypto::LoadIV() {
    if (IVector.empty()) {
        GenerateIV();
    }
    if (!feedback_) {
        feedback_ = std::make_unique<std::uint8_t[]>(BlockCapacity);
    }
    // With 8-byte blocks, a 5-character IVector leaves the register unloaded and AcceptBufferCall
    // then refuses CBC and CFB; of 12 characters the first 8 are used.
    registerLoaded_ = blockSize_ > 0 && IVector.size() >= blockSize_;
    if (registerLoaded_) {
        std::memcpy(feedback_.get(), IVector.data(), blockSize_);
    }
}

bool TCrypto::AcceptBufferCall() {
    const std::size_t bs = blockSize_;
    // The block size is tested here first, since the rounding below divides by it and block_ and
    // the register hold at most BlockCapacity bytes.
    bool ok =
        OutputBuffer != nullptr && InputLength <= MaxInputLength && bs > 0 && bs <= BlockCapacity;
    if (ok && CipherMode != CFBMode) {
        // The padded length must fit in DataBuffer.
        const std::size_t padded = (InputLength + bs - 1) / bs * bs;
        ok = padded <= DataBufferSize;
    }
    if (ok && CipherMode != ECBMode) {
        ok = registerLoaded_;
    }
    if (!ok) {
        InputLength = 0;
    }
    return ok;
}

// Adds zero bytes up to the next block boundary, 13 becoming 16; a whole number of blocks, or an
// empty input, stays as it is. The added bytes are not recorded anywhere, so they count as data
// from here on.
void TCrypto::PadInput() {
    while (InputLength % blockSize_ != 0) {
        dataBuffer_[InputLength] = 0;
        ++InputLength;
    }
}

// Expects the plaintext in dataBuffer_ already and a loaded register for CBC and CFB. On success
// InputLength is the number of bytes written to OutputBuffer.
void TCrypto::EncryptBuffer() {
    // An unknown mode leaves InputLength and the output untouched, unlike a refusal by
    // AcceptBufferCall.
    if (CipherMode != ECBMode && CipherMode != CBCMode && CipherMode != CFBMode) {
        return;
    }
    if (!AcceptBufferCall()) {
        return;
    }
    const std::size_t bs = blockSize_;
    std::uint8_t* reg = feedback_.get();
    switch (CipherMode) {
    case ECBMode:
        PadInput();
        EncryptBlocks(dataBuffer_, OutputBuffer, InputLength / bs);
        break;
    case CBCMode:
        PadInput();
        for (std::size_t pos = 0; pos < InputLength; pos += bs) {
            for (std::size_t i = 0; i < bs; ++i) {
                block_[i] = dataBuffer_[pos + i] ^ reg[i];
            }
            EncryptBlock();
            std::memcpy(reg, block_, bs);
            std::memcpy(OutputBuffer + pos, block_, bs);
        }
        break;
    default: // CFBMode
        for (std::size_t pos = 0; pos < InputLength;) {
            // The last piece may be short: 13 bytes with 8-byte blocks go as 8 and 5, so the
            // output is as long as the input.
            const std::size_t n = std::min<std::size_t>(bs, InputLength - pos);
            std::memcpy(block_, reg, bs);
            EncryptBlock();
            for (std::size_t i = 0; i < n; ++i) {
                block_[i] ^= dataBuffer_[pos + i];
            }
            std::memcpy(OutputBuffer + pos, block_, n);
            // By now block_ holds ciphertext, which is what the register must receive; decryption
            // feeds it the same bytes.
            FeedRegister(block_, n);
            pos += n;
        }
        break;
    }
}

void TCrypto::DecryptBuffer() {
    if (CipherMode != ECBMode && CipherMode != CBCMode && CipherMode != CFBMode) {
        return;
    }
    if (!AcceptBufferCall()) {
        return;
    }
    const std::size_t bs = blockSize_;
    std::uint8_t* reg = feedback_.get();
    switch (CipherMode) {
    case ECBMode:
        PadInput();
        DecryptBlocks(dataBuffer_, OutputBuffer, InputLength / bs);
        break;
    case CBCMode:
        PadInput();
        for (std::size_t pos = 0; pos < InputLength; pos += bs) {
            std::memcpy(block_, dataBuffer_ + pos, bs);
            DecryptBlock();
            for (std::size_t i = 0; i < bs; ++i) {
                block_[i] ^= reg[i];
            }
            // The ciphertext goes into the register before the output is
            // written, so that OutputBuffer may be DataBuffer.
            std::memcpy(reg, dataBuffer_ + pos, bs);
            std::memcpy(OutputBuffer + pos, block_, bs);
        }
        break;
    default: { // CFBMode
        std::uint8_t piece[BlockCapacity];
        for (std::size_t pos = 0; pos < InputLength;) {
            const std::size_t n = std::min<std::size_t>(bs, InputLength - pos);
            std::memcpy(block_, reg, bs);
            // CFB enciphers the register in both directions, since the same key stream XORed in
            // again restores the data.
            EncryptBlock();
            // The ciphertext is copied aside because OutputBuffer may be dataBuffer_.
            std::memcpy(piece, dataBuffer_ + pos, n);
            FeedRegister(piece, n);
            for (std::size_t i = 0; i < n; ++i) {
                OutputBuffer[pos + i] = piece[i] ^ block_[i];
            }
            pos += n;
        }
        break;
    }
    }
}

// Shifts the register left by n bytes and appends the new ones; n must not exceed the block size.
// With 8-byte blocks and n = 5, old bytes 5-7 move to 0-2 and the new ones fill 3-7. A full block
// replaces everything.
void TCrypto::FeedRegister(const std::uint8_t* bytes, std::size_t n) {
    const std::size_t bs = blockSize_;
    std::uint8_t* reg = feedback_.get();
    if (n < bs) {
        std::memmove(reg, reg + n, bs - n);
    }
    std::memcpy(reg + bs - n, bytes, n);
}

// The general form for ECB, one block at a time through block_, which also lets in and out be the
// same buffer. The caller passes whole blocks only, as PadInput ensures.
void TCrypto::EncryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    const std::size_t bs = blockSize_;
    for (std::size_t b = 0; b < count; ++b) {
        std::memcpy(block_, in + b * bs, bs);
        EncryptBlock();
        std::memcpy(out + b * bs, block_, bs);
    }
}

void TCrypto::DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    const std::size_t bs = blockSize_;
    for (std::size_t b = 0; b < count; ++b) {
        std::memcpy(block_, in + b * bs, bs);
        DecryptBlock();
        std::memcpy(out + b * bs, block_, bs);
    }
}

} // namespace telbrix
