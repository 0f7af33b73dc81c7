// TCrypto: the cipher component base. It owns the input selection, the
// working buffers, the chaining modes ECB, CBC and CFB, the initialisation
// vector and the key text; a subclass provides the block cipher.
#pragma once

#include "platform/component.h"

#include <cstdint>
#include <memory>
#include <string>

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

    // Properties. SetKey overwrites the previous key text before it takes
    // the new one; the caller's string is copied, never altered.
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
    // InputLength bytes from InputBuffer into DataBuffer and DecryptBuffer
    // (afterwards InputLength is the number of bytes written to OutputBuffer);
    // string input does nothing further. Byte-array input with InputLength
    // over 4096, or with no InputBuffer or OutputBuffer, is rejected: nothing
    // is processed or written and InputLength is set to 0.
    void DecryptData(bool keepState);
    // KeepState true: nothing (the key tables and the feedback register stay
    // as the previous call left them). False: SetupKey, and in CBC and CFB
    // LoadIV.
    void PrepareCipher(bool keepState);
    // Decrypts InputFilePath into OutputFilePath (created anew) in chunks of
    // 4096 bytes read into DataBuffer and processed in place; CBC and CFB
    // chaining runs on across chunks. A final empty chunk (a file size that
    // is a multiple of 4096) writes nothing. File failures, a short write
    // included, raise platform::EInOutError; both files are closed on every
    // path. InputBuffer and OutputBuffer are left pointing at DataBuffer.
    // With a CipherMode outside the three the output file stays empty.
    void DecryptFile();
    // IVector := BlockSize random characters with codes 33 to 125, drawn
    // from the platform's random source after re-initialising it from the
    // clock.
    void GenerateIV();
    // Generates IVector when it is empty, then loads its first BlockSize
    // characters into the feedback register (allocated on first use). An
    // IVector shorter than BlockSize leaves the register unloaded: CBC and
    // CFB then process nothing until a later LoadIV succeeds.
    void LoadIV();
    // Process InputLength bytes of DataBuffer into OutputBuffer in the current
    // mode. ECB and CBC first pad DataBuffer with zero bytes to a multiple of
    // BlockSize and raise InputLength to that length; CFB does not pad. The
    // input of each block is taken before its output is written, so
    // OutputBuffer may be DataBuffer. A mode outside the three processes
    // nothing and changes nothing. Safe forms: InputLength 0 processes and
    // writes nothing; InputLength over 4096, no OutputBuffer, or CBC/CFB
    // without a loaded register (no LoadIV yet, or an IVector shorter than
    // BlockSize) are rejected: nothing is processed or written and
    // InputLength is set to 0. Nothing outside DataBuffer, Block, the
    // register and InputLength bytes (padded) of OutputBuffer is touched.
    virtual void EncryptBuffer();
    virtual void DecryptBuffer();

    // Raw access for the subclass and for tests.
    std::uint8_t* DataBuffer() { return dataBuffer_; }
    std::uint8_t* Block() { return block_; }
    std::uint8_t BlockSize() const { return blockSize_; }
    const std::uint8_t* FeedbackRegister() const { return feedback_.get(); }
    const std::string& KeyText() const { return key_; }

  protected:
    // Encipher / decipher the first BlockSize bytes of Block in place.
    virtual void EncryptBlock() = 0;
    virtual void DecryptBlock() = 0;
    // Builds the key tables from Key.
    virtual void SetupKey() = 0;
    // ECB over count whole blocks from in to out (which may be the same
    // memory). The default runs EncryptBlock / DecryptBlock through Block; a
    // subclass may work on the bytes directly for speed.
    virtual void EncryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
    virtual void DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count);
    std::string& MutableKey() { return key_; }
    // Overwrites every character of Key with a zero character; the length
    // stays. The destructor runs it.
    void WipeKey();
    // Overwrites count bytes with zeros in a way the compiler cannot drop.
    static void WipeBytes(void* data, std::size_t count);
    std::uint8_t blockSize_ = 0;

  private:
    bool AcceptBufferCall();
    void PadInput();
    // Shifts n bytes into the feedback register (whole block: replaces it).
    void FeedRegister(const std::uint8_t* bytes, std::size_t n);

    std::string key_;
    std::unique_ptr<std::uint8_t[]> feedback_;
    bool registerLoaded_ = false;
    std::uint8_t dataBuffer_[DataBufferSize] = {};
    std::uint8_t block_[BlockCapacity] = {};
};

} // namespace telbrix
