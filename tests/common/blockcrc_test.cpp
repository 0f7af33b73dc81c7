// BlockCrc against a bitwise reference. Check values from the CRC catalogue
// (CRC-32/JAMCRC check "123456789" = 0x340BC6D9) and the complement of the
// well-known CRC-32 of the fox sentence (0x414FA339).
#include "common/blockcrc.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <string>

namespace telbrix {
namespace {

std::uint32_t BitwiseEntry(std::uint32_t n) {
    std::uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit)
        c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    return c;
}

// The one-lookup-per-byte method with a bitwise-computed entry per step.
std::uint32_t Reference(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
    while (n--)
        crc = BitwiseEntry((crc ^ *p++) & 0xFF) ^ (crc >> 8);
    return crc;
}

TEST(BlockCrc, TableMatchesBitwiseReference) {
    const std::uint32_t* table = BlockCrcTable();
    for (std::uint32_t n = 0; n < 256; ++n)
        EXPECT_EQ(table[n], BitwiseEntry(n)) << n;
}

TEST(BlockCrc, CheckValues) {
    struct Case {
        std::string input;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"", 0xFFFFFFFFu},
        {"123456789", 0x340BC6D9u},
        {"The quick brown fox jumps over the lazy dog", ~0x414FA339u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BlockCrc(c.input.data(), static_cast<std::uint16_t>(c.input.size())), c.expected)
            << c.input;
        EXPECT_EQ(BlockCrcUpdatePortable(0xFFFFFFFFu, c.input.data(), c.input.size()), c.expected)
            << c.input;
    }
}

// Lengths around every size the fast paths treat differently (16-byte steps,
// 64-byte folds, the 128-byte threshold) and misaligned starts.
TEST(BlockCrc, FastPathsEqualBytewiseForAllLengthsAndAlignments) {
    const auto data = testing::RandomBytes(5000 + 16, 7);
    for (std::size_t start = 0; start < 16; ++start) {
        for (std::size_t length = 0; length <= 5000; length += (length < 300 ? 1 : 37)) {
            const std::uint8_t* p = data.data() + start;
            const std::uint32_t expected = Reference(0xFFFFFFFFu, p, length);
            ASSERT_EQ(BlockCrcUpdate(0xFFFFFFFFu, p, length), expected)
                << "start " << start << " length " << length;
            ASSERT_EQ(BlockCrcUpdatePortable(0xFFFFFFFFu, p, length), expected)
                << "start " << start << " length " << length;
        }
    }
}

TEST(BlockCrc, LargestBlockAndContinuation) {
    const auto data = testing::RandomBytes(65535, 11);
    const std::uint32_t whole = Reference(0xFFFFFFFFu, data.data(), data.size());
    EXPECT_EQ(BlockCrc(data.data(), 65535), whole);
    for (std::size_t split : {0u, 1u, 15u, 64u, 127u, 128u, 4097u, 65534u, 65535u}) {
        const std::uint32_t first = BlockCrcUpdate(0xFFFFFFFFu, data.data(), split);
        EXPECT_EQ(BlockCrcUpdate(first, data.data() + split, data.size() - split), whole) << split;
    }
}

// The fast path is taken exactly where the processor has what it needs: the
// feature bits read with cpuid agree with the compiler's own detection.
TEST(BlockCrc, FastPathWhereTheProcessorHasIt) {
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    EXPECT_EQ(BlockCrcUsesClmul(),
              __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2"));
#else
    EXPECT_FALSE(BlockCrcUsesClmul());
#endif
}

} // namespace
} // namespace telbrix
