// TBlowFish: the published Blowfish cipher (64-bit block, 16 rounds,
// big-endian halves) under the cipher component base.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "codecs/cryptcon.h"

namespace telbrix {

// The initial tables: hexadecimal digits of the fractional part of pi.
const std::array<std::uint32_t, 18>& BlowfishInitialP();
const std::array<std::uint32_t, 1024>& BlowfishInitialS();

class TBlowFish : public TCrypto {
public:
    explicit TBlowFish(platform::TComponent* owner);
    ~TBlowFish() override;

    // Enciphers / deciphers one pair of halves with the current tables.
    void EncipherHalves(std::uint32_t& left, std::uint32_t& right) const;
    void DecipherHalves(std::uint32_t& left, std::uint32_t& right) const;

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

private:
    void InitTables();
    void ExpandKey();
    std::array<std::uint32_t, 18> p_{};
    std::array<std::uint32_t, 1024> s_{};
};

} // namespace telbrix
