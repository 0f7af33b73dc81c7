// System services: environment, processes, file times, the clock, text
// formatting and the random source.
#pragma once

#include "platform/handle.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace telbrix::platform {

// Value of an environment variable (at most 254 characters, Windows-1252),
// empty when not set. "TMP" names the temporary directory in drive form, so
// that drive-based rules (free space, the volume) measure it; what "windir"
// answers is the back end's (see its documentation).
std::string GetEnvironmentVariable(const std::string& name);

// The program's command-line arguments after its name, in UTF-8 (the form
// in which a terminal hands over what was typed). Windows gives main() its
// arguments in the machine's code page, which cannot hold every name; there
// they are read from the program's wide command line instead.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Splits a Windows command line by the Windows quoting rules (as the C
// run-time's argument parser does: quotes group, backslashes escape quotes
// only before a quote).
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// A started program. Moves, is not copied; a process that is never waited
// for is left running.
class TProcess {
  public:
    TProcess() = default;
    ~TProcess() = default;
    TProcess(const TProcess&) = delete;
    TProcess& operator=(const TProcess&) = delete;
    TProcess(TProcess&&) noexcept = default;
    TProcess& operator=(TProcess&&) noexcept = default;

    // Starts the program named by the first token of a Windows command line
    // (a path with a drive as the platform maps it; a bare name is searched
    // on PATH), with the other tokens as its arguments, without a shell, in
    // the caller's environment and current directory. showCmd and
    // creationFlags are the Windows ones; a back end without them ignores
    // them.
    bool Start(const std::string& commandLine, int showCmd, std::uint32_t creationFlags);
    // Why the last Start failed, for a message: "not found", "not a
    // program", "no permission", "the command line names no program", or
    // the system's error number; empty after a Start that succeeded.
    const std::string& StartError() const { return startError_; }
    // Waits without a time limit; the exit code (a back end with signals
    // reports 128 + the signal number for a program they killed).
    std::uint32_t Wait();

  private:
    TProcessHandle handle_;
    std::string startError_;
};

// While the object lives and is armed, every way of ending the process from
// outside that the process can notice (an interrupt, a request to end it, a
// closed terminal, a crash, ...) first deletes its file and then removes its
// directory if it is empty (Windows-form paths; an empty directory names
// none); the process then ends as it would have. For temporary files that
// must not outlive a run; only an end that cannot be noticed (a forced kill,
// a power cut) leaves them. What the process ignores stays ignored. Up to
// MaxAtOnce objects may be armed at once (the self-extractor's temporary
// copy and the file being restored), each removing its own; one armed
// beyond that removes nothing. The back end lists what it catches.
class TRemoveOnInterrupt {
  public:
    static constexpr std::size_t MaxAtOnce = 4;
    // Not armed: removes nothing until Arm.
    TRemoveOnInterrupt();
    // Armed for file and directory.
    TRemoveOnInterrupt(const std::string& file, const std::string& directory);
    ~TRemoveOnInterrupt();
    TRemoveOnInterrupt(const TRemoveOnInterrupt&) = delete;
    TRemoveOnInterrupt& operator=(const TRemoveOnInterrupt&) = delete;

    // Removes file and directory from now on, in place of what it removed
    // before. Cheap: a run arms one object for each file it writes.
    void Arm(const std::string& file, const std::string& directory);
    // Removes nothing from now on (the file was kept, or is gone).
    void Disarm();

  private:
    int slot_ = -1;
};

// Writes to a pipe whose reader has gone fail with an error (EPIPE) instead
// of ending the process by SIGPIPE, so that a program can finish its work and
// clean up when its output is cut short (`--list | head -1`).
void IgnoreBrokenPipe();

// How many processors the process may run on now (its affinity, not the
// machine's count); at least 1. Work is split across threads only when more
// than one is there.
unsigned ProcessorsAvailable();

// File times: Windows FILETIME values (100 ns since 1601-01-01 UTC).
bool DosDateTimeToFileTime(std::uint16_t date, std::uint16_t time, std::uint64_t& fileTime);
bool FileTimeToDosDateTime(std::uint64_t fileTime, std::uint16_t& date, std::uint16_t& time);
// Local time to UTC and back, with the offset from UTC in force now.
bool LocalFileTimeToFileTime(std::uint64_t local, std::uint64_t& utc);
bool FileTimeToLocalFileTime(std::uint64_t utc, std::uint64_t& local);

// Date-time values count days since 1899-12-30 00:00 (one hour is 1/24).
using TDateTime = double;
// Local date-time now, to the millisecond.
TDateTime Now();
// "c": the short date dd.mm.yyyy, then, unless the time is exactly midnight,
// a blank and the long time hh:nn:ss. "h:nn:ss": hours of the time of day
// without a leading zero, minutes and seconds with two digits.
std::string FormatDateTime(const std::string& format, TDateTime value);
// Replaces the first "%s" of format by argument.
std::string Format(const std::string& format, const std::string& argument);
std::string IntToStr(std::int64_t value);

// The pseudo-random source: Randomize re-seeds it from the clock; Random(n)
// draws uniformly from 0 to n - 1.
void Randomize();
std::uint32_t Random(std::uint32_t n);

} // namespace telbrix::platform
