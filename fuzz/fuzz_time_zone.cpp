// The POSIX back end's time zone reader over arbitrary bytes, read both as a
// compiled zone file and as a rule string: never a fault, and an offset of
// local time within a day of UTC wherever the input is accepted (a zone file
// may claim any offset, so only rule strings are held to that).
#include "time_zone.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

using namespace telbrix::platform::posix;

namespace {

// Instants around 1970, today and far away, with the extremes.
constexpr std::int64_t kInstants[] = {
    INT64_MIN,  -(std::int64_t{1} << 40), -4102444800, 0, 1752580800,
    4133980800, std::int64_t{1} << 40,    INT64_MAX};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (std::optional<TZoneData> zone = ParseZoneFile(std::span(data, size))) {
        for (std::int64_t t : kInstants)
            LocalTimeAt(*zone, t);
        for (std::int64_t t : zone->transitions)
            LocalTimeAt(*zone, t);
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (std::optional<TZoneRule> rule = ParseZoneRule(text)) {
        for (std::int64_t t : kInstants) {
            const TLocalTimeAt at = LocalTimeAt(*rule, t);
            // Hours are clamped to 24, minutes and seconds to 59.
            if (std::abs(at.offset) > 24 * 3600 + 59 * 60 + 59) std::abort();
        }
    }
    return 0;
}
