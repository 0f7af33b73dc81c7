// The texts of the terminal front ends (the window on the terminal and the
// line-based questions of the command-line modes), in one place and one
// language, English, as UTF-8.
//
// They are ours, not the programs': box captions ("Fehler", "Bestätigen"),
// button labels ("&Ja", "Abbrechen") and the I/O messages belong to the
// programs and to the file layer and stay as they are, in their own tables.
#pragma once

#include "platform/ui.h"

#include <string>

namespace telbrix::platform::texts {

// --- The window on the terminal -------------------------------------------
// The key line at the window's foot.
inline constexpr const char* Busy = "Please wait ...";
inline constexpr const char* KeysChoose = "Key: choose";
inline constexpr const char* KeysEnter = "   Enter: ";
inline constexpr const char* KeysHints = "   ?: hints   ";
inline constexpr const char* KeysEndByEscape = "Esc: quit";
inline constexpr const char* KeysEndByInput = "end of input: quit";
// A key that names no control; a control that cannot be used now.
inline std::string NoFunction(const std::string& typed) {
    return "Nothing on \"" + typed + "\" (? shows the keys)";
}
inline constexpr const char* DisabledSuffix = ": disabled";
inline constexpr const char* DisabledMark = " (disabled)";
// Editing a text field.
inline constexpr const char* MemoHint =
    "  New lines; a line of only \".\" ends them. Enter at once: keep, \".\" at once: "
    "empty, Ctrl-D: cancel\n";
inline constexpr const char* OutsideCp1252Becomes =
    "  (characters outside Windows-1252 become \"?\")\n";
inline constexpr const char* EditEmptyPrompt = "  (Ctrl-D: cancel) > ";
inline std::string EditPrompt(const std::string& current) {
    return "  Enter: keep \"" + current + "\", blank: empty, Ctrl-D: cancel\n  > ";
}
inline constexpr const char* OnlyCp1252 = "  Only characters of Windows-1252 can be used.\n";
inline std::string CutTo(std::size_t length) {
    return "Cut to " + std::to_string(length) + " characters";
}
inline constexpr const char* PressEnter = "  (Enter) ";

// --- Questions on the command line ----------------------------------------
// The answer a question took without a person, by its button.
inline std::string AnswerName(TModalResult answer) {
    switch (answer) {
    case TModalResult::mrOK:
        return "OK";
    case TModalResult::mrCancel:
        return "Cancel";
    case TModalResult::mrYes:
        return "Yes";
    case TModalResult::mrNo:
        return "No";
    case TModalResult::mrAll:
        return "All";
    case TModalResult::mrNone:
        break;
    }
    return "none";
}
// A question nobody can answer, and the answer it took.
inline std::string Unanswered(const std::string& answer, const std::string& question) {
    return "Nobody to answer (no terminal or end of input), answer \"" + answer + "\": " + question;
}
// The answer "assume yes" (--yes) gave.
inline std::string AssumedAnswer(const std::string& answer) {
    return "  -> " + answer + " (assumed)";
}
inline constexpr const char* TypeALetter = "  Please type one of the letters.\n";
inline constexpr const char* InputEmptyPrompt = "  (Ctrl-D: cancel) > ";
inline std::string InputPrompt(const std::string& preset) {
    return "  Enter: \"" + preset + "\", blank: empty, Ctrl-D: cancel\n  > ";
}
inline constexpr const char* SecretPrompt = "  (empty or Ctrl-D: cancel) > ";
// The file dialog.
inline constexpr const char* FileName = "  File name";
inline constexpr const char* GiveAFileName = "  Please give a file name.\n";
inline constexpr const char* FileNotFound = ": file not found\n";
inline constexpr const char* PathNotFound = ": path not found\n";
inline constexpr const char* AlreadyExists = " exists already.\n";
inline constexpr const char* Replace = "  Replace? ";

} // namespace telbrix::platform::texts
