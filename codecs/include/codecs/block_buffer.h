// The size of one block buffer: the most data an archive block holds, the
// most its payload occupies, and the capacity of the block codec's
// intermediate stream. The restore's block buffers have this size.
#pragma once

#include <cstddef>

namespace telbrix {

inline constexpr std::size_t BlockBufferSize = 12289;

} // namespace telbrix
