// What the command lines of telbrix, pakmak32 and the self-extractor share
// beyond splitting the arguments (options.h): one kind of usage error and one
// way to report it, the key options, and the front end that ends a progress
// line before it asks. Free of the C++ stream library, as the stub carries it.
#pragma once

#include "common/options.h"
#include "common/progress_line.h"
#include "platform/console_ui.h"
#include "platform/errors.h"
#include "platform/text_stream.h"

#include <exception>
#include <optional>
#include <string>

namespace telbrix {

// A command line that cannot be used; the message says why (UTF-8). Not a
// std::runtime_error: that would bring the C++ library's second string
// implementation into every self-extractor.
class TUsageError : public std::exception {
  public:
    explicit TUsageError(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
};

// Raises TUsageError for an argument that is no known option with its value
// in the words all three programs use: "unknown option --x", "--x needs a
// value", "--x takes no value", "unexpected argument x". Operands are
// accepted only when operandsAllowed.
void CheckArgument(const TArgument& argument, bool operandsAllowed = false);

// Writes "PROGRAM: MESSAGE" and "Try 'PROGRAM --help' for more information."
// to err and returns ExitUsage.
int ReportUsageError(platform::TextOut& err, const std::string& program,
                     const std::string& message);

// The key of --key KEY or --key-file FILE (the first line of FILE), both as
// typed (UTF-8), in Windows-1252; nothing when neither was given. Raises
// TUsageError when both are given, the key is empty or holds characters that
// Windows-1252 cannot hold, or the file cannot be read.
std::optional<std::string> ReadKeyOption(const std::optional<std::string>& key,
                                         const std::optional<std::string>& keyFile);

// Text typed for an option (UTF-8) in Windows-1252; raises TUsageError
// ("OPTION: holds characters that WHAT cannot hold (Windows-1252 only)")
// when a character would be lost.
std::string Windows1252Option(const std::string& option, const std::string& typed,
                              const std::string& what = "an archive");

// A Windows-form path of the host (Z:\srv\x, or a mapped drive's) in
// the host's own form for a message (/srv/x), as a terminal may show it;
// a path that no host path names stays in its drive form.
std::string ShownHostPath(const std::string& windowsPath);

// An I/O error for a command-line message (UTF-8): the system's text, the
// file in the host's form, the cause in brackets ("Ungültiger Dateiname:
// /nonexistent/TELBX.001 (...)").
std::string HostErrorText(const platform::EInOutError& error);

// Forwards every service to the console, ending the progress line (when
// there is one) before anything is asked or shown, so that a question never
// stands after a half-drawn progress line. The one input query of a run (a
// temporary drive when the space is short) is asked of a person even under
// --yes: --yes confirms overwriting, not a run that would fail later; nobody
// there, it stops the run before anything is written.
class TLineAwareUi : public platform::UiServices {
  public:
    explicit TLineAwareUi(platform::ConsoleUi& console, TProgressLine* line = nullptr)
        : console_(console), line_(line) {}
    void SetLine(TProgressLine* line) { line_ = line; }
    platform::ConsoleUi& Console() { return console_; }

    platform::TModalResult MessageBox(platform::TMsgDlgType type, const std::string& text,
                                      platform::TMsgDlgButtons buttons) override;
    std::string InputBox(const std::string& caption, const std::string& prompt,
                         const std::string& preset) override;
    bool InputQuery(const std::string& caption, const std::string& prompt,
                    std::string& text) override;
    bool SecretQuery(const std::string& caption, const std::string& prompt,
                     std::string& text) override;
    bool ExecuteOpenDialog(platform::TFileDialog& dialog) override;
    bool ExecuteSaveDialog(platform::TFileDialog& dialog) override;
    void ProcessMessages() override { console_.ProcessMessages(); }
    void SetBusyCursor(bool busy) override { console_.SetBusyCursor(busy); }
    void PostMessage(std::uint32_t message) override { console_.PostMessage(message); }
    void CloseMainWindow() override { console_.CloseMainWindow(); }

  private:
    void Break() {
        if (line_ != nullptr) line_->Break();
    }
    platform::ConsoleUi& console_;
    TProgressLine* line_;
};

} // namespace telbrix
