// System services on POSIX: environment, processes, the local time offset
// (time_zone.h) and the clock.
//
// The environment's "TMP" answers the root of the temporary drive (T:\, see
// drive_table.h); "windir" is empty, as the host has no Windows directory.
// Started programs run through posix_spawn; Wait reports 128 + the signal
// number for a program that a signal ended. The showCmd and creationFlags of
// Start have no meaning here.
#include "platform/system.h"

#include "../src/internal.h"
#include "drive_table.h"
#include "platform/paths.h"
#include "posix_io.h"
#include "time_zone.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace telbrix::platform {
namespace {

using detail::EqualsNoCase;

// Offset of local time from UTC in seconds, as in force now.
std::int64_t LocalOffsetNow() {
    return posix::LocalTimeAt(std::time(nullptr)).offset;
}

} // namespace

std::string GetEnvironmentVariable(const std::string& name) {
    std::string value;
    if (EqualsNoCase(name, "TMP")) {
        // The temporary directory as a drive of its own (see drive_table.h),
        // so that drive-based rules measure the real temporary file system.
        char letter = posix::TempDriveLetter();
        value = letter ? std::string(1, letter) + ":\\" : DrivePath(posix::HostTempDir());
    } else if (EqualsNoCase(name, "windir")) {
        return std::string();
    } else {
        const char* v = std::getenv(name.c_str());
        if (!v) return std::string();
        value = Utf8ToCp1252(v);
    }
    if (value.size() > 254) value.resize(254);
    return value;
}

namespace {

// The reason of a failed start in the words a user knows.
std::string StartErrorText(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "not found";
    case ENOEXEC:
        return "not a program";
    case EACCES:
    case EPERM:
        return "no permission";
    default:
        return "error " + std::to_string(error);
    }
}

} // namespace

bool TProcess::Start(const std::string& commandLine, int, std::uint32_t) {
    handle_.reset();
    startError_.clear();
    std::vector<std::string> args = SplitCommandLine(commandLine);
    if (args.empty() || args[0].empty()) {
        startError_ = "the command line names no program";
        return false;
    }
    const std::string& program = args[0];
    std::string hostProgram;
    bool search = false;
    if (program.size() >= 2 && program[1] == ':') {
        auto host = HostPath(program);
        if (!host) {
            const char letter = program[0] >= 'a' && program[0] <= 'z'
                                    ? static_cast<char>(program[0] - 'a' + 'A')
                                    : program[0];
            startError_ = std::string("not found (drive ") + letter +
                          ": is not mapped here, see TELBRIX_DRIVES)";
            return false;
        }
        hostProgram = *host;
    } else {
        hostProgram = *HostPath(program); // separators and characters only
        search = hostProgram.find('/') == std::string::npos;
    }
    std::vector<std::string> hostArgs;
    hostArgs.push_back(hostProgram);
    for (std::size_t i = 1; i < args.size(); ++i)
        hostArgs.push_back(Cp1252ToUtf8(args[i]));
    std::vector<char*> argv;
    for (auto& a : hostArgs)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn reports a failed exec as its result, so a program that
    // cannot be started is a failed Start and not a child exiting with 127.
    pid_t pid = -1;
    int rc = search
                 ? ::posix_spawnp(&pid, hostProgram.c_str(), nullptr, nullptr, argv.data(), environ)
                 : ::posix_spawn(&pid, hostProgram.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        startError_ = StartErrorText(rc);
        return false;
    }
    handle_.reset(new detail::NativeProcess{pid});
    return true;
}

std::uint32_t TProcess::Wait() {
    if (!handle_) return 0xFFFFFFFFu;
    const pid_t pid = handle_->pid;
    handle_.reset();
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return 0xFFFFFFFFu;
    if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
    return 0xFFFFFFFFu;
}

bool LocalFileTimeToFileTime(std::uint64_t local, std::uint64_t& utc) {
    const std::int64_t offset =
        LocalOffsetNow() * static_cast<std::int64_t>(detail::kTicksPerSecond);
    if (offset > 0 && local < static_cast<std::uint64_t>(offset)) return false;
    if (offset < 0 && local > UINT64_MAX - static_cast<std::uint64_t>(-offset)) return false;
    utc = local - static_cast<std::uint64_t>(offset);
    return true;
}

bool FileTimeToLocalFileTime(std::uint64_t utc, std::uint64_t& local) {
    const std::int64_t offset =
        LocalOffsetNow() * static_cast<std::int64_t>(detail::kTicksPerSecond);
    if (offset < 0 && utc < static_cast<std::uint64_t>(-offset)) return false;
    if (offset > 0 && utc > UINT64_MAX - static_cast<std::uint64_t>(offset)) return false;
    local = utc + static_cast<std::uint64_t>(offset);
    return true;
}

TDateTime Now() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    const posix::TLocalTimeAt zone = posix::LocalTimeAt(ts.tv_sec);
    const std::int64_t local = ts.tv_sec + zone.offset - zone.leapCorrection;
    std::int64_t days = local / 86400;
    std::int64_t seconds = local % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    days -= detail::DaysFromCivil(1899, 12, 30);
    const std::int64_t ms = seconds * 1000 + ts.tv_nsec / 1000000;
    return static_cast<double>(days) + static_cast<double>(ms) / 86400000.0;
}

namespace detail {

std::uint32_t SystemEntropyWord() {
    std::random_device device;
    return device();
}

} // namespace detail

} // namespace telbrix::platform
