// The record walk shared by the volume set's collection (the generator) and
// the count of joined volumes (the self-extractor).
#pragma once

#include "restore/volume_set.h"

#include <array>
#include <cstdint>

namespace telbrix {

// Walks the records of size bytes read through source in both framings
// (stored and padded) side by side, reading every byte at most once.
std::array<TFramingWalk, 2> WalkBothFramings(const TRangeReader& source, std::int64_t size);

} // namespace telbrix
