// The restore's result codes and their texts: one table, from which the
// stub's extraction and check messages and the telbrix tool's explanations
// are all taken. Texts are English (ASCII).
#pragma once

#include "platform/utf8_text.h"

#include <cstdint>
#include <string>

namespace telbrix {

// Result codes of Restore, TestArchive and the record reader's walk.
enum TRestoreResult : std::int32_t {
    rrDone = 0,
    rrCancelled = 1,
    rrInvalidSequence = 3,
    rrShortRead = 5,
    rrCheckMismatch = 6,
};

struct TResultTexts {
    std::int32_t Code;
    // What happened, in the tool's words ("invalid record sequence").
    const char* Name;
    // The tool's reason after "<name> in <archive>: ".
    const char* Reason;
    // The stub's message when an extraction ends with this code.
    const char* Extraction;
    // The stub's message when --list or --test ends with this code, without
    // and with a key given.
    const char* Check;
    const char* CheckWithKey;
};

// The entry of a result code other than 0; null for codes the restore never
// returns.
const TResultTexts* ResultTexts(std::int32_t code);

// The stub's message for an extraction that ended with result (not 0).
std::string ExtractionFailureText(std::int32_t result);
// The stub's message for --list or --test that ended with result (not 0).
std::string CheckFailureText(std::int32_t result, bool haveKey);
// The tool's explanation of result for the set whose first volume is
// archive (UTF-8).
std::string ResultExplanation(std::int32_t result, const platform::TUtf8Text& archive);

} // namespace telbrix
