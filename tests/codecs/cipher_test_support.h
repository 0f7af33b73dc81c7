// Helpers of the cipher tests: hex conversion and one call of the component
// over a byte vector in either direction.
#pragma once

#include "codecs/blowunit.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace telbrix::testing {

inline std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

inline std::string ToHex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (std::uint8_t b : bytes) {
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 0x0F]);
    }
    return hex;
}

inline std::string KeyFromHex(const std::string& hex) {
    const std::vector<std::uint8_t> bytes = FromHex(hex);
    return std::string(bytes.begin(), bytes.end());
}

// Output buffers are this large and filled with this byte, so that a test
// sees how many bytes a call wrote.
constexpr std::size_t kOutSize = 4200;
constexpr std::uint8_t kUntouched = 0xA5;

// Decrypts in through DecryptData (byte-array input); returns the bytes that
// InputLength says were written.
inline std::vector<std::uint8_t> Decrypt(TCrypto& c, const std::vector<std::uint8_t>& in,
                                         bool keepState) {
    std::vector<std::uint8_t> out(kOutSize, kUntouched);
    c.InputType = SourceByteArray;
    c.InputBuffer = in.data();
    c.OutputBuffer = out.data();
    c.InputLength = static_cast<std::uint16_t>(in.size());
    c.DecryptData(keepState);
    out.resize(c.InputLength);
    return out;
}

// Encrypts in through PrepareCipher and EncryptBuffer over DataBuffer.
inline std::vector<std::uint8_t> Encrypt(TCrypto& c, const std::vector<std::uint8_t>& in,
                                         bool keepState) {
    std::vector<std::uint8_t> out(kOutSize, kUntouched);
    c.PrepareCipher(keepState);
    std::memcpy(c.DataBuffer(), in.data(), in.size());
    c.InputLength = static_cast<std::uint16_t>(in.size());
    c.OutputBuffer = out.data();
    c.EncryptBuffer();
    out.resize(c.InputLength);
    return out;
}

} // namespace telbrix::testing
