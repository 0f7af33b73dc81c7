// Encoder round trip: every block of up to BlockBufferSize bytes that CompressBlock
// encodes, at every level, comes back unchanged from ExpandBlock.
#include "codecs/lzss32.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > telbrix::BlockBufferSize) return 0;
    static telbrix::ExpandWorkArea area;
    std::vector<std::uint8_t> encoded;
    std::vector<std::uint8_t> dest(telbrix::BlockBufferSize);
    for (const telbrix::CompressLevel level :
         {telbrix::CompressLevel::Fast, telbrix::CompressLevel::Best}) {
        if (!telbrix::CompressBlock({data, size}, encoded, level)) continue;
        if (encoded.size() >= size || encoded.size() > 0xFFFF) std::abort();
        std::uint16_t written = 0;
        telbrix::ExpandBlock(area, encoded.data(), static_cast<std::uint16_t>(encoded.size()),
                             dest.data(), written);
        if (written != size || std::memcmp(dest.data(), data, size) != 0) std::abort();
    }
    return 0;
}
