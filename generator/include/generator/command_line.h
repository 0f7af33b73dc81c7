// The generator's command-line mode: the options fill the controls of the
// generator window and press its start button, through the same handlers as
// an interactive run; nobody is asked anything.
#pragma once

#include "common/exit_status.h"
#include "platform/text_stream.h"
#include "platform/ui.h"

#include <string>
#include <vector>

namespace telbrix {

// Exit status (common/exit_status.h): 0 the self-extractor was written,
// 2 the command line was wrong (or no terminal for the window), 7 an error
// was reported.

// The --help text.
std::string GeneratorUsage();

// Runs the command-line mode with args (without the program name, UTF-8).
// Messages go through ui; usage errors and failure details to err, --help
// to out. Returns the exit code.
int RunGeneratorCommandLine(const std::vector<std::string>& args, platform::UiServices& ui,
                            platform::TextOut& out, platform::TextOut& err);

} // namespace telbrix
