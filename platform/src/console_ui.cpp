/*
 * Puts message boxes, text questions, file dialogs and secrets to the user as lines of text. Each
 * question builds a header, then either settles the answer itself, for example when the run is not
 * interactive or assumeYes_ is set, or asks through ReadLine, the one place that reads input,
 * echoes it and records its end in ended_. Where a real choice was left unanswered, NoteUnanswered
 * reports it on the error stream and the caller gets a refusal. Texts come in as Windows-1252 and
 * are shown as UTF-8; what InputQuery and SecretQuery read is turned back before the caller sees
 * it.
 */
#include "platform/console_ui.h"

#include "front_texts.h"
#include "platform/files.h"
#include "platform/forms.h"
#include "platform/paths.h"
#include "platform/terminal.h"

#include <cctype>
#include <optional>

namespace telbrix::platform {

namespace {

// Windows-1252 text with CR LF (or LF) line breaks as UTF-8 lines for the
// terminal. Texts may hold names from an archive: other control characters
// show as "?", so that none reaches the terminal as an escape sequence.
std::string TerminalLines(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    for (;;) {
        // Each round takes the piece up to the next LF and drops one CR at its end, so "a\r\nb"
        // leaves as "a\nb". A text ending in LF yields a last empty piece and so keeps its final
        // line break.
        const std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out += TerminalText(line);
        if (end == std::string::npos) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

// Cuts a header down to one line for NoteUnanswered. The limit counts bytes without the dots: with
// 70, a line of 80 bytes becomes 70 bytes and "...", 73 in all.
std::string FirstLine(const std::string& text, std::size_t limit) {
    std::string line = text.substr(0, text.find_first_of("\r\n"));
    if (line.size() > limit) line = line.substr(0, limit) + "...";
    return line;
}

// An empty line counts as blank too. Only spaces and tabs are looked at, the same two characters
// that callers skip afterwards to find the first typed letter.
bool IsBlank(const std::string& line) {
    for (char c : line)
        if (c != ' ' && c != '\t') return false;
    return true;
}

// The order matters: MessageBox shows the buttons in this order and takes the first one when the
// user just presses Enter.
std::vector<TModalResult> ButtonsOf(TMsgDlgButtons buttons) {
    switch (buttons) {
    case TMsgDlgButtons::OK:
        return {TModalResult::mrOK};
    case TMsgDlgButtons::OKCancel:
        return {TModalResult::mrOK, TModalResult::mrCancel};
    case TMsgDlgButtons::YesNoAll:
        return {TModalResult::mrYes, TModalResult::mrNo, TModalResult::mrAll};
    }
    // A value without a case above still gets one button, because MessageBox calls front() on the
    // list and needs it not to be empty.
    return {TModalResult::mrOK};
}

// The letter that answers a button: its accelerator, else its first letter
// ("OK" is O, "Abbrechen" is A; no set holds two buttons of the same letter).
char LetterOf(TModalResult button) {
    // MessageBox compares the result with the typed letter after turning that into a capital, so
    // the letter has to be a capital here as well.
    const std::string label = ButtonLabel(button);
    char letter = AcceleratorOf(label);
    if (letter == '\0' && !label.empty())
        letter = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    return letter;
}

// The answer of a box that nobody can answer: Cancel or No, OK when OK is
// the only button.
TModalResult UnansweredResult(TMsgDlgButtons buttons, bool assumeYes) {
    switch (buttons) {
    case TMsgDlgButtons::OK:
        return TModalResult::mrOK;
    case TMsgDlgButtons::OKCancel:
        return assumeYes ? TModalResult::mrOK : TModalResult::mrCancel;
    case TMsgDlgButtons::YesNoAll:
        return assumeYes ? TModalResult::mrYes : TModalResult::mrNo;
    }
    return TModalResult::mrNone;
}

// "Telbrix Archives|*.001" as "Telbrix Archives (*.001)".
std::string FilterShown(const std::string& filter) {
    // Parts between bars alternate between description and pattern, and the flag flips after each
    // one: "A|*.a|B|*.b" becomes "A (*.a), B (*.b)".
    std::string shown;
    std::size_t start = 0;
    bool description = true;
    while (start <= filter.size()) {
        std::size_t bar = filter.find('|', start);
        std::string part = filter.substr(start, bar == std::string::npos ? bar : bar - start);
        if (description) {
            if (!shown.empty()) shown += ", ";
            shown += part;
        } else {
            shown += " (" + part + ")";
        }
        description = !description;
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return Cp1252ToUtf8(shown);
}

} // namespace

// The default, on the library's standard streams, is defined apart
// (console_std.cpp), so that a program using the streams of text_stream.h
// links without the library's.
ConsoleUi::ConsoleUi(TextIn& in, TextOut& out, TextOut& err)
    : in_(in), out_(out), err_(err), interactive_(platform::InputIsTerminal()),
      outputIsTerminal_(platform::OutputIsTerminal()), styled_(platform::OutputTakesEscapes()),
      reopenAfterEnd_(interactive_) {
    // A terminal shows what is typed by itself. Input from a pipe or file leaves no trace, so
    // ReadLine repeats it to keep the output readable as question and answer.
    echoInput_ = !interactive_;
    terminalInput_ = interactive_;
}

// Takes the caller's word on whether someone can answer and does not ask the platform about the
// terminal; the flags that the other constructor derives are not set here.
ConsoleUi::ConsoleUi(TextIn& in, TextOut& out, TextOut& err, bool interactive)
    : in_(in), out_(out), err_(err), interactive_(interactive) {}

// Hands over the collected messages and leaves posted_ empty, so each message is delivered once.
std::vector<std::uint32_t> ConsoleUi::TakePostedMessages() {
    std::vector<std::uint32_t> taken;
    taken.swap(posted_);
    return taken;
}

// Nothing means the end of the input, while an empty string is a line with only Enter, and callers
// treat the two differently. Once ended_ is set, later calls return at once without printing their
// prompt, so a run whose input has run out passes through its remaining questions without waiting.
std::optional<std::string> ConsoleUi::ReadLine(const std::string& prompt) {
    if (ended_) return std::nullopt;
    // The prompt does not end in a line break, so without the flush it could still sit in the
    // buffer while the program waits for the answer.
    out_ << prompt << platform::flush;
    std::string line;
    if (!in_.ReadLine(line)) {
        // No Enter was echoed to close the prompt's line, so the break is written here; otherwise
        // the next message would continue on it.
        out_ << '\n' << platform::flush;
        // On a terminal Ctrl-D ends one answer, not the input for good: the
        // next question reads again.
        if (!reopenAfterEnd_) ended_ = true;
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (echoInput_) out_ << line << '\n';
    return line;
}

void ConsoleUi::NoteUnanswered(const std::string& question, const std::string& answer) {
    // The two streams are buffered apart. Flushing the output first keeps the note behind the
    // question it belongs to when both end up in the same place.
    out_ << platform::flush;
    err_ << texts::Unanswered(answer, question) << '\n' << platform::flush;
}

// Marks the first character that matches the accelerator in either case: "Exit" with the letter X
// becomes "E[x]it", or the x in bold and underlined when styled_ is set. Without a match the first
// character is marked.
std::string ConsoleUi::Accelerated(const std::string& label) const {
    const std::string plain = Cp1252ToUtf8(StripAccelerator(label));
    const char letter = AcceleratorOf(label);
    std::size_t at = std::string::npos;
    if (letter != '\0') {
        for (std::size_t i = 0; i < plain.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(plain[i])) == letter) {
                at = i;
                break;
            }
    }
    if (at == std::string::npos) at = 0;
    // Must come before the lines below: on an empty label substr(at + 1) would start past the end
    // and throw.
    if (plain.empty()) return plain;
    if (styled_)
        return plain.substr(0, at) + "\x1b[1;4m" + plain[at] + "\x1b[0m" + plain.substr(at + 1);
    return plain.substr(0, at) + "[" + plain[at] + "]" + plain.substr(at + 1);
}

TModalResult ConsoleUi::MessageBox(TMsgDlgType type, const std::string& text,
                                   TMsgDlgButtons buttons) {
    const std::string header = "[" + Cp1252ToUtf8(MsgDlgCaption(type)) + "] " + TerminalLines(text);
    const std::vector<TModalResult> offered = ButtonsOf(buttons);

    // A box with only OK asks nothing, so unless noticesWait_ is set it is printed and answered
    // without waiting for Enter.
    const bool notice = buttons == TMsgDlgButtons::OK && !noticesWait_;
    if (!Interactive() || assumeYes_ || notice) {
        // Errors of a run without a terminal, or of a command-line run,
        // belong on standard error.
        if (type == TMsgDlgType::mtError && (!interactive_ || notice)) {
            out_ << platform::flush;
            err_ << header << '\n' << platform::flush;
        } else if (notice) {
            // A command-line run's result is a plain line.
            if (!quiet_) out_ << TerminalLines(text) << '\n' << platform::flush;
        } else {
            out_ << header << '\n' << platform::flush;
        }
        const TModalResult answer = UnansweredResult(buttons, assumeYes_);
        // With a single button there was no choice to make, so only boxes with more than one say
        // which answer was taken.
        if (offered.size() > 1) {
            const std::string label = texts::AnswerName(answer);
            if (assumeYes_)
                out_ << texts::AssumedAnswer(label) << '\n' << platform::flush;
            else
                NoteUnanswered(FirstLine(header, 70), label);
        }
        return answer;
    }

    out_ << header << '\n';
    std::string choices;
    for (TModalResult button : offered) {
        std::string label = ButtonLabel(button);
        // Marks the first letter of a label without an accelerator, the letter LetterOf falls back
        // to, so that the letter shown is the one accepted.
        if (AcceleratorOf(label) == '\0') label = "&" + label;
        if (!choices.empty()) choices += "  ";
        choices += Accelerated(label);
    }
    const std::string defaultLabel = Cp1252ToUtf8(StripAccelerator(ButtonLabel(offered.front())));
    const std::string prompt = "  " + choices + "  (Enter: " + defaultLabel + ") > ";
    for (;;) {
        std::optional<std::string> line = ReadLine(prompt);
        if (!line) {
            // The end of the input is not consent: it gives Cancel or No, while an empty line
            // takes the first button, OK or Yes.
            const TModalResult answer = UnansweredResult(buttons, false);
            if (offered.size() > 1)
                NoteUnanswered(FirstLine(header, 70), texts::AnswerName(answer));
            return answer;
        }
        if (IsBlank(*line)) return offered.front();
        // Always finds a character, since IsBlank has just ruled out lines of nothing but spaces
        // and tabs.
        std::size_t first = line->find_first_not_of(" \t");
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which bytes above 127 can be where char is signed.
        const char typed =
            static_cast<char>(std::toupper(static_cast<unsigned char>((*line)[first])));
        for (TModalResult button : offered) {
            if (typed == LetterOf(button)) return button;
            // Y means Yes whatever letter the button's label carries.
            if (typed == 'Y' && button == TModalResult::mrYes) return button;
        }
        out_ << texts::TypeALetter;
    }
}

std::string ConsoleUi::InputBox(const std::string& caption, const std::string& prompt,
                                const std::string& preset) {
    // The caller cannot tell a refused question from an accepted preset, as InputQuery leaves the
    // text alone in both cases; use InputQuery where that matters.
    std::string text = preset;
    InputQuery(caption, prompt, text);
    return text;
}

// The text is the preset on entry and the answer on return. On false it is unchanged.
bool ConsoleUi::InputQuery(const std::string& caption, const std::string& prompt,
                           std::string& text) {
    const std::string header = "[" + Cp1252ToUtf8(caption) + "] " + TerminalLines(prompt);
    if (!Interactive() || assumeYes_) {
        out_ << header << '\n';
        // With assumeYes_ the preset counts as the answer, even an empty one, and is printed so
        // that the output shows what was used.
        if (assumeYes_) {
            out_ << texts::AssumedAnswer("\"" + TerminalLines(text) + "\"") << '\n'
                 << platform::flush;
            return true;
        }
        out_ << platform::flush;
        NoteUnanswered(FirstLine(header, 70), texts::AnswerName(TModalResult::mrCancel));
        return false;
    }
    out_ << header << '\n';
    const std::string hint = text.empty() ? std::string(texts::InputEmptyPrompt)
                                          : texts::InputPrompt(TerminalLines(text));
    std::optional<std::string> line = ReadLine(hint);
    if (!line) {
        NoteUnanswered(FirstLine(header, 70), texts::AnswerName(TModalResult::mrCancel));
        return false;
    }
    if (line->empty()) return true; // the preset stays
    // A line of spaces is the way to clear a preset, since plain Enter keeps it: with the preset
    // "abc", one space and Enter gives an empty text.
    text = IsBlank(*line) ? std::string() : Utf8ToCp1252(*line);
    return true;
}

bool ConsoleUi::ExecuteOpenDialog(TFileDialog& dialog) {
    return ExecuteFileDialog(dialog, false);
}

bool ConsoleUi::ExecuteSaveDialog(TFileDialog& dialog) {
    return ExecuteFileDialog(dialog, true);
}

// Asks until a name passes every check or the input ends. The dialog's FileName is written only on
// success, so a refused dialog keeps its old name.
bool ConsoleUi::ExecuteFileDialog(TFileDialog& dialog, bool save) {
    std::string header = "[" + Cp1252ToUtf8(dialog.Title) + "]";
    if (!dialog.Filter.empty()) header += " " + FilterShown(dialog.Filter);
    const std::string cancel = texts::AnswerName(TModalResult::mrCancel);
    // Unlike InputQuery, assumeYes_ does not accept the preset here: the dialog counts as
    // cancelled.
    if (!Interactive() || assumeYes_) {
        out_ << header << '\n' << platform::flush;
        NoteUnanswered(header, cancel);
        return false;
    }
    const std::string baseDir = DialogBaseDir(dialog.InitialDir);
    const std::string preset = DialogPresetShown(dialog.FileName, baseDir);
    out_ << header << '\n';
    for (;;) {
        std::string prompt = texts::FileName;
        if (!preset.empty()) prompt += " (Enter: " + preset + ")";
        prompt += " > ";
        std::optional<std::string> line = ReadLine(prompt);
        if (!line) {
            NoteUnanswered(header, cancel);
            return false;
        }
        // The preset stands in the dialog's directory; a name the user types
        // is taken as a shell takes it, from the current directory.
        const bool takePreset = IsBlank(*line);
        std::string typed = takePreset ? preset : *line;
        // Reached with an empty name only when Enter was pressed and there is no preset to take.
        if (typed.empty()) continue;
        std::string chosen = DialogChosenName(typed, takePreset ? baseDir : HostCurrentDir());
        const std::string name = ExtractFileName(chosen);
        // The extension is added before the checks below, so they test the final name. When saving
        // with DefaultExt "001", "backup" becomes "backup.001", while "my.backup" already has a
        // dot and stays.
        if (save && !dialog.DefaultExt.empty() && !name.empty() &&
            name.find('.') == std::string::npos)
            chosen += "." + dialog.DefaultExt;
        const std::string shown = Cp1252ToUtf8(chosen);
        if (name.empty() || DirectoryExists(chosen)) {
            out_ << texts::GiveAFileName;
            continue;
        }
        if ((dialog.Options & ofFileMustExist) && !FileExists(chosen)) {
            out_ << "  " << shown << texts::FileNotFound;
            continue;
        }
        if ((dialog.Options & (ofPathMustExist | ofFileMustExist)) &&
            !DirectoryExists(ExtractFilePath(chosen))) {
            out_ << "  " << shown << texts::PathNotFound;
            continue;
        }
        if (save && (dialog.Options & ofOverwritePrompt) && FileExists(chosen)) {
            out_ << "  " << shown << texts::AlreadyExists;
            std::optional<std::string> answer =
                ReadLine(texts::Replace + Accelerated(ButtonLabel(TModalResult::mrYes)) + "  " +
                         Accelerated(ButtonLabel(TModalResult::mrNo)) + " > ");
            // The end of the input here cancels the whole dialog, not just the replacement.
            if (!answer) {
                NoteUnanswered(header, cancel);
                return false;
            }
            const std::size_t first = answer->find_first_not_of(" \t");
            // A blank answer counts as N, so Enter alone never replaces a file, although it takes
            // the first button in MessageBox.
            const char c =
                first == std::string::npos
                    ? 'N'
                    : static_cast<char>(std::toupper(static_cast<unsigned char>((*answer)[first])));
            // Only J or Y replaces the file; any other answer goes back to the question for the
            // name.
            if (c != 'J' && c != 'Y') continue;
        }
        dialog.FileName = chosen;
        return true;
    }
}

// --- Secrets -------------------------------------------------------------------

namespace {

void Wipe(std::string& text) {
    for (char& c : text)
        c = '\0';
    text.clear();
}

} // namespace

// False leaves the text unchanged. An empty line is also false, so a caller that gets true has at
// least one typed character.
bool ConsoleUi::SecretQuery(const std::string& caption, const std::string& prompt,
                            std::string& text) {
    const std::string header = "[" + Cp1252ToUtf8(caption) + "] " + TerminalLines(prompt);
    out_ << header << '\n';
    // "Ask nothing" answers no secret: there is no preset to take.
    if (!Interactive() || assumeYes_) {
        out_ << flush;
        NoteUnanswered(FirstLine(header, 70), texts::AnswerName(TModalResult::mrCancel));
        return false;
    }
    std::optional<std::string> line;
    {
        // The inner block limits the life of this object to the one read.
        std::optional<TEchoOff> quiet;
        if (terminalInput_) quiet.emplace();
        // The flag is put back after the read, because later questions share it and still need
        // their echo.
        const bool echo = echoInput_;
        echoInput_ = false; // the secret is never repeated on the output
        line = ReadLine(texts::SecretPrompt);
        echoInput_ = echo;
    }
    if (!line || line->empty()) return false;
    text = Utf8ToCp1252(*line);
    Wipe(*line);
    return true;
}

} // namespace telbrix::platform
