// TCrypto through TBlowFish: padding, the three chaining modes, the
// initialisation vector, chain continuation, in-place work, file input and
// the calls that are rejected.
#include "cipher_test_support.h"
#include "codecs/blowunit.h"
#include "platform/errors.h"
#include "test_support.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace telbrix {
namespace {

using testing::Decrypt;
using testing::Encrypt;
using testing::kOutSize;
using testing::kUntouched;
using testing::RandomBytes;

// Sixteen characters lie within the 8 to 65 that the component keeps, so this key stays in force,
// and the eight characters of the IV fill exactly one block.
const std::string kKey = "Telbrix-Key-2024";
const std::string kIv = "IV:12345";

// Rounds the size up to a multiple of 8 and fills with zero bytes: 13 gives (13 + 7) / 8 * 8 = 16,
// while 16 gives 23 / 8 * 8 = 16 and stays as it is.
std::vector<std::uint8_t> Padded(std::vector<std::uint8_t> bytes) {
    bytes.resize((bytes.size() + 7) / 8 * 8, 0);
    return bytes;
}

std::vector<std::uint8_t> Concat(const std::vector<std::vector<std::uint8_t>>& parts) {
    std::vector<std::uint8_t> all;
    for (const auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// Tests take a new component wherever a chain must start from a known state, because the chaining
// register and InputLength change with the calls.
class CryptoTest : public ::testing::Test {
  protected:
    // A component with the test key in the given mode and IV.
    std::unique_ptr<TBlowFish> Make(TCipherMode mode, const std::string& iv = kIv) {
        auto bf = std::make_unique<TBlowFish>(nullptr);
        // This does not expand the key yet. The tables follow the key once PrepareCipher(false) or
        // DecryptData(false) runs, which ProcessingBeforeAnyKeySetupUsesTheInitialTables depends
        // on.
        bf->SetKey(kKey);
        bf->CipherMode = mode;
        bf->IVector = iv;
        return bf;
    }
};

// Uses 13 bytes, one full block and a piece of 5, so that ECB and CBC have to add 3 bytes while
// CFB writes just the 13.
TEST_F(CryptoTest, EcbAndCbcPadWithZeroBytesAndCfbDoesNot) {
    const std::vector<std::uint8_t> plain = RandomBytes(13, 7);
    struct Case {
        TCipherMode mode;
        std::size_t written;
    };
    for (const Case& c : {Case{ECBMode, 16}, Case{CBCMode, 16}, Case{CFBMode, 13}}) {
        for (bool encrypt : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << " encrypt " << encrypt);
            auto bf = Make(c.mode);
            std::vector<std::uint8_t> out(kOutSize, kUntouched);
            bf->InputLength = 13;
            bf->OutputBuffer = out.data();
            if (encrypt) {
                bf->PrepareCipher(false);
                std::memcpy(bf->DataBuffer(), plain.data(), 13);
                // Stale non-zero bytes behind the data show that the padding is really written and
                // not merely found as zeros in an unused buffer.
                std::memset(bf->DataBuffer() + 13, 0xEE, 3);
                bf->EncryptBuffer();
            } else {
                bf->InputType = SourceByteArray;
                bf->InputBuffer = plain.data();
                std::memset(bf->DataBuffer() + 13, 0xEE, 3);
                bf->DecryptData(false);
            }
            // InputLength goes in as the number of bytes to process and comes back as the number
            // written, which is how a caller learns of the padding.
            EXPECT_EQ(bf->InputLength, c.written);
            EXPECT_NE(out[c.written - 1], kUntouched);
            EXPECT_TRUE(std::all_of(out.begin() + c.written, out.end(),
                                    [](std::uint8_t b) { return b == kUntouched; }));
            if (c.written == 16) {
                EXPECT_EQ(std::vector<std::uint8_t>(bf->DataBuffer() + 13, bf->DataBuffer() + 16),
                          std::vector<std::uint8_t>(3, 0));
                // The same as the call on the padded input.
                auto again = Make(c.mode);
                const auto full = encrypt ? Encrypt(*again, Padded(plain), false)
                                          : Decrypt(*again, Padded(plain), false);
                EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 16), full);
            }
        }
    }
}

TEST_F(CryptoTest, EveryModeRoundTrips) {
    for (TCipherMode mode : {ECBMode, CBCMode, CFBMode}) {
        // Covers less than a block, exactly one, a block with a remainder, several blocks, and
        // 4096, the largest length a single call accepts.
        for (std::size_t size : {1u, 8u, 13u, 100u, 4096u}) {
            SCOPED_TRACE(::testing::Message() << "mode " << int(mode) << " size " << size);
            const std::vector<std::uint8_t> plain = RandomBytes(size, 11 + size);
            auto enc = Make(mode);
            const std::vector<std::uint8_t> cipher = Encrypt(*enc, plain, false);
            // Compares with the padded text in ECB and CBC so that both sides have equal length.
            // Against the bare 13 bytes the 16 bytes of output would differ by size alone and
            // prove nothing.
            EXPECT_NE(cipher, mode == CFBMode ? plain : Padded(plain));
            auto dec = Make(mode);
            // The original length is not restored: one byte in ECB comes back as 8 bytes, the last
            // seven zero. A caller has to keep the true length itself.
            EXPECT_EQ(Decrypt(*dec, cipher, false), mode == CFBMode ? plain : Padded(plain));
        }
    }
}

TEST_F(CryptoTest, EmptyIVectorIsGeneratedFromPrintableCharacters) {
    for (TCipherMode mode : {CBCMode, CFBMode}) {
        SCOPED_TRACE(int(mode));
        const std::vector<std::uint8_t> plain = RandomBytes(24, 3);
        auto enc = Make(mode, "");
        const std::vector<std::uint8_t> cipher = Encrypt(*enc, plain, false);
        // Has to be read after the encryption, because the component stores the generated value in
        // IVector while it prepares the cipher.
        const std::string iv = enc->IVector;
        ASSERT_EQ(iv.size(), 8u);
        for (char ch : iv) {
            EXPECT_GE(ch, 33);
            EXPECT_LE(ch, 125);
        }
        auto loaded = Make(mode, "");
        // No data is processed here, so the register must still equal the generated IV. Any block
        // run through CBC or CFB would replace it.
        loaded->PrepareCipher(false);
        ASSERT_EQ(loaded->IVector.size(), 8u);
        EXPECT_TRUE(
            std::equal(loaded->IVector.begin(), loaded->IVector.end(), loaded->FeedbackRegister()));
        // Whoever decrypts sets the IV that the encryption left readable.
        auto dec = Make(mode, iv);
        EXPECT_EQ(Decrypt(*dec, cipher, false), plain);
    }
}

TEST_F(CryptoTest, OnlyTheFirstBlockSizeCharactersOfIVectorCount) {
    const std::vector<std::uint8_t> plain = RandomBytes(16, 5);
    for (TCipherMode mode : {CBCMode, CFBMode}) {
        auto exact = Make(mode, kIv);
        auto longer = Make(mode, kIv + "and more");
        EXPECT_EQ(Encrypt(*exact, plain, false), Encrypt(*longer, plain, false));
        // The surplus characters are ignored but not cut off, so the caller's IVector reads back
        // unchanged.
        EXPECT_EQ(longer->IVector, kIv + "and more");
    }
}

TEST_F(CryptoTest, ChainContinuesAcrossCallsWithKeepState) {
    const std::vector<std::uint8_t> plain = RandomBytes(16, 9);
    const std::vector<std::uint8_t> head(plain.begin(), plain.begin() + 8);
    struct Case {
        TCipherMode mode;
        std::size_t total;
    };
    for (const Case& c : {Case{CBCMode, 16}, Case{CFBMode, 16}, Case{CFBMode, 13}}) {
        SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << " total " << c.total);
        const std::vector<std::uint8_t> whole(plain.begin(), plain.begin() + c.total);
        // Starts at byte 8, a block boundary, and holds 8 bytes, or 5 when the total is 13, so the
        // continued call also meets a partial final piece.
        const std::vector<std::uint8_t> tail(plain.begin() + 8, plain.begin() + c.total);

        auto one = Make(c.mode);
        auto two = Make(c.mode);
        // The braced list guarantees evaluation from left to right. The head must be encrypted
        // first, as the tail continues from the register that the head leaves in the same
        // component.
        EXPECT_EQ(Encrypt(*one, whole, false),
                  Concat({Encrypt(*two, head, false), Encrypt(*two, tail, true)}));
        auto three = Make(c.mode);
        auto four = Make(c.mode);
        // The plain bytes serve as ciphertext here. Decryption takes any bytes, so the chaining
        // can be checked without encrypting first.
        EXPECT_EQ(Decrypt(*three, whole, false),
                  Concat({Decrypt(*four, head, false), Decrypt(*four, tail, true)}));
        // KeepState false starts the chain afresh.
        EXPECT_EQ(Decrypt(*four, whole, false), Decrypt(*three, whole, false));
    }
}

TEST_F(CryptoTest, CfbFinalPieceShiftsTheRegister) {
    // After a final piece of n bytes the register holds its last 8 - n bytes
    // followed by the n bytes fed: the output when encrypting, the input when
    // decrypting.
    const std::vector<std::uint8_t> five = RandomBytes(5, 21);
    auto enc = Make(CFBMode);
    const std::vector<std::uint8_t> cipher = Encrypt(*enc, five, false);
    // With n = 5 the register keeps its last 8 - 5 = 3 bytes, the "345" of the IV, and the five
    // cipher bytes follow them.
    std::vector<std::uint8_t> expected(kIv.begin() + 5, kIv.end());
    expected.insert(expected.end(), cipher.begin(), cipher.end());
    EXPECT_EQ(std::vector<std::uint8_t>(enc->FeedbackRegister(), enc->FeedbackRegister() + 8),
              expected);

    auto dec = Make(CFBMode);
    EXPECT_EQ(Decrypt(*dec, cipher, false), five);
    // Decryption must end with the same register, because both directions feed back the ciphertext
    // and not the plaintext.
    EXPECT_EQ(std::vector<std::uint8_t>(dec->FeedbackRegister(), dec->FeedbackRegister() + 8),
              expected);

    // Both sides go on from the shifted register in step.
    const std::vector<std::uint8_t> more = RandomBytes(11, 22);
    // The inner call finishes before the outer one starts. Its 11 bytes make one full block and
    // another partial piece of 3, both chained from the shifted register.
    EXPECT_EQ(Decrypt(*dec, Encrypt(*enc, more, true), true), more);
}

TEST_F(CryptoTest, OutputBufferMayBeDataBuffer) {
    const std::vector<std::uint8_t> data = RandomBytes(40, 13);
    for (TCipherMode mode : {ECBMode, CBCMode, CFBMode}) {
        SCOPED_TRACE(int(mode));
        auto apart = Make(mode);
        const std::vector<std::uint8_t> expected = Decrypt(*apart, data, false);

        auto inPlace = Make(mode);
        inPlace->InputType = SourceByteArray;
        inPlace->InputBuffer = data.data();
        // In CBC and CFB each cipher block is still needed for the block after it, so working in
        // place succeeds only if it is saved before the output overwrites it.
        inPlace->OutputBuffer = inPlace->DataBuffer();
        inPlace->InputLength = 40;
        inPlace->DecryptData(false);
        EXPECT_EQ(std::vector<std::uint8_t>(inPlace->DataBuffer(), inPlace->DataBuffer() + 40),
                  expected);

        auto encApart = Make(mode);
        const std::vector<std::uint8_t> encExpected = Encrypt(*encApart, data, false);
        auto encInPlace = Make(mode);
        encInPlace->PrepareCipher(false);
        std::memcpy(encInPlace->DataBuffer(), data.data(), 40);
        encInPlace->InputLength = 40;
        encInPlace->OutputBuffer = encInPlace->DataBuffer();
        encInPlace->EncryptBuffer();
        EXPECT_EQ(
            std::vector<std::uint8_t>(encInPlace->DataBuffer(), encInPlace->DataBuffer() + 40),
            encExpected);
    }
}

TEST_F(CryptoTest, CallsThatProcessNothing) {
    // Longer than the 4097 bytes that one case asks for, so a call that failed to reject the
    // length would still read inside this vector.
    const std::vector<std::uint8_t> big = RandomBytes(5000, 1);
    struct Case {
        const char* name;
        TCipherMode mode;
        std::string iv;
        // May be empty, when the mode, the IV or keepState alone causes the outcome.
        std::function<void(TBlowFish&)> arrange; // after the buffers are set
        bool keepState;
        // 0 marks a rejected call. 16 means that the length set below was left alone although
        // nothing was written.
        std::uint16_t lengthAfter;
    };
    const Case cases[] = {
        {"length 0 in ECB", ECBMode, kIv, [](TBlowFish& bf) { bf.InputLength = 0; }, false, 0},
        {"length 0 in CBC", CBCMode, kIv, [](TBlowFish& bf) { bf.InputLength = 0; }, false, 0},
        {"length 0 in CFB", CFBMode, kIv, [](TBlowFish& bf) { bf.InputLength = 0; }, false, 0},
        {"length over 4096", ECBMode, kIv, [](TBlowFish& bf) { bf.InputLength = 4097; }, false, 0},
        {"no input buffer", ECBMode, kIv, [](TBlowFish& bf) { bf.InputBuffer = nullptr; }, false,
         0},
        {"IVector shorter than a block in CBC", CBCMode, "1234567", nullptr, false, 0},
        {"IVector shorter than a block in CFB", CFBMode, "x", nullptr, false, 0},
        {"chain continued before the register was loaded", CBCMode, kIv, nullptr, true, 0},
        {"mode outside the three", static_cast<TCipherMode>(3), kIv, nullptr, false, 16},
        {"string input", ECBMode, kIv, [](TBlowFish& bf) { bf.InputType = SourceString; }, false,
         16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bf = Make(c.mode, c.iv);
        std::vector<std::uint8_t> out(kOutSize, kUntouched);
        bf->InputType = SourceByteArray;
        bf->InputBuffer = big.data();
        bf->OutputBuffer = out.data();
        bf->InputLength = 16;
        // Runs after the valid defaults are set, so a case spoils a single one of them. The check
        // is needed because calling an empty std::function throws.
        if (c.arrange) {
            c.arrange(*bf);
        }
        bf->DecryptData(c.keepState);
        EXPECT_TRUE(
            std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == kUntouched; }));
        EXPECT_EQ(bf->InputLength, c.lengthAfter);
    }

    // No output buffer: rejected as well.
    auto bf = Make(ECBMode);
    bf->InputType = SourceByteArray;
    bf->InputBuffer = big.data();
    bf->OutputBuffer = nullptr;
    bf->InputLength = 16;
    bf->DecryptData(false);
    EXPECT_EQ(bf->InputLength, 0);
    // The encrypting side rejects the same way.
    std::vector<std::uint8_t> out(kOutSize, kUntouched);
    // Restores a valid output buffer, so that the length, one above the limit of 4096, is the one
    // reason left for the rejection.
    bf->OutputBuffer = out.data();
    bf->InputLength = 4097;
    bf->EncryptBuffer();
    EXPECT_EQ(bf->InputLength, 0);
    EXPECT_EQ(out[0], kUntouched);
}

TEST_F(CryptoTest, ProcessingBeforeAnyKeySetupUsesTheInitialTables) {
    const std::vector<std::uint8_t> data = RandomBytes(16, 17);
    auto early = Make(ECBMode);
    // Passing true skips the key setup, so the key given in Make has no effect yet. ECB needs no
    // register and therefore goes ahead, unlike the CBC case above that continues a chain never
    // loaded.
    const std::vector<std::uint8_t> out = Decrypt(*early, data, true);
    TBlowFish unkeyed(nullptr);
    // No mode is set on this component, so the comparison also relies on a new one starting in
    // ECB.
    EXPECT_EQ(out, Decrypt(unkeyed, data, false));
    EXPECT_EQ(out.size(), 16u);
}

// File input: InputFilePath decrypted into OutputFilePath in 4096-byte chunks.
class CryptoFileTest : public CryptoTest {
  protected:
    // Must stay declared before the two paths: members are initialised in declaration order, and
    // both paths are built from this directory.
    testing::TempDir dir;
    std::string in = dir / "in.bin";
    std::string out = dir / "out.bin";

    std::vector<std::uint8_t> DecryptFileOf(TBlowFish& bf, const std::vector<std::uint8_t>& data) {
        testing::WriteHostFile(in, data);
        bf.InputType = SourceFile;
        bf.InputFilePath = in;
        bf.OutputFilePath = out;
        bf.DecryptData(false);
        // File input redirects both buffers to DataBuffer and works there in place. Pointers set
        // earlier by a caller are lost and must be set again before a byte-array call.
        EXPECT_EQ(bf.InputBuffer, bf.DataBuffer());
        EXPECT_EQ(bf.OutputBuffer, bf.DataBuffer());
        return testing::ReadHostFile(out);
    }

    // The same data through byte-array calls of at most 4096 bytes that
    // continue one chain.
    std::vector<std::uint8_t> DecryptInChunks(TCipherMode mode,
                                              const std::vector<std::uint8_t>& data) {
        auto bf = Make(mode);
        std::vector<std::uint8_t> all;
        for (std::size_t pos = 0; pos < data.size(); pos += 4096) {
            // The last chunk takes what remains: 8292 bytes split into 4096, 4096 and 100. As 4096
            // is a multiple of 8, padding can arise in the last chunk alone.
            const std::size_t n = std::min<std::size_t>(4096, data.size() - pos);
            const std::vector<std::uint8_t> chunk(data.begin() + pos, data.begin() + pos + n);
            // The first chunk passes false to set up key and IV, and later chunks pass true to
            // carry the chain on.
            const auto part = Decrypt(*bf, chunk, pos > 0);
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    }
};

TEST_F(CryptoFileTest, FileOutputEqualsByteArrayOutputForEverySize) {
    struct Case {
        TCipherMode mode;
        std::size_t size;
        std::size_t written;
    };
    // The written sizes show that padding happens once, at the end of the file: 8292 bytes in CBC
    // end with a chunk of 100 padded to 104, which gives 8296. Whole chunks gain nothing.
    for (const Case& c : {Case{ECBMode, 13, 16}, Case{ECBMode, 0, 0}, Case{ECBMode, 4096, 4096},
                          Case{ECBMode, 8192, 8192}, Case{CBCMode, 8292, 8296},
                          Case{CFBMode, 8292, 8292}, Case{CFBMode, 4096 + 13, 4096 + 13}}) {
        SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << " size " << c.size);
        const std::vector<std::uint8_t> data = RandomBytes(c.size, 31 + c.size);
        auto bf = Make(c.mode);
        const std::vector<std::uint8_t> written = DecryptFileOf(*bf, data);
        EXPECT_EQ(written.size(), c.written);
        EXPECT_EQ(written, DecryptInChunks(c.mode, data));
    }
}

TEST_F(CryptoFileTest, ModeOutsideTheThreeWritesNothing) {
    auto bf = Make(static_cast<TCipherMode>(3));
    EXPECT_TRUE(DecryptFileOf(*bf, RandomBytes(100, 5)).empty());
}

TEST_F(CryptoFileTest, ExistingOutputIsReplaced) {
    // The old content is far longer than the 8 new bytes, so a file overwritten without being
    // truncated would show in the size.
    testing::WriteHostFile(out, RandomBytes(10000, 2));
    auto bf = Make(ECBMode);
    EXPECT_EQ(DecryptFileOf(*bf, RandomBytes(8, 3)).size(), 8u);
}

TEST_F(CryptoFileTest, MissingInputRaisesAndCreatesNoOutput) {
    auto bf = Make(ECBMode);
    // Set up by hand, because DecryptFileOf would create the input file that has to be missing.
    bf->InputType = SourceFile;
    bf->InputFilePath = dir / "missing.bin";
    bf->OutputFilePath = out;
    try {
        bf->DecryptData(false);
        FAIL() << "no error raised";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), platform::ioFileNotFound);
    }
    // Holds because the input is opened before the output is created. In the reverse order a
    // failed call would leave an empty file behind.
    EXPECT_FALSE(testing::HostFileExists(out));
}

TEST_F(CryptoFileTest, OutputThatCannotBeCreatedRaises) {
    // The input has to exist, so that the missing directory of the output path is what raises the
    // error.
    testing::WriteHostFile(in, RandomBytes(16, 4));
    auto bf = Make(ECBMode);
    bf->InputType = SourceFile;
    bf->InputFilePath = in;
    bf->OutputFilePath = dir / "no-such-dir/out.bin";
    EXPECT_THROW(bf->DecryptData(false), platform::EInOutError);
}

} // namespace
} // namespace telbrix
