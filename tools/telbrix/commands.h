// The four commands of the telbrix tool. Each returns the exit status; file
// errors leave as exceptions for main to report.
#pragma once

#include "command_line.h"
#include "progress.h"

namespace telbrix::tool {

// Exit status of a backup that wrote its volumes but left out files or
// folders it cannot store, and of a restore that read the whole set but
// skipped files (each named on standard error).
inline constexpr int ExitFilesLeftOut = 8;

int ListCommand(const CommandLine& line, ToolUi& ui);
int TestCommand(const CommandLine& line, ToolUi& ui);
int RestoreCommand(const CommandLine& line, ToolUi& ui);
int BackupCommand(const CommandLine& line);

} // namespace telbrix::tool
