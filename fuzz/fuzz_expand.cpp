// ExpandBlock over arbitrary sources: the first byte picks the capacity of the
// output buffer (full size or a small one), the rest is the compressed block.
// The output buffer is allocated at exactly its capacity, so a write past it
// is a sanitizer report.
#include "codecs/lzss32.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size - 1 > 0xFFFF) return 0;
    static telbrix::ExpandWorkArea area;
    const std::size_t capacity =
        (data[0] & 0x80) ? telbrix::BlockBufferSize : static_cast<std::size_t>(data[0]) * 97;
    std::vector<std::uint8_t> source(data + 1, data + size);
    std::vector<std::uint8_t> dest(capacity);
    std::uint16_t written = 0;
    const std::uint8_t* src = source.empty() ? nullptr : source.data();
    const std::int32_t mid = telbrix::ExpandBlock(
        area, src, static_cast<std::uint16_t>(source.size()), dest.data(), written, capacity);
    if (written > capacity || mid < 0 || static_cast<std::size_t>(mid) > telbrix::BlockBufferSize)
        std::abort();
    return 0;
}
