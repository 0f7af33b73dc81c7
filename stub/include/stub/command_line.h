// The command-line modes of a self-extractor (and of the bare stub). The
// options fill the controls of the extractor window and press its buttons,
// through the same handlers as the window on the terminal; a console policy
// answers the questions.
#pragma once

#include "common/exit_status.h"
#include "platform/console_ui.h"

#include <optional>
#include <string>
#include <vector>

namespace telbrix {

// Exit status of pakrun32.exe: see common/exit_status.h. A restore that
// ends with a result other than 0 exits with that result (1 cancelled, 3 and
// 5 damaged or incomplete, 6 check value mismatch).

// The options of one call.
struct TStubOptions {
    enum class TMode { Window, Help, Version, Info, List, Test, Extract };
    TMode Mode = TMode::Window;
    std::optional<std::string> Target; // as typed (UTF-8)
    bool Yes = false;
    std::optional<std::string> Key; // Windows-1252
    bool NoRun = false;
    bool Verbose = false; // name each existing file that was kept
    bool Quiet = false;   // errors only
    bool Json = false;    // --info, --list, --test: one JSON object per line
    // How the program was invoked (its file name), for --help and messages.
    std::string Name = "pakrun32";
};

// Parses the arguments (without the program name, UTF-8). Nothing, and the
// reason in error, when they are wrong.
std::optional<TStubOptions> ParseStubOptions(const std::vector<std::string>& args,
                                             std::string& error);

class TForm1;
// The exit status for how the last extraction run of the window ended.
int StubRunStatus(const TForm1& form);

// The --help text; name is the program as invoked.
std::string StubUsage(const std::string& name = "pakrun32");

// Runs a command-line mode against the file ownFile
// (Windows form; empty: the running program). Questions go through ui; the
// outputs of --info, --list and --test and the progress line go to out,
// failures to err. Window stands for a window that cannot be shown (no
// terminal): the file is examined and the run refused with the usage
// status. Returns the exit status.
int RunStubCommandLine(const TStubOptions& options, platform::ConsoleUi& ui, platform::TextOut& out,
                       platform::TextOut& err, const std::string& ownFile = "");

// The program: the window on the terminal without options, else the
// command-line mode. invokedAs is the program's path as it was started
// (argv[0]); its file name stands in --help and before messages. Returns the
// exit status.
int RunStub(const std::vector<std::string>& args, const std::string& invokedAs = "");

} // namespace telbrix
