// The table of result texts.
#include "restore/results.h"

#include <array>

namespace telbrix {

namespace {

// Shared by the rows whose text for a failed check is the same with and without a key.
constexpr const char* DamagedOrIncomplete = "The archive is damaged or incomplete";

// Extraction and Reason must not be null in a row, since they are used without a test; an empty
// Reason means there is nothing to explain. The two check texts may be null, as for rrCancelled.
constexpr std::array<TResultTexts, 4> Table = {{
    {rrCancelled, "cancelled", "", "Extraction cancelled", nullptr, nullptr},
    {rrInvalidSequence, "invalid record sequence",
     "the archive is damaged, or encrypted (try --key)",
     "The archive is damaged or incomplete: its records are out of order. Extraction stopped",
     DamagedOrIncomplete, DamagedOrIncomplete},
    {rrShortRead, "short read", "a volume of the set is cut short",
     "The archive is damaged or incomplete: it ends inside a record. Extraction stopped",
     DamagedOrIncomplete, DamagedOrIncomplete},
    {rrCheckMismatch, "check value mismatch",
     "the archive is damaged, or encrypted (try --key, or check the key)",
     "Check value mismatch: the archive is damaged or encrypted. Extraction stopped. An "
     "encrypted archive is extracted with the option --key KEY",
     "Check value mismatch: the archive is damaged or encrypted. An encrypted archive is tested "
     "with the option --key KEY",
     "Check value mismatch: the archive is damaged or the key is wrong"},
}};

} // namespace

// Searches the rows in order, so the first of two with one code would win. The pointer leads into
// the static table and stays valid; it is null for a code without a row, which callers must test.
const TResultTexts* ResultTexts(std::int32_t code) {
    for (const TResultTexts& entry : Table)
        if (entry.Code == code) return &entry;
    return nullptr;
}

std::string ExtractionFailureText(std::int32_t result) {
    const TResultTexts* entry = ResultTexts(result);
    if (entry == nullptr) return "Extraction stopped with result " + std::to_string(result);
    return entry->Extraction;
}

// A mismatch without a key suggests --key, while one with a key says that the key may be wrong.
std::string CheckFailureText(std::int32_t result, bool haveKey) {
    const TResultTexts* entry = ResultTexts(result);
    const char* text = entry == nullptr ? nullptr : haveKey ? entry->CheckWithKey : entry->Check;
    // Reached by an unknown code and also by rrCancelled, whose row has no check texts.
    if (text == nullptr)
        return "The archive could not be read (result " + std::to_string(result) + ")";
    return text;
}

std::string ResultExplanation(std::int32_t result, const platform::TUtf8Text& archive) {
    const TResultTexts* entry = ResultTexts(result);
    if (entry == nullptr) return "result " + std::to_string(result) + " for " + archive.Utf8();
    // For rrCancelled this gives just "cancelled", without the archive's name.
    if (*entry->Reason == '\0') return entry->Name;
    return std::string(entry->Name) + " in " + archive.Utf8() + ": " + entry->Reason;
}

} // namespace telbrix
