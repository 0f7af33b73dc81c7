// A stand-in for pakrun32.exe in generator tests: pseudo-random bytes that
// begin as a PE file does and carry the stub's mark, so the generator takes
// them for a stub of ours.
#pragma once

#include "sfx/sfx.h"
#include "test_support.h"

#include <algorithm>
#include <cstring>

namespace telbrix::testing {

inline std::vector<std::uint8_t> FakeStub(std::size_t count, std::uint32_t state) {
    std::vector<std::uint8_t> bytes = RandomBytes(count, state);
    const std::size_t mark = std::strlen(StubMarkText);
    if (bytes.size() < 2 + mark) bytes.resize(2 + mark);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    const std::size_t at = (bytes.size() - mark) / 2 < 2 ? 2 : (bytes.size() - mark) / 2;
    std::copy(StubMarkText, StubMarkText + mark, bytes.begin() + static_cast<long>(at));
    return bytes;
}

} // namespace telbrix::testing
