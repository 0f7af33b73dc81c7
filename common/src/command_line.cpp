// The shared command-line layer.
#include "common/command_line.h"

#include "common/exit_status.h"
#include "common/key_file.h"
#include "platform/errors.h"
#include "platform/paths.h"

namespace telbrix {

using namespace platform;

// Turns the reader's verdict on one argument into a TUsageError, or returns when nothing is wrong
// with its form; whether an option's value makes sense is not checked here. The messages quote
// Text, the spelling typed without its value: where "--help" takes no value, "--help=1" gives
// "--help takes no value", and an alias is shown as the alias.
void CheckArgument(const TArgument& argument, bool operandsAllowed) {
    using TKind = TArgument::TKind;
    const std::string& text = argument.Text;
    switch (argument.Kind) {
    case TKind::Option:
        return;
    case TKind::Operand:
        if (operandsAllowed) return;
        throw TUsageError("unexpected argument " + text);
    case TKind::Unknown:
        throw TUsageError("unknown option " + text);
    case TKind::MissingValue:
        throw TUsageError(text + " needs a value");
    case TKind::UnexpectedValue:
        throw TUsageError(text + " takes no value");
    }
}

// Returns ExitUsage, so that a caller can report the error and end with that status in one
// statement.
int ReportUsageError(TextOut& err, const std::string& program, const std::string& message) {
    err << program << ": " << message << "\nTry '" << program << " --help' for more information.\n";
    return ExitUsage;
}

// typed is UTF-8, the result Windows-1252. The check comes before the conversion, so that a
// character without a counterpart is refused. The message names the option but not the typed text,
// which may be a key.
std::string Windows1252Option(const std::string& option, const std::string& typed,
                              const std::string& what) {
    if (!FitsWindows1252(typed))
        throw TUsageError(option + ": holds characters that " + what +
                          " cannot hold (Windows-1252 only)");
    return Utf8ToCp1252(typed);
}

// No value in the result means that neither option was given. An empty key is refused from both
// sources, so it cannot be mistaken for that case.
std::optional<std::string> ReadKeyOption(const std::optional<std::string>& key,
                                         const std::optional<std::string>& keyFile) {
    if (key && keyFile) throw TUsageError("--key and --key-file cannot be combined");
    if (key) {
        if (key->empty()) throw TUsageError("--key needs a key");
        return Windows1252Option("--key", *key, "a key");
    }
    if (!keyFile) return std::nullopt;
    std::string text;
    try {
        text = ReadKeyFile(TypedPathToWindows(*keyFile));
    } catch (const EInOutError& e) {
        // A key file that cannot be read ends as a wrong command line, with the path and cause in
        // the message.
        throw TUsageError("--key-file: " + HostErrorText(e));
    }
    if (text.empty()) throw TUsageError("--key-file: the first line of " + *keyFile + " is empty");
    return Windows1252Option("--key-file", text, "a key");
}

// A path that has no host form is shown in its Windows spelling.
std::string ShownHostPath(const std::string& windowsPath) {
    const std::optional<std::string> host = HostPath(windowsPath);
    return host ? TerminalHostText(*host) : TerminalText(windowsPath);
}

// Builds "message: path (cause)"; an empty path or cause leaves its part out.
std::string HostErrorText(const EInOutError& error) {
    std::string text = TerminalText(error.what());
    if (!error.FileName().empty()) text += ": " + ShownHostPath(error.FileName());
    if (!error.Cause().empty()) text += " (" + TerminalHostText(error.Cause()) + ")";
    return text;
}

// Break runs before the console is used, here and in the methods below, so that a question does
// not start on an unfinished line.
TModalResult TLineAwareUi::MessageBox(TMsgDlgType type, const std::string& text,
                                      TMsgDlgButtons buttons) {
    Break();
    return console_.MessageBox(type, text, buttons);
}

std::string TLineAwareUi::InputBox(const std::string& caption, const std::string& prompt,
                                   const std::string& preset) {
    Break();
    return console_.InputBox(caption, prompt, preset);
}

bool TLineAwareUi::InputQuery(const std::string& caption, const std::string& prompt,
                              std::string& text) {
    Break();
    const bool assumeYes = console_.AssumeYes();
    // Assume-yes is off for this question only; the value read above, on or off, is put back after
    // it.
    console_.SetAssumeYes(false);
    const bool answered = console_.InputQuery(caption, prompt, text);
    console_.SetAssumeYes(assumeYes);
    return answered;
}

bool TLineAwareUi::SecretQuery(const std::string& caption, const std::string& prompt,
                               std::string& text) {
    Break();
    return console_.SecretQuery(caption, prompt, text);
}

bool TLineAwareUi::ExecuteOpenDialog(TFileDialog& dialog) {
    Break();
    return console_.ExecuteOpenDialog(dialog);
}

bool TLineAwareUi::ExecuteSaveDialog(TFileDialog& dialog) {
    Break();
    return console_.ExecuteSaveDialog(dialog);
}

} // namespace telbrix
