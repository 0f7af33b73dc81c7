// The parts of the test support that need POSIX: the environment, and
// running programs through the shell or on a pseudo-terminal.
#include "test_support.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace telbrix::testing {

// Copies the old value before changing anything, because the pointer from getenv may not survive a
// setenv. had_ keeps a variable that was set but empty apart from one that was not set, so the
// destructor knows whether to restore or remove it.
ScopedEnv::ScopedEnv(const std::string& name, const std::string& value, bool unset) : name_(name) {
    if (const char* v = std::getenv(name.c_str())) {
        had_ = true;
        old_ = v;
    }
    if (unset)
        ::unsetenv(name.c_str());
    else
        ::setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (had_)
        ::setenv(name_.c_str(), old_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

// Builds one shell line, runs it with std::system and reads the captured files back. The time
// limit comes from the timeout program, which exits with 124 when the time runs out, so a hang
// shows up as that exit code.
ProgramResult RunProgram(const std::string& dir, const std::string& prefix,
                         const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, int timeoutSeconds) {
    WriteHostFile(dir + "/stdin.txt", input);
    std::string command = "cd " + ShellQuoted(dir) + " && " + prefix + " timeout " +
                          std::to_string(timeoutSeconds) + " " + ShellQuoted(program);
    for (const std::string& arg : args)
        command += " " + ShellQuoted(arg);
    // These names are relative because the shell has already changed into dir; the reads below use
    // the full path.
    command += " <stdin.txt >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    ProgramResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto out = ReadHostFile(dir + "/stdout.txt");
    const auto err = ReadHostFile(dir + "/stderr.txt");
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    return result;
}

// Forks by hand instead of using std::system, so that the child can be given the broken pipe as
// its standard output before the shell starts.
ProgramResult RunWithBrokenOutput(const std::string& dir, const std::string& prefix,
                                  const std::string& program, const std::vector<std::string>& args,
                                  BrokenOutput how, int timeoutSeconds) {
    WriteHostFile(dir + "/stdin.txt", std::string());
    std::string command = "cd " + ShellQuoted(dir) + " && " + prefix + " timeout " +
                          std::to_string(timeoutSeconds) + " " + ShellQuoted(program);
    for (const std::string& arg : args)
        command += " " + ShellQuoted(arg);
    command += " <stdin.txt 2>stderr.txt";
    // For ReaderGone nothing is redirected here: the program inherits descriptor 1 from the shell,
    // which the child below has pointed at the pipe.
    if (how == BrokenOutput::DiskFull) command += " >/dev/full";

    int pipeEnds[2] = {-1, -1};
    if (how == BrokenOutput::ReaderGone) {
        if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
        ::close(pipeEnds[0]); // nobody will ever read
    }
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (pipeEnds[1] >= 0) {
            ::dup2(pipeEnds[1], 1);
            ::close(pipeEnds[1]);
        }
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The parent's copy of the write end is not needed once the child has its own.
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ProgramResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto err = ReadHostFile(dir + "/stderr.txt");
    result.err.assign(err.begin(), err.end());
    return result;
}

// One loop reads the terminal, watches the deadline and plays the steps, at most one step per
// pass. Reading goes on after the last step until the terminal closes, and only then is the
// program's status collected.
TerminalResult RunOnTerminal(const std::string& dir, const std::string& prefix,
                             const std::string& program, const std::vector<std::string>& args,
                             const std::vector<TerminalStep>& steps, int timeoutSeconds) {
    // exec replaces the shell, so pid is that of the started command and the signals sent below
    // reach it rather than a waiting shell.
    std::string command =
        "cd " + ShellQuoted(dir) + " && exec " + prefix + " " + ShellQuoted(program);
    for (const std::string& arg : args)
        command += " " + ShellQuoted(arg);

    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }

    TerminalResult result;
    std::size_t stepStart = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd fd{master, POLLIN, 0};
        // The 100 ms wait keeps the loop turning, so the deadline is checked even when the program
        // prints nothing.
        const int ready = ::poll(&fd, 1, 100);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) {
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break; // EIO: the program and every holder of the terminal ended
            result.screen.append(buffer, static_cast<std::size_t>(n));
        }
        // Searches all text since the previous step, not just the last read, so a waitFor split
        // over two reads is still found.
        if (result.steps < steps.size() &&
            result.screen.find(steps[result.steps].waitFor, stepStart) != std::string::npos) {
            const std::string& send = steps[result.steps].send;
            const int signal = steps[result.steps].signal;
            if (signal != 0) {
                if (::kill(pid, signal) != 0) break;
                if (signal == SIGSTOP || signal == SIGTSTP) {
                    int status = 0;
                    pid_t stopped = 0;
                    // Polls up to 200 times, 10 ms apart, which gives the two seconds; WNOHANG
                    // keeps a program that does not stop from blocking the test.
                    for (int i = 0; i < 200 && stopped == 0; ++i) {
                        stopped = ::waitpid(pid, &status, WUNTRACED | WNOHANG);
                        if (stopped == 0) ::usleep(10000);
                    }
                    termios mode{};
                    ::tcgetattr(master, &mode);
                    // The echo state is recorded before it is switched on below, so the result
                    // shows what the program left and not what this function set.
                    result.echoWhenStopped.push_back((mode.c_lflag & ECHO) != 0);
                    mode.c_lflag |= ECHO;
                    ::tcsetattr(master, TCSANOW, &mode);
                    // This waitpid has already reaped the process. Another one after the loop
                    // would fail and leave status at 0, which reads as a normal exit with code 0,
                    // hence the early return.
                    if (stopped == pid && !WIFSTOPPED(status)) {
                        // It ended instead: its status is the result.
                        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
                        if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
                        ::close(master);
                        return result;
                    }
                }
            } else if (::write(master, send.data(), send.size()) < 0) {
                break;
            }
            // The next step looks only at output read from here on; text that came in the same
            // read as this step's match is passed over.
            stepStart = result.screen.size();
            ++result.steps;
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The master side reads the mode the program left on its terminal.
    termios mode{};
    // If the mode cannot be read, echoAtEnd keeps its default of true.
    if (::tcgetattr(master, &mode) == 0) result.echoAtEnd = (mode.c_lflag & ECHO) != 0;
    ::close(master);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

bool RunningAsRoot() {
    return ::geteuid() == 0;
}

// Lowers only the soft limit; the hard limit stays as it was, so the destructor can raise the soft
// one again without privileges.
FileSizeLimit::FileSizeLimit(std::uint64_t limit) {
    rlimit current{};
    ::getrlimit(RLIMIT_FSIZE, &current);
    savedLimit_ = current.rlim_cur;
    // Ignored before the limit is lowered, so that no write can meet the new limit while the
    // signal would still end the process.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    current.rlim_cur = static_cast<rlim_t>(limit);
    ::setrlimit(RLIMIT_FSIZE, &current);
}

// Undoes the constructor in reverse: the limit goes back up first, and only then does the old
// signal handler return.
FileSizeLimit::~FileSizeLimit() {
    rlimit current{};
    ::getrlimit(RLIMIT_FSIZE, &current);
    current.rlim_cur = static_cast<rlim_t>(savedLimit_);
    ::setrlimit(RLIMIT_FSIZE, &current);
    std::signal(SIGXFSZ, previousHandler_);
}

} // namespace telbrix::testing
