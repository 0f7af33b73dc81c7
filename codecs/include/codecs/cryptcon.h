// TCrypto: the cipher component base. It owns the input selection, the
// working buffers, the chaining modes ECB, CBC and CFB, the initialisation
// vector and the key text; a subclass provides the block cipher.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/component.h"

namespace telbrix {

enum TSourceType : std::uint8_t { SourceFile, SourceByteArray, SourceString };
enum TCipherMode : std::uint8_t { ECBMode, CBCMode, CFBMode };

class TCrypto : public platform::TComponent {
public:
    static constexpr std::size_t DataBufferSize = 4097;
    static constexpr std::size_t MaxInputLength = 4096;
    static constexpr std::size_t BlockCapacity = 65;

    explicit TCrypto(platform::TComponent* owner);
    // Releases the feedback register and overwrites the component's own copy
    // of Key with zero characters.
    ~TCrypto() override;

    // Properties.
    void SetKey(const std::string& key);
    TSourceType InputType = SourceFile;
    TCipherMode CipherMode = ECBMode;
    std::string InputFilePath;
    std::string OutputFilePath;
    std::string InputString;
    std::uint16_t InputLength = 0;
    std::string IVector;
    // Public fields of byte-array input.
    const std::uint8_t* InputBuffer = nullptr;
    std::uint8_t* OutputBuffer = nullptr;

    // PrepareCipher(KeepState), then by InputType: DecryptFile, or copy
    // InputLength bytes from InputBuffer into DataBuffer and DecryptBuffer.
    // Byte-array input with InputLength over 4096, or with no buffers, is
    // rejected: nothing is processed and InputLength is set to 0.
    void DecryptData(bool keepState);
    void PrepareCipher(bool keepState);
    // Decrypts InputFilePath into OutputFilePath in 4096-byte chunks; file
    // failures raise platform::EInOutError.
    void DecryptFile();
    void GenerateIV();
    void LoadIV();
    // Process InputLength bytes of DataBuffer into OutputBuffer in the current
    // mode (ECB/CBC pad with zero bytes to the block size). Safe forms:
    // InputLength 0 in ECB/CBC, over 4096, no OutputBuffer, or CBC/CFB with an
    // IVector shorter than BlockSize (or no register) process nothing.
    virtual void EncryptBuffer();
    virtual void DecryptBuffer();

    // Raw access for the subclass and for tests.
    std::uint8_t* DataBuffer() { return dataBuffer_; }
    std::uint8_t* Block() { return block_; }
    std::uint8_t BlockSize() const { return blockSize_; }
    const std::uint8_t* FeedbackRegister() const { return feedback_.get(); }
    const std::string& KeyText() const { return key_; }

protected:
    virtual void EncryptBlock() = 0;
    virtual void DecryptBlock() = 0;
    virtual void SetupKey() = 0;
    std::string& MutableKey() { return key_; }
    std::uint8_t blockSize_ = 0;

private:
    std::string key_;
    std::unique_ptr<std::uint8_t[]> feedback_;
    std::uint8_t dataBuffer_[DataBufferSize] = {};
    std::uint8_t block_[BlockCapacity] = {};
};

} // namespace telbrix
