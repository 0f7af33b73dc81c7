// The generator's command-line mode: the options fill the controls of the
// generator window and press its start button, through the same handlers as
// an interactive run; nobody is asked anything.
#pragma once

#include "platform/ui.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace telbrix {

// Exit codes of the generator.
inline constexpr int ExitGenerated = 0; // the self-extractor was written
inline constexpr int ExitFailed = 1;    // an error message was shown
inline constexpr int ExitUsage = 2;     // the command line was wrong

// The --help text.
std::string GeneratorUsage();

// Runs the command-line mode with args (without the program name, UTF-8).
// Messages go through ui; usage errors and failure details to err, --help
// to out. Returns the exit code.
int RunGeneratorCommandLine(const std::vector<std::string>& args, platform::UiServices& ui,
                            std::ostream& out, std::ostream& err);

} // namespace telbrix
