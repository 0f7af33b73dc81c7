// TBlowFish: the Blowfish block cipher (64-bit block, 16 rounds) with the
// halves of a block read and written big-endian.
#include "codecs/blowunit.h"

#include "blowfish_wide.h"

#include <algorithm>
#include <cstring>

namespace telbrix {

namespace {

// Runs Blowfish over two key-dependent tables, p_ and s_, which key setup writes and the block
// methods only read. SetupKey comes before the data: it copies the tables of the last expanded key
// from a cache, or rebuilds them through InitTables and ExpandKey. Encryption goes block by block,
// while bulk decryption takes batches of 64 where the processor allows, then groups of four, then
// single blocks. planes_ is a second form of s_ for the widest path, so code that rewrites s_ must
// also call ForgetPlanes.
constexpr std::size_t kMinKeyLength = 8;

// Number of key bytes: the characters up to the first zero character.
std::size_t KeyByteCount(const void* text, std::size_t size) {
    const void* zero = std::memchr(text, 0, size);
    return zero == nullptr ? size
                           : static_cast<std::size_t>(static_cast<const char*>(zero) -
                                                      static_cast<const char*>(text));
}

// The bytes 12 34 56 78 (hex) give 0x12345678 on a host of either byte order. Each byte is widened
// before its shift, because a byte of 0x80 or more shifted by 24 as a plain int would reach the
// sign bit.
inline std::uint32_t LoadBE32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

inline void StoreBE32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// The round function over the four S-boxes: ((S1[a] + S2[b]) ^ S3[c]) + S4[d]
// with a the most significant byte of x.
inline std::uint32_t F(const std::uint32_t* s1, const std::uint32_t* s2, const std::uint32_t* s3,
                       const std::uint32_t* s4, std::uint32_t x) {
    // The sums wrap modulo 2^32, and additions and XOR do not commute with each other, so the
    // grouping must stay. For x = 0x01020304 the entries are s1[1], s2[2], s3[3] and s4[4].
    return ((s1[x >> 24] + s2[(x >> 16) & 0xFF]) ^ s3[(x >> 8) & 0xFF]) + s4[x & 0xFF];
}

// 16 rounds, written out so that the P-array indices are constants and the
// S-boxes stay in registers.
inline void Encipher(const std::uint32_t* p, const std::uint32_t* s, std::uint32_t& left,
                     std::uint32_t& right) {
    const std::uint32_t* s1 = s;
    const std::uint32_t* s2 = s + 256;
    const std::uint32_t* s3 = s + 512;
    const std::uint32_t* s4 = s + 768;
    std::uint32_t l = left ^ p[0];
    std::uint32_t r = right;
    // The halves are not swapped between rounds; instead the rounds take turns changing r and l,
    // which gives the same values without the moves.
    r ^= F(s1, s2, s3, s4, l) ^ p[1];
    l ^= F(s1, s2, s3, s4, r) ^ p[2];
    r ^= F(s1, s2, s3, s4, l) ^ p[3];
    l ^= F(s1, s2, s3, s4, r) ^ p[4];
    r ^= F(s1, s2, s3, s4, l) ^ p[5];
    l ^= F(s1, s2, s3, s4, r) ^ p[6];
    r ^= F(s1, s2, s3, s4, l) ^ p[7];
    l ^= F(s1, s2, s3, s4, r) ^ p[8];
    r ^= F(s1, s2, s3, s4, l) ^ p[9];
    l ^= F(s1, s2, s3, s4, r) ^ p[10];
    r ^= F(s1, s2, s3, s4, l) ^ p[11];
    l ^= F(s1, s2, s3, s4, r) ^ p[12];
    r ^= F(s1, s2, s3, s4, l) ^ p[13];
    l ^= F(s1, s2, s3, s4, r) ^ p[14];
    r ^= F(s1, s2, s3, s4, l) ^ p[15];
    l ^= F(s1, s2, s3, s4, r) ^ p[16];
    r ^= p[17];
    // The halves cross over here: the one changed by p[17] leaves as left. Decipher relies on
    // this, since it starts by removing p[17] from left.
    left = r;
    right = l;
}

// Encipher with the P-array taken from 17 down to 0. F itself needs no inverse: each round XORs in
// the same F value that enciphering did, which cancels it.
inline void Decipher(const std::uint32_t* p, const std::uint32_t* s, std::uint32_t& left,
                     std::uint32_t& right) {
    const std::uint32_t* s1 = s;
    const std::uint32_t* s2 = s + 256;
    const std::uint32_t* s3 = s + 512;
    const std::uint32_t* s4 = s + 768;
    std::uint32_t l = left ^ p[17];
    std::uint32_t r = right;
    r ^= F(s1, s2, s3, s4, l) ^ p[16];
    l ^= F(s1, s2, s3, s4, r) ^ p[15];
    r ^= F(s1, s2, s3, s4, l) ^ p[14];
    l ^= F(s1, s2, s3, s4, r) ^ p[13];
    r ^= F(s1, s2, s3, s4, l) ^ p[12];
    l ^= F(s1, s2, s3, s4, r) ^ p[11];
    r ^= F(s1, s2, s3, s4, l) ^ p[10];
    l ^= F(s1, s2, s3, s4, r) ^ p[9];
    r ^= F(s1, s2, s3, s4, l) ^ p[8];
    l ^= F(s1, s2, s3, s4, r) ^ p[7];
    r ^= F(s1, s2, s3, s4, l) ^ p[6];
    l ^= F(s1, s2, s3, s4, r) ^ p[5];
    r ^= F(s1, s2, s3, s4, l) ^ p[4];
    l ^= F(s1, s2, s3, s4, r) ^ p[3];
    r ^= F(s1, s2, s3, s4, l) ^ p[2];
    l ^= F(s1, s2, s3, s4, r) ^ p[1];
    r ^= p[0];
    left = r;
    right = l;
}

} // namespace

TBlowFish::TBlowFish(platform::TComponent* owner) : TCrypto(owner) {
    // TCrypto pads, chains and sizes its initialization vector by this value, and the code below
    // handles exactly 8 bytes a block.
    blockSize_ = 8;
    // Processing before the first key setup works with the initial tables.
    InitTables();
}

TBlowFish::~TBlowFish() {
    // The expanded tables decipher as well as the key does, so they, their cached copies and the
    // planes are wiped along with the cached key. The key text itself is left to the base
    // destructor.
    WipeBytes(p_.data(), sizeof p_);
    WipeBytes(s_.data(), sizeof s_);
    WipeBytes(cachedKey_.data(), sizeof cachedKey_);
    WipeBytes(cachedP_.data(), sizeof cachedP_);
    WipeBytes(cachedS_.data(), sizeof cachedS_);
#ifdef TELBRIX_BLOWFISH_WIDE
    WipeBytes(planes_.bytes, sizeof planes_.bytes);
#endif
    cachedKeyLength_ = 0;
    cacheValid_ = false;
}

void TBlowFish::EncipherHalves(std::uint32_t& left, std::uint32_t& right) const {
    Encipher(p_.data(), s_.data(), left, right);
}

void TBlowFish::DecipherHalves(std::uint32_t& left, std::uint32_t& right) const {
    Decipher(p_.data(), s_.data(), left, right);
}

// Works in place on the block that TCrypto's CBC and CFB loops fill beforehand and read back
// afterwards.
void TBlowFish::EncryptBlock() {
    std::uint8_t* block = Block();
    std::uint32_t l = LoadBE32(block);
    std::uint32_t r = LoadBE32(block + 4);
    Encipher(p_.data(), s_.data(), l, r);
    StoreBE32(block, l);
    StoreBE32(block + 4, r);
}

void TBlowFish::DecryptBlock() {
    std::uint8_t* block = Block();
    std::uint32_t l = LoadBE32(block);
    std::uint32_t r = LoadBE32(block + 4);
    Decipher(p_.data(), s_.data(), l, r);
    StoreBE32(block, l);
    StoreBE32(block + 4, r);
}

// The bulk form goes straight from in to out without the shared block. Both halves are loaded
// before anything is stored, so in and out may be the same buffer.
void TBlowFish::EncryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    const std::uint32_t* p = p_.data();
    const std::uint32_t* s = s_.data();
    for (std::size_t b = 0; b < count; ++b, in += 8, out += 8) {
        std::uint32_t l = LoadBE32(in);
        std::uint32_t r = LoadBE32(in + 4);
        Encipher(p, s, l, r);
        StoreBE32(out, l);
        StoreBE32(out + 4, r);
    }
}

// Four independent blocks deciphered round by round side by side: one block
// alone waits on each table lookup in turn, four keep the loads overlapping.
inline void Decipher4(const std::uint32_t* p, const std::uint32_t* s, std::uint32_t* l,
                      std::uint32_t* r) {
    const std::uint32_t* s1 = s;
    const std::uint32_t* s2 = s + 256;
    const std::uint32_t* s3 = s + 512;
    const std::uint32_t* s4 = s + 768;
    for (int k = 0; k < 4; ++k)
        l[k] ^= p[17];
    // Each pass does two rounds, so no swap is needed: the passes use p[16] and p[15] first, p[2]
    // and p[1] last, leaving p[0] for the final step.
    for (int round = 16; round >= 2; round -= 2) {
        for (int k = 0; k < 4; ++k)
            r[k] ^= F(s1, s2, s3, s4, l[k]) ^ p[round];
        for (int k = 0; k < 4; ++k)
            l[k] ^= F(s1, s2, s3, s4, r[k]) ^ p[round - 1];
    }
    for (int k = 0; k < 4; ++k) {
        // The new left half is held aside because r[k] is overwritten before l[k] receives it.
        const std::uint32_t left = r[k] ^ p[0];
        r[k] = l[k];
        l[k] = left;
    }
}

void TBlowFish::DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    const std::uint32_t* p = p_.data();
    const std::uint32_t* s = s_.data();
#ifdef TELBRIX_BLOWFISH_WIDE
    // The count is tested first, so short inputs never pay for splitting the S-boxes.
    if (count >= 64 && WideDecipherAvailable()) {
        // The planes are built at the first large batch after a table change and reused by later
        // ones, so a key that only handles small inputs never needs them.
        if (!planesCurrent_) {
            SplitSBoxes(s, planes_);
            planesCurrent_ = true;
        }
        // The remainder falls through to the loops below. With count = 150 the wide path does 128
        // blocks, the next loop five groups of four, and the last loop the remaining 2.
        const std::size_t done = DecipherEcbWide(p, planes_, in, out, count);
        in += 8 * done;
        out += 8 * done;
        count -= done;
    }
#endif
    // Every block stands alone (ECB), so four go through the rounds at once.
    for (; count >= 4; count -= 4, in += 32, out += 32) {
        // All 32 input bytes are loaded before the first store, which keeps decryption in place
        // correct.
        std::uint32_t l[4];
        std::uint32_t r[4];
        for (int k = 0; k < 4; ++k) {
            l[k] = LoadBE32(in + 8 * k);
            r[k] = LoadBE32(in + 8 * k + 4);
        }
        Decipher4(p, s, l, r);
        for (int k = 0; k < 4; ++k) {
            StoreBE32(out + 8 * k, l[k]);
            StoreBE32(out + 8 * k + 4, r[k]);
        }
    }
    for (std::size_t b = 0; b < count; ++b, in += 8, out += 8) {
        std::uint32_t l = LoadBE32(in);
        std::uint32_t r = LoadBE32(in + 4);
        Decipher(p, s, l, r);
        StoreBE32(out, l);
        StoreBE32(out + 4, r);
    }
}

// Brings p_ and s_ in line with the current key text. A text shorter than kMinKeyLength or longer
// than MaxKeyLength is discarded, which leaves the initial tables in force. The length test counts
// characters, not key bytes: ten characters with a zero at index 3 pass it and give a three-byte
// key.
void TBlowFish::SetupKey() {
    std::string& key = MutableKey();
    if (key.size() < kMinKeyLength || key.size() > MaxKeyLength) {
        // Wiped before clear, which only sets the length and may leave the characters in the
        // buffer.
        WipeKey();
        key.clear();
    }
    // The key bytes end at the first zero character.
    const std::size_t n = KeyByteCount(key.data(), key.size());
    if (n == 0) {
        InitTables();
        return;
    }
    // A repeated key skips the expansion, which costs 521 encipherments: 9 for the P-array and 512
    // for the S-boxes. The length is compared too, so a key that is merely a prefix of the cached
    // one does not match.
    if (cacheValid_ && n == cachedKeyLength_ &&
        std::memcmp(cachedKey_.data(), key.data(), n) == 0) {
        p_ = cachedP_;
        s_ = cachedS_;
        ForgetPlanes();
        return;
    }
    // ExpandKey XORs the key into p_ and enciphers with s_, so it must start from the initial
    // tables, not from those of an earlier key.
    InitTables();
    ExpandKey();
    // Without this a shorter key would leave the tail of a longer predecessor in the cache.
    WipeBytes(cachedKey_.data(), sizeof cachedKey_);
    std::memcpy(cachedKey_.data(), key.data(), n);
    cachedKeyLength_ = n;
    cachedP_ = p_;
    cachedS_ = s_;
    cacheValid_ = true;
}

void TBlowFish::InitTables() {
    p_ = BlowfishInitialP();
    s_ = BlowfishInitialS();
    ForgetPlanes();
}

void TBlowFish::ExpandKey() {
    // A zero-terminated copy of the key; its length is the number of key
    // bytes, which wrap around to fill the 18 words of the P-array.
    std::array<std::uint8_t, MaxKeyLength + 1> text{};
    const std::string& key = KeyText();
    const std::size_t size = std::min(key.size(), MaxKeyLength);
    std::memcpy(text.data(), key.data(), size);
    const std::size_t n = KeyByteCount(text.data(), size);
    if (n > 0) {
        // The index wraps at n even within a word. With n = 10 the words take bytes 0-3, 4-7, then
        // 8, 9, 0, 1, and the next starts at byte 2.
        std::size_t i = 0;
        for (std::size_t j = 0; j < p_.size(); ++j) {
            const std::uint32_t word =
                (std::uint32_t{text[i]} << 24) | (std::uint32_t{text[(i + 1) % n]} << 16) |
                (std::uint32_t{text[(i + 2) % n]} << 8) | std::uint32_t{text[(i + 3) % n]};
            p_[j] ^= word;
            i = (i + 4) % n;
        }
    }
    // Placed before the early return so that the stack copy of the key is wiped on both paths.
    WipeBytes(text.data(), sizeof text);
    if (n == 0) {
        return;
    }

    // l and r start at zero and are never reset: each encipherment takes the previous result as
    // its input and already uses the entries just replaced. The order of both loops therefore
    // determines the tables.
    std::uint32_t l = 0;
    std::uint32_t r = 0;
    for (std::size_t j = 0; j < p_.size(); j += 2) {
        Encipher(p_.data(), s_.data(), l, r);
        p_[j] = l;
        p_[j + 1] = r;
    }
    for (std::size_t k = 0; k < s_.size(); k += 2) {
        Encipher(p_.data(), s_.data(), l, r);
        s_[k] = l;
        s_[k + 1] = r;
    }
    ForgetPlanes();
}

} // namespace telbrix
