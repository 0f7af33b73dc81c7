#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace telbrix::testing {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/telbrix-test-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // Make everything writable first so that read-only fixtures can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_symlink())
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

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

std::vector<std::uint8_t> ReadHostFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + hostPath);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteHostFile(const std::string& hostPath, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + hostPath);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void WriteHostFile(const std::string& hostPath, const std::string& text) {
    WriteHostFile(hostPath, Bytes(text));
}

bool HostFileExists(const std::string& hostPath) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(hostPath, ec));
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<std::uint8_t> FramedVolumeBytes(std::size_t count, std::uint32_t state) {
    // Tag and body sizes of the records: header 2 + 93, short file 2 + 81,
    // block 2 + 10 + payload, end-of-file 2, end-of-set 2.
    constexpr std::size_t Frame = 95 + 83 + 12 + 2 + 2;
    if (count < Frame) throw std::invalid_argument("FramedVolumeBytes: at least 194 bytes");
    const std::size_t payload = count - Frame;
    if (payload > 12289) throw std::invalid_argument("FramedVolumeBytes: at most 12483 bytes");
    std::vector<std::uint8_t> out;
    const auto le16 = [&](std::size_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    le16(0);
    out.resize(out.size() + 87);
    le16(payload); // the total, little-endian 32-bit
    le16(0);
    le16(0);
    le16(1);
    const std::string path = "C:\\FIXTURE.BIN";
    out.push_back(static_cast<std::uint8_t>(path.size()));
    out.insert(out.end(), path.begin(), path.end());
    out.resize(out.size() + 80 - path.size());
    le16(2);
    out.insert(out.end(), {0, 0, 0, 0, 0, 0});
    le16(payload);
    le16(payload);
    const std::vector<std::uint8_t> data = RandomBytes(payload, state);
    out.insert(out.end(), data.begin(), data.end());
    le16(3);
    le16(4);
    return out;
}

std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint32_t state) {
    std::vector<std::uint8_t> out(count);
    if (state == 0) state = 0x9E3779B9u;
    for (auto& b : out) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return out;
}

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

ProgramResult RunProgram(const std::string& dir, const std::string& prefix,
                         const std::string& program, const std::vector<std::string>& args,
                         const std::string& input, int timeoutSeconds) {
    WriteHostFile(dir + "/stdin.txt", input);
    std::string command = "cd " + ShellQuoted(dir) + " && " + prefix + " timeout " +
                          std::to_string(timeoutSeconds) + " " + ShellQuoted(program);
    for (const std::string& arg : args)
        command += " " + ShellQuoted(arg);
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

ProgramResult RunWithBrokenOutput(const std::string& dir, const std::string& prefix,
                                  const std::string& program, const std::vector<std::string>& args,
                                  BrokenOutput how, int timeoutSeconds) {
    WriteHostFile(dir + "/stdin.txt", std::string());
    std::string command = "cd " + ShellQuoted(dir) + " && " + prefix + " timeout " +
                          std::to_string(timeoutSeconds) + " " + ShellQuoted(program);
    for (const std::string& arg : args)
        command += " " + ShellQuoted(arg);
    command += " <stdin.txt 2>stderr.txt";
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
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ProgramResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const auto err = ReadHostFile(dir + "/stderr.txt");
    result.err.assign(err.begin(), err.end());
    return result;
}

TerminalResult RunOnTerminal(const std::string& dir, const std::string& prefix,
                             const std::string& program, const std::vector<std::string>& args,
                             const std::vector<TerminalStep>& steps, int timeoutSeconds) {
    std::string command = "cd " + ShellQuoted(dir) + " && exec " + prefix + " " +
                          ShellQuoted(program);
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
        const int ready = ::poll(&fd, 1, 100);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) {
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break; // EIO: the program and every holder of the terminal ended
            result.screen.append(buffer, static_cast<std::size_t>(n));
        }
        if (result.steps < steps.size() &&
            result.screen.find(steps[result.steps].waitFor, stepStart) != std::string::npos) {
            const std::string& send = steps[result.steps].send;
            if (steps[result.steps].signal != 0) {
                if (::kill(pid, steps[result.steps].signal) != 0) break;
            } else if (::write(master, send.data(), send.size()) < 0) {
                break;
            }
            stepStart = result.screen.size();
            ++result.steps;
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

bool RunningAsRoot() {
    return ::geteuid() == 0;
}

} // namespace telbrix::testing
