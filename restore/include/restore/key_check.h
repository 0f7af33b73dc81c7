// The key of an encrypted archive, checked on the set's first data block
// before anything is written, and asked for when a person can answer.
//
// An archive records neither that it is encrypted nor its key: a key is
// right when the first data block passes its check value with it. Every
// restore run makes this check before it creates the first file, so that an
// archive read without its key, or with a wrong one, writes nothing.
#pragma once

#include "platform/ui.h"
#include "restore/archive_reader.h"

namespace telbrix {

enum class TKeyCheck {
    Passed,    // the first block with data passes its check (or the set has none)
    Mismatch,  // it fails its check: encrypted and no or a wrong key, or damaged
    Undecided, // the set could not be read that far; the run will say why
};

// Reads the set's records up to its first data block that holds data,
// decodes it as the restore would (source.Encryption and EncryptionKey) and
// compares its check value. Writes nothing; never raises.
TKeyCheck CheckFirstBlock(const TArchiveSource& source);

// The texts of the key prompt.
inline constexpr const char* KeyPromptCaption = "Key";
inline constexpr const char* KeyPromptText =
    "The archive is encrypted or damaged. Enter its key (an empty answer gives up):";
inline constexpr const char* WrongKeyPromptText =
    "That key does not fit the archive, or the archive is damaged. Enter its key (an empty "
    "answer gives up):";
// Tries a person has to type the right key.
inline constexpr int KeyTries = 3;

// Makes sure the run can read the first block. Without a key and with a
// first block that fails its check, asks ui for the key (without showing
// it): KeyTries tries, each checked; Cancel or an empty answer gives up.
// Returns false when the run must end with a check value mismatch (6)
// before writing anything; true otherwise, with source.Encryption and
// source.EncryptionKey set to the key found right.
bool EnsureKey(TArchiveSource& source, platform::UiServices& ui);

} // namespace telbrix
