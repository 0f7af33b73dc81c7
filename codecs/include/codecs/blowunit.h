// TBlowFish: the published Blowfish cipher (64-bit block, 16 rounds,
// big-endian halves) under the cipher component base.
#pragma once

#include "codecs/cryptcon.h"

#include <array>
#include <cstdint>
#include <string>

#if defined(__x86_64__) && !defined(_WIN32)
// 64 blocks are deciphered at once where the processor has 512-bit byte
// permutes. Windows builds leave it out: GCC for Windows does not keep the
// stack aligned for 512-bit spills.
#define TELBRIX_BLOWFISH_WIDE 1
#endif

namespace telbrix {

// The four S-boxes split by byte: bytes[box][k][i] is byte k (0 the least
// significant) of entry i of S-box box.
struct TBlowfishPlanes {
    alignas(64) std::uint8_t bytes[4][4][256];
};

// The initial tables: hexadecimal digits of the fractional part of pi.
const std::array<std::uint32_t, 18>& BlowfishInitialP();
const std::array<std::uint32_t, 1024>& BlowfishInitialS();

// BlockSize is 8. Until the first SetupKey the tables are the initial ones.
// Key bytes are the characters of Key up to its first zero character (a key
// whose first character is zero expands nothing, like an empty key).
class TBlowFish : public TCrypto {
  public:
    explicit TBlowFish(platform::TComponent* owner);
    // Wipes the key tables and the kept copy of the last key.
    ~TBlowFish() override;

    // Enciphers / deciphers one pair of halves with the current tables.
    void EncipherHalves(std::uint32_t& left, std::uint32_t& right) const;
    void DecipherHalves(std::uint32_t& left, std::uint32_t& right) const;

    // Deciphers count 8-byte blocks in ECB from in to out (the same bytes or
    // apart) with the current tables: what DecryptData does for ECB after
    // its key setup, without the copy into DataBuffer. The key's tables
    // must be set up (PrepareCipher) beforehand.
    void DecipherEcb(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
        DecryptBlocks(in, out, count);
    }

    const std::uint32_t* PArray() const { return p_.data(); }
    const std::uint32_t* SBoxes() const { return s_.data(); }

  protected:
    void EncryptBlock() override;
    void DecryptBlock() override;
    // Empties a key of fewer than 8 or more than 65 characters; builds the
    // tables from the initial ones and, for a non-empty key, the key schedule.
    // The expanded tables of the last key are kept, so that a rebuild for an
    // unchanged key costs a copy instead of 521 encipherments.
    void SetupKey() override;
    // ECB straight over the bytes, without the round trip through Block.
    void EncryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;
    void DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t count) override;

  private:
    static constexpr std::size_t MaxKeyLength = 65;

    void InitTables();
    void ExpandKey();
    // The S-boxes changed: the split ones are made anew at their next use.
    void ForgetPlanes() {
#ifdef TELBRIX_BLOWFISH_WIDE
        planesCurrent_ = false;
#endif
    }
    std::array<std::uint32_t, 18> p_{};
    std::array<std::uint32_t, 1024> s_{};
#ifdef TELBRIX_BLOWFISH_WIDE
    // The S-boxes split by byte for the 64-block decipherment, made at its
    // first use after the tables change.
    bool planesCurrent_ = false;
    TBlowfishPlanes planes_;
#endif

    // The last key expanded (its bytes up to the first zero character) and
    // the tables it gave.
    bool cacheValid_ = false;
    std::size_t cachedKeyLength_ = 0;
    std::array<std::uint8_t, MaxKeyLength> cachedKey_{};
    std::array<std::uint32_t, 18> cachedP_{};
    std::array<std::uint32_t, 1024> cachedS_{};
};

} // namespace telbrix
