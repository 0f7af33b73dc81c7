// The four commands of the telbrix tool. Each returns the exit status; file
// errors leave as exceptions for main to report.
#pragma once

#include "command_line.h"
#include "common/command_line.h"
#include "common/exit_status.h"
#include "platform/console_ui.h"

namespace telbrix::tool {

// Exit status of a backup that wrote its volumes but left out files or
// folders it cannot store, and of a restore that read the whole set but
// skipped files (each named on standard error).
inline constexpr int ExitFilesLeftOut = ExitIncomplete;

int ListCommand(const CommandLine& line, platform::ConsoleUi& ui);
int TestCommand(const CommandLine& line, platform::ConsoleUi& ui);
// front: the console ui that the run asks through, ending the progress line.
int RestoreCommand(const CommandLine& line, platform::ConsoleUi& ui, TLineAwareUi& front);
int BackupCommand(const CommandLine& line);

} // namespace telbrix::tool
