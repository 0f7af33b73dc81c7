// The command line of the telbrix tool: commands, options and operands.
#pragma once

#include "common/command_line.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace telbrix::tool {

using UsageError = TUsageError;

struct CommandLine {
    bool help = false;
    bool version = false;           // --version
    std::string command;            // list, test, restore, backup
    std::optional<std::string> key; // Windows-1252, given or read from --key-file
    std::optional<std::string> to;  // restore target as typed
    bool flat = false;
    bool overwrite = false;
    bool newer = false;
    bool compress = false;
    bool compressBest = false; // --compress=best
    std::optional<std::int64_t> volumeSize;
    std::optional<std::string> output; // backup: first volume
    std::vector<std::string> operands; // ARCHIVE, or the PATHs of backup
    // backup: per PATH, the archive path given with --as before it (as
    // typed), or nothing (stored under the drive form of its host path).
    std::vector<std::optional<std::string>> storedAs;
    bool quiet = false;   // errors only
    bool verbose = false; // backup: name each link, empty folder and date left out;
                          // restore: name each file restored and kept
    bool json = false;    // list, test: one JSON object per line
};

// Parses arguments after the program name. Options may stand anywhere after
// the command; "--" ends them; "--opt=value" and "--opt value" both work.
// Raises UsageError for unknown commands and options, options the command
// does not take, missing values and wrong operand counts, and for a key
// that cannot be used (--key-file is read here).
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// A byte count with an optional suffix k, m or g (powers of 1024).
std::int64_t ParseByteCount(const std::string& text);

// The text of --help.
std::string HelpText();

} // namespace telbrix::tool
