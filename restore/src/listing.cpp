// The listing of an archive.
#include "restore/listing.h"

#include "platform/paths.h"
#include "restore/kept_files.h"

namespace telbrix {

namespace {

// Text as wide as the column or wider comes back whole, so a long value shifts the rest of its
// line and is not cut. The test also keeps the unsigned subtraction from wrapping around.
std::string RightAligned(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string LeftAligned(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

} // namespace

// Unpacks a DOS date-time: the high word holds the date, the low word the time. 0x586F6DAF splits
// into 0x586F (year 44, month 3, day 15) and 0x6DAF (hour 13, minute 45, 15 half-seconds) and
// gives "2024-03-15 13:45:30". Fields out of range give an empty string, which callers must
// handle.
std::string IsoDateTime(std::int32_t dosDateTime, char sep) {
    // Unsigned, so that the shifts bring in zeros: dates from 2044 on set the sign bit.
    const auto value = static_cast<std::uint32_t>(dosDateTime);
    const unsigned date = value >> 16;
    const unsigned time = value & 0xFFFF;
    const unsigned day = date & 0x1F, month = (date >> 5) & 0x0F;
    const unsigned hour = time >> 11, minute = (time >> 5) & 0x3F, halfSeconds = time & 0x1F;
    // A value of zero fails here, as its day is 0. The day needs no upper test, since five bits
    // hold at most 31.
    if (day < 1 || month < 1 || month > 12 || hour > 23 || minute > 59 || halfSeconds > 29)
        return "";
    std::string text = "0000-00-00 00:00:00";
    text[10] = sep;
    // Writes the digits from right to left over the zeros of the template, so a month of 3 becomes
    // "03".
    const auto put = [&text](std::size_t at, unsigned number, int digits) {
        for (int i = digits - 1; i >= 0; --i, number /= 10)
            text[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + number % 10);
    };
    put(0, 1980 + (date >> 9), 4);
    put(5, month, 2);
    put(8, day, 2);
    put(11, hour, 2);
    put(14, minute, 2);
    put(17, halfSeconds * 2, 2);
    return text;
}

std::string ListingHeader() {
    return "        Size  Date                 Attr  Path\n";
}

std::string ListingLine(const TArchiveEntry& entry) {
    std::string line = RightAligned(std::to_string(entry.Size), 12);
    line += "  ";
    // A missing date and an invalid one both end up empty and are shown as "-".
    const std::string date = entry.HasDetails ? IsoDateTime(entry.DosDateTime) : "";
    line += LeftAligned(date.empty() ? "-" : date, 19);
    line += "  ";
    line += entry.HasDetails ? AttributeText(entry.Attributes) : std::string("-   ");
    line += "  ";
    line += platform::TerminalText(entry.Path);
    if (!entry.Complete) line += "  (incomplete)";
    line += '\n';
    return line;
}

std::string ListingTotal(std::size_t files, std::int64_t bytes) {
    return CountOf(files, "file") + ", " + std::to_string(bytes) + " bytes\n";
}

std::string TestedLine(const TArchiveEntry& entry) {
    return "OK  " + platform::TerminalText(entry.Path) + "\n";
}

std::string TestedTotal(std::size_t files, std::int64_t bytes) {
    return CountOf(files, "file") + " tested, " + std::to_string(bytes) + " bytes, no errors\n";
}

std::string JsonString(const std::string& utf8) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        unsigned code = c;
        // A C1 control character is the UTF-8 pair C2 80..C2 9F.
        const bool c1 = c == 0xC2 && i + 1 < utf8.size() &&
                        static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
        // Steps over the second byte as well, or it would be written again on the next round.
        if (c1) code = static_cast<unsigned char>(utf8[++i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (code < 0x20 || code == 0x7F || c1) {
            // Codes that get here are at most 0x9F, so two hex digits after the zeros are enough.
            out += "\\u00";
            out += Hex[code >> 4];
            out += Hex[code & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Builds one object on a line of its own. Unknown details stay present as null, while a null
// result leaves its key out altogether.
std::string EntryJson(const TArchiveEntry& entry, const char* result) {
    std::string out = "{\"path\":";
    out += JsonString(platform::Cp1252ToUtf8(entry.Path));
    out += ",\"size\":";
    out += std::to_string(entry.Size);
    out += ",\"date\":";
    const std::string date = entry.HasDetails ? IsoDateTime(entry.DosDateTime, 'T') : "";
    out += date.empty() ? "null" : JsonString(date);
    out += ",\"attributes\":";
    out += entry.HasDetails ? JsonString(AttributeText(entry.Attributes)) : "null";
    out += ",\"complete\":";
    out += entry.Complete ? "true" : "false";
    if (result != nullptr) {
        out += ",\"result\":";
        out += JsonString(result);
    }
    out += "}\n";
    return out;
}

} // namespace telbrix
