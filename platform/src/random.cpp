// The pseudo-random source: repeatable until Randomize seeds it.
#include "internal.h"
#include "platform/system.h"

#include <chrono>
#include <cstdint>
#include <random>

namespace telbrix::platform {
namespace {

std::mt19937& Engine() {
    // Fixed starting state until Randomize, so that runs without it are
    // repeatable. On the heap, kept to the end: a static engine's 2.5 KB
    // would be stored as zeros in every Windows program (see blockcrc.cpp).
    static std::mt19937* const engine = new std::mt19937(0);
    return *engine;
}

} // namespace

void Randomize() {
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::seed_seq seq{static_cast<std::uint32_t>(now), static_cast<std::uint32_t>(now >> 32),
                      detail::SystemEntropyWord()};
    Engine().seed(seq);
}

std::uint32_t Random(std::uint32_t n) {
    if (n == 0) return 0;
    std::uniform_int_distribution<std::uint32_t> dist(0, n - 1);
    return dist(Engine());
}

} // namespace telbrix::platform
