// The exit statuses of the three programs, in one table: the programs
// return these codes, their --help prints the table and the manual pages
// carry the same words (a test compares them).
#pragma once

#include <span>
#include <string>

namespace telbrix {

inline constexpr int ExitDone = 0;
inline constexpr int ExitCancelled = 1;
inline constexpr int ExitUsage = 2;
inline constexpr int ExitDamaged = 3;   // invalid record sequence
inline constexpr int ExitNoArchive = 4; // a bare stub: the file holds no archive
inline constexpr int ExitShortRead = 5;
inline constexpr int ExitCheckMismatch = 6;
inline constexpr int ExitError = 7;
// Not everything was done: files were left out, skipped or kept.
inline constexpr int ExitIncomplete = 8;
// A self-extractor that was cut short (a download that stopped) or changed.
inline constexpr int ExitDamagedSelfExtractor = 9;

// The programs, as a set of bits.
enum TProgram : unsigned {
    ProgramTelbrix = 1,
    ProgramGenerator = 2,
    ProgramSelfExtractor = 4,
};

struct TExitStatus {
    int Code;
    unsigned Programs; // TProgram bits of the programs that end with it
    const char* Meaning;
};

// Every status, in the order of the codes; a code may have one entry per
// program where its meaning differs.
std::span<const TExitStatus> ExitStatuses();

// The "Exit status:" part of a program's --help: one paragraph per code,
// wrapped below 80 columns.
std::string ExitStatusHelp(TProgram program);

} // namespace telbrix
