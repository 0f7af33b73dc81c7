// Shared helpers for the test programs: a private temporary directory per
// test, a scoped environment variable, and small file helpers on host paths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace telbrix::testing {

// A fresh directory below the host's temporary directory, removed with all
// its contents when the object goes out of scope.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Host path of the directory, without a trailing slash.
    const std::string& path() const { return path_; }
    // Host path of a name below the directory.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Sets (or, with unset = true, removes) an environment variable for the
// lifetime of the object and restores the previous value afterwards.
class ScopedEnv {
  public:
    ScopedEnv(const std::string& name, const std::string& value, bool unset = false);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

// Compares actual with the golden file tests/golden/<name> byte for byte (a
// test failure names the file); with TELBRIX_UPDATE_GOLDEN=1 in the
// environment it writes the file instead, to be reviewed as a change.
void ExpectGolden(const std::string& name, const std::string& actual);

std::vector<std::uint8_t> ReadHostFile(const std::string& hostPath);
void WriteHostFile(const std::string& hostPath, const std::vector<std::uint8_t>& bytes);
void WriteHostFile(const std::string& hostPath, const std::string& text);
bool HostFileExists(const std::string& hostPath);
std::vector<std::uint8_t> Bytes(const std::string& text);
// Deterministic pseudo-random bytes (xorshift), for fixtures.
std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint32_t state);
// An archive volume of exactly count bytes (at least 194) whose records are
// framed right: header, short file record, one stored block of random bytes,
// end-of-file and end-of-set. Only the block's check value is wrong, so it is
// for tests that embed a volume without restoring it.
std::vector<std::uint8_t> FramedVolumeBytes(std::size_t count, std::uint32_t state);
// What a program run by RunProgram left: its exit status and its output.
struct ProgramResult {
    int exitCode = -1; // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// text in single quotes for the shell.
std::string ShellQuoted(const std::string& text);

// Runs program with args through the shell in directory dir: prefix stands
// before the program (environment assignments such as "env A=b", a ulimit),
// input is its standard input from a file (so there is no terminal on any
// stream), and a time limit makes a hang fail instead of blocking the tests.
// Standard output and error are captured through files in dir.
ProgramResult RunProgram(const std::string& dir, const std::string& prefix,
                         const std::string& program, const std::vector<std::string>& args,
                         const std::string& input = "", int timeoutSeconds = 120);

// Runs like RunProgram (no input), but with a standard output that fails:
// a pipe whose reader was closed before the program started (every write
// fails with EPIPE, or raises SIGPIPE where the program does not ignore it),
// or a full disk (/dev/full). out stays empty.
enum class BrokenOutput { ReaderGone, DiskFull };
ProgramResult RunWithBrokenOutput(const std::string& dir, const std::string& prefix,
                                  const std::string& program, const std::vector<std::string>& args,
                                  BrokenOutput how, int timeoutSeconds = 120);

// A session on a terminal: the program runs on a pseudo-terminal (standard
// input, output and error), and each step waits until the output written
// since the previous step holds waitFor, then types send (a Ctrl-C there
// interrupts the program as a user's would). After the last step the
// session reads until the program ends; the time limit kills a hang. A
// step with a signal sends that signal to the program instead of typing. A
// stop signal (SIGSTOP, SIGTSTP) waits until the program has stopped and
// then switches the terminal's echo on, as a shell does for its own prompt
// when a job stops (a SIGTSTP that the program cannot take, as in an
// orphaned process group, is waited for two seconds).
struct TerminalStep {
    std::string waitFor;
    std::string send;
    int signal = 0;
};
struct TerminalResult {
    int exitCode = -1;     // -1 when it did not exit normally
    int signal = 0;        // the signal that ended it, 0 when it exited
    std::string screen;    // everything the terminal showed, input echo included
    std::size_t steps = 0; // steps whose text appeared
    // Whether the terminal echoed typed keys when the program had ended,
    // and, for each stop signal step, when the program had stopped.
    bool echoAtEnd = true;
    std::vector<bool> echoWhenStopped;
};
TerminalResult RunOnTerminal(const std::string& dir, const std::string& prefix,
                             const std::string& program, const std::vector<std::string>& args,
                             const std::vector<TerminalStep>& steps, int timeoutSeconds = 60);

// True when the process runs as root (some permission tests behave differently).
bool RunningAsRoot();

// Lets files of this process grow to at most limit bytes while it lives; a
// write beyond fails (EFBIG) instead of raising a signal.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(std::uint64_t limit);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    std::uint64_t savedLimit_ = 0;
    void (*previousHandler_)(int) = nullptr;
};

} // namespace telbrix::testing
