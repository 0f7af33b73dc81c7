// TBlowFish: the initial tables, the published test vectors in both
// directions, the key length rules, the block byte order, the kept key
// schedule and the wipe of key material.
#include "cipher_test_support.h"
#include "codecs/blowunit.h"
#include "test_support.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <new>

namespace telbrix {
namespace {

using testing::Decrypt;
using testing::Encrypt;
using testing::FromHex;
using testing::KeyFromHex;
using testing::ToHex;

// Opens the block operations for the tests.
class BlowFishProbe : public TBlowFish {
  public:
    BlowFishProbe() : TBlowFish(nullptr) {}
    using TBlowFish::DecryptBlock;
    using TBlowFish::EncryptBlock;
    using TBlowFish::SetupKey;
    using TCrypto::WipeKey;
};

// The 8 bytes of two halves, each most significant byte first.
std::vector<std::uint8_t> BigEndianBytes(std::uint32_t l, std::uint32_t r) {
    return {std::uint8_t(l >> 24), std::uint8_t(l >> 16), std::uint8_t(l >> 8), std::uint8_t(l),
            std::uint8_t(r >> 24), std::uint8_t(r >> 16), std::uint8_t(r >> 8), std::uint8_t(r)};
}

TEST(BlowfishTables, InitialTablesAreTheHexDigitsOfPi) {
    const auto& p = BlowfishInitialP();
    const auto& s = BlowfishInitialS();
    EXPECT_EQ(p[0], 0x243F6A88u);
    EXPECT_EQ(p[1], 0x85A308D3u);
    EXPECT_EQ(p[17], 0x8979FB1Bu);
    EXPECT_EQ(s[0], 0xD1310BA6u);   // S-box 1
    EXPECT_EQ(s[256], 0x4B7A70E9u); // S-box 2
    EXPECT_EQ(s[512], 0xE93D5A68u); // S-box 3
    EXPECT_EQ(s[768], 0x3A39CE37u); // S-box 4
    EXPECT_EQ(s[1023], 0x3AC372E6u);

    // A new component works with the initial tables before any key setup.
    TBlowFish bf(nullptr);
    EXPECT_EQ(bf.BlockSize(), 8);
    EXPECT_TRUE(std::equal(p.begin(), p.end(), bf.PArray()));
    EXPECT_TRUE(std::equal(s.begin(), s.end(), bf.SBoxes()));
}

struct Vector {
    std::string key; // key bytes
    const char* plain;
    const char* cipher;
};

// The published Blowfish ECB test vectors (Eric Young's set, those whose
// 8-byte key holds no zero byte: 3000000000000000 is left out) and the published
// variable-key-length set (key = the first N bytes of F0E1D2C3B4A5968778695A4B3C2D1E0F0011..., N =
// 8 to 16, before the first zero byte); three long printable keys (62, 64 and 65 characters)
// computed with an independent Blowfish implementation.
std::vector<Vector> PublishedVectors() {
    const char* ecb[][3] = {
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
        {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
        {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
        {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
        {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
        {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
        {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
        {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
        {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
        {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
        {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
        {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
        {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
        {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
        {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
        {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
        {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
        {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
        {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
        {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
        {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
        {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
        {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
        // Variable key length, plaintext FEDCBA9876543210.
        {"F0E1D2C3B4A59687", "FEDCBA9876543210", "E87A244E2CC85E82"},
        {"F0E1D2C3B4A5968778", "FEDCBA9876543210", "15750E7A4F4EC577"},
        {"F0E1D2C3B4A596877869", "FEDCBA9876543210", "122BA70B3AB64AE0"},
        {"F0E1D2C3B4A5968778695A", "FEDCBA9876543210", "3A833C9AFFC537F6"},
        {"F0E1D2C3B4A5968778695A4B", "FEDCBA9876543210", "9409DA87A90F6BF2"},
        {"F0E1D2C3B4A5968778695A4B3C", "FEDCBA9876543210", "884F80625060B8B4"},
        {"F0E1D2C3B4A5968778695A4B3C2D", "FEDCBA9876543210", "1F85031C19E11968"},
        {"F0E1D2C3B4A5968778695A4B3C2D1E", "FEDCBA9876543210", "79D9373A714CA34F"},
        {"F0E1D2C3B4A5968778695A4B3C2D1E0F", "FEDCBA9876543210", "93142887EE3BE15C"},
    };
    std::vector<Vector> vectors;
    for (const auto& v : ecb) {
        vectors.push_back({KeyFromHex(v[0]), v[1], v[2]});
    }
    vectors.push_back({"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                       "0123456789ABCDEF", "DF7745CCACB788FC"});
    vectors.push_back({"0123456789012345678901234567890123456789012345678901234567890123",
                       "0123456789ABCDEF", "906DD185E977F61B"});
    vectors.push_back({"The quick brown fox jumps over the lazy dog, again and again!!!!X",
                       "0123456789ABCDEF", "BF0FECC47B00CD32"});
    return vectors;
}

TEST(BlowfishVectors, BlockOperationsReproduceThePublishedVectors) {
    for (const Vector& v : PublishedVectors()) {
        SCOPED_TRACE("key " + ToHex(testing::Bytes(v.key)));
        BlowFishProbe bf;
        bf.SetKey(v.key);
        bf.SetupKey();
        ASSERT_EQ(bf.KeyText(), v.key) << "a key of 8 to 65 characters is kept";

        const std::vector<std::uint8_t> plain = FromHex(v.plain);
        std::memcpy(bf.Block(), plain.data(), 8);
        bf.EncryptBlock();
        EXPECT_EQ(ToHex({bf.Block(), bf.Block() + 8}), v.cipher);
        bf.DecryptBlock();
        EXPECT_EQ(ToHex({bf.Block(), bf.Block() + 8}), v.plain);
    }
}

TEST(BlowfishVectors, EcbBufferOperationsReproduceThePublishedVectors) {
    // The path of the restore: DecryptData with byte-array input in ECB, a
    // multiple of 8 bytes, a fresh key setup per call.
    for (const Vector& v : PublishedVectors()) {
        SCOPED_TRACE("key " + ToHex(testing::Bytes(v.key)));
        TBlowFish bf(nullptr);
        bf.SetKey(v.key);
        bf.CipherMode = ECBMode;
        const std::vector<std::uint8_t> plain = FromHex(v.plain);
        const std::vector<std::uint8_t> cipher = FromHex(v.cipher);
        EXPECT_EQ(ToHex(Encrypt(bf, plain, false)), v.cipher);
        std::vector<std::uint8_t> two = cipher;
        two.insert(two.end(), cipher.begin(), cipher.end());
        EXPECT_EQ(ToHex(Decrypt(bf, two, false)), std::string(v.plain) + v.plain);
        EXPECT_EQ(bf.InputLength, 16) << "a multiple of the block size stays as it is";
    }
}

TEST(BlowfishEcb, DecryptionOfManyDifferentBlocksReturnsEachBlockInItsPlace) {
    // Blocks are deciphered several at a time; each must come back to its
    // own place, whatever the count left over.
    TBlowFish bf(nullptr);
    bf.SetKey("a key of some length");
    bf.CipherMode = ECBMode;
    for (std::size_t length : {8u, 24u, 32u, 40u, 56u, 512u, 520u, 1064u, 4096u}) {
        SCOPED_TRACE(length);
        const std::vector<std::uint8_t> plain = testing::RandomBytes(length, length);
        const std::vector<std::uint8_t> cipher = Encrypt(bf, plain, false);
        ASSERT_EQ(cipher.size(), length);
        EXPECT_EQ(Decrypt(bf, cipher, false), plain);
    }
}

TEST(BlowfishVectors, CbcAndCfbReproduceThePublishedChainingVectors) {
    // The CBC and CFB64 vectors of the same published set: 16-byte key, IV
    // FEDCBA9876543210, the 29 bytes "7654321 Now is the time for " with its
    // terminating zero (CBC pads them with zero bytes to 32).
    const std::string key = KeyFromHex("0123456789ABCDEFF0E1D2C3B4A59687");
    const std::string iv = KeyFromHex("FEDCBA9876543210");
    std::vector<std::uint8_t> data = testing::Bytes("7654321 Now is the time for ");
    data.push_back(0);
    struct Case {
        TCipherMode mode;
        const char* cipher;
    };
    for (const Case& c : {
             Case{CBCMode, "6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC"},
             Case{CFBMode, "E73214A2822139CAF26ECF6D2EB9E76E3DA3DE04D1517200519D57A6C3"},
         }) {
        SCOPED_TRACE(c.mode);
        TBlowFish bf(nullptr);
        bf.SetKey(key);
        bf.CipherMode = c.mode;
        bf.IVector = iv;
        EXPECT_EQ(ToHex(Encrypt(bf, data, false)), c.cipher);
        std::vector<std::uint8_t> expected = data;
        expected.resize(FromHex(c.cipher).size(), 0);
        EXPECT_EQ(Decrypt(bf, FromHex(c.cipher), false), expected);
    }
}

TEST(BlowfishKey, KeysOutsideEightToSixtyFiveCharactersAreEmptied) {
    const std::vector<std::uint8_t> plain = FromHex("0123456789ABCDEF");
    // What the initial tables give without any key expansion.
    std::uint32_t l = 0x01234567, r = 0x89ABCDEF;
    TBlowFish initial(nullptr);
    initial.EncipherHalves(l, r);
    const std::vector<std::uint8_t> unkeyed = BigEndianBytes(l, r);

    struct Case {
        std::string key;
        bool kept;
    };
    for (const Case& c : {Case{"", false}, Case{"1234567", false}, Case{"12345678", true},
                          Case{std::string(65, 'k'), true}, Case{std::string(66, 'k'), false}}) {
        SCOPED_TRACE(c.key.size());
        TBlowFish bf(nullptr);
        bf.SetKey(c.key);
        bf.CipherMode = ECBMode;
        const std::vector<std::uint8_t> out = Encrypt(bf, plain, false);
        EXPECT_EQ(bf.KeyText(), c.kept ? c.key : std::string());
        if (c.kept) {
            EXPECT_NE(out, unkeyed);
        } else {
            EXPECT_EQ(out, unkeyed);
            EXPECT_EQ(Encrypt(bf, plain, false), unkeyed) << "the emptied key stays empty";
        }
    }
}

TEST(BlowfishKey, KeyBytesEndAtTheFirstZeroCharacter) {
    const std::vector<std::uint8_t> plain = FromHex("0011223344556677");
    auto encrypt = [&](const std::string& key) {
        TBlowFish bf(nullptr);
        bf.SetKey(key);
        return Encrypt(bf, plain, false);
    };
    EXPECT_EQ(encrypt(std::string("abcdefgh\0xyz", 12)), encrypt("abcdefgh"));
    // The published key 3000000000000000 is the single key byte "0" here,
    // which wraps around just as the eight bytes "00000000" do.
    EXPECT_EQ(encrypt(KeyFromHex("3000000000000000")), encrypt("00000000"));
    // Nothing before the zero: no key bytes, so no expansion at all.
    EXPECT_EQ(encrypt(std::string("\0bcdefgh", 8)), encrypt(""));
}

TEST(BlowfishBlock, HalvesAreBigEndian) {
    // 00 00 00 00 00 00 00 01 is the left half 0 and the right half 1.
    BlowFishProbe bf;
    const std::uint8_t bytes[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    std::memcpy(bf.Block(), bytes, 8);
    bf.EncryptBlock();
    std::uint32_t l = 0, r = 1;
    bf.EncipherHalves(l, r);
    EXPECT_EQ(std::vector<std::uint8_t>(bf.Block(), bf.Block() + 8), BigEndianBytes(l, r));
    bf.DecryptBlock();
    EXPECT_EQ(std::vector<std::uint8_t>(bf.Block(), bf.Block() + 8),
              std::vector<std::uint8_t>(bytes, bytes + 8));
    bf.DecipherHalves(l, r);
    EXPECT_EQ(l, 0u);
    EXPECT_EQ(r, 1u);
}

TEST(BlowfishKey, RepeatedSetupGivesTheSameTablesForEveryKeyInTurn) {
    // The restore sets up the key for every block; the kept schedule of the
    // last key must give what a fresh expansion gives, also when keys change
    // (including a key that extends the previous one).
    const std::vector<std::string> keys = {"abcdefgh",         "abcdefghi", "abcdefgh",
                                           "zyxwvutsrqponmlk", "abcdefgh",  "short"};
    TBlowFish reused(nullptr);
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        TBlowFish fresh(nullptr);
        fresh.SetKey(key);
        fresh.PrepareCipher(false);
        reused.SetKey(key);
        reused.PrepareCipher(false);
        EXPECT_TRUE(std::equal(fresh.PArray(), fresh.PArray() + 18, reused.PArray()));
        EXPECT_TRUE(std::equal(fresh.SBoxes(), fresh.SBoxes() + 1024, reused.SBoxes()));
    }
}

TEST(BlowfishEcb, ManyBlocksAtOnceMatchOneAtATimeAfterEveryKeyChange) {
    // Long runs are deciphered 64 blocks at once from tables derived from
    // the S-boxes; after a key change those must follow the new key.
    TBlowFish bf(nullptr);
    const std::vector<std::uint8_t> cipher = testing::RandomBytes(8 * 200, 7);
    for (const char* key : {"abcdefgh", "another key", "abcdefgh"}) {
        SCOPED_TRACE(key);
        bf.SetKey(key);
        bf.PrepareCipher(false);
        std::vector<std::uint8_t> plain(cipher.size());
        bf.DecipherEcb(cipher.data(), plain.data(), 200);
        for (std::size_t b = 0; b < 200; ++b) {
            std::uint32_t l = 0, r = 0;
            for (int k = 0; k < 4; ++k) {
                l = (l << 8) | cipher[8 * b + k];
                r = (r << 8) | cipher[8 * b + 4 + k];
            }
            bf.DecipherHalves(l, r);
            ASSERT_EQ(std::vector<std::uint8_t>(plain.begin() + 8 * b, plain.begin() + 8 * b + 8),
                      BigEndianBytes(l, r))
                << "block " << b;
        }
    }
}

TEST(BlowfishKey, WipeKeepsTheLengthAndLeavesTheSourceAlone) {
    const std::string source = "secret-key-0123";
    BlowFishProbe bf;
    bf.SetKey(source);
    bf.WipeKey();
    EXPECT_EQ(bf.KeyText(), std::string(source.size(), '\0'));
    EXPECT_EQ(source, "secret-key-0123");
}

TEST(BlowfishKey, DestructionLeavesNoKeyMaterialInTheObject) {
    // The component lives in storage of the test; after its destructor has
    // run, neither the key text (short enough to be stored inside the string
    // object) nor the kept copy of the key nor the expanded P-array may be
    // found in that storage.
    const std::string source = "Key-4-Wipe";
    alignas(TBlowFish) static unsigned char storage[sizeof(TBlowFish)];
    auto* bf = new (storage) TBlowFish(nullptr);
    bf->SetKey(source);
    bf->PrepareCipher(false);
    std::uint32_t expandedP0 = bf->PArray()[0];
    auto contains = [&](const void* needle, std::size_t size) {
        const volatile unsigned char* bytes = storage;
        std::vector<unsigned char> copy(bytes, bytes + sizeof storage);
        return std::search(copy.begin(), copy.end(), static_cast<const unsigned char*>(needle),
                           static_cast<const unsigned char*>(needle) + size) != copy.end();
    };
    ASSERT_TRUE(contains(source.data(), source.size())) << "the probe must see the key first";
    ASSERT_TRUE(contains(&expandedP0, sizeof expandedP0));
    bf->~TBlowFish();
    EXPECT_FALSE(contains(source.data(), source.size()));
    EXPECT_FALSE(contains(&expandedP0, sizeof expandedP0));
    EXPECT_EQ(source, "Key-4-Wipe");
}

} // namespace
} // namespace telbrix
