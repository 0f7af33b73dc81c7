// The listing of an archive as telbrix and the self-extractor print it: one
// format for both, for people (aligned columns under a header, ISO 8601
// dates) and for scripts (--json: one JSON object per line, the same
// whatever the output is).
#pragma once

#include "restore/archive_reader.h"

#include <cstdint>
#include <string>

namespace telbrix {

// "        Size  Date                 Attr  Path"
std::string ListingHeader();
// One line of the listing (UTF-8, as a terminal may show it, with its line
// end): size, date-time, attributes, path; "(incomplete)" after a file
// whose end was not found.
std::string ListingLine(const TArchiveEntry& entry);
// "2 files, 4 bytes"
std::string ListingTotal(std::size_t files, std::int64_t bytes);
// The line of a file that a test read whole: "OK  C:\DATA\A.TXT".
std::string TestedLine(const TArchiveEntry& entry);
// "2 files tested, 4 bytes, no errors"
std::string TestedTotal(std::size_t files, std::int64_t bytes);

// "YYYY-MM-DD hh:mm:ss" of a DOS date-time (local time, as stored; sep
// between the date and the time), or "" when it is no valid date.
std::string IsoDateTime(std::int32_t dosDateTime, char sep = ' ');

// text (UTF-8) as a JSON string with its quotes: quotes, backslashes and
// control characters (C1 and DEL included) escaped.
std::string JsonString(const std::string& utf8);
// A file of the archive as one JSON object on one line, with its line end:
// {"path":..,"size":..,"date":..,"attributes":..,"complete":..} and, when
// result is given, "result". date and attributes are null for a file
// stored without them; the date is ISO 8601 local time ("2024-05-17T10:20:30").
std::string EntryJson(const TArchiveEntry& entry, const char* result = nullptr);

} // namespace telbrix
