// File identity, ownership and the executable bits, for programs that write
// executables and for runs that must not read what they write. Paths are
// Windows form (see paths.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace telbrix::platform {

// Lets everyone who may read the file also execute it, where the host marks
// executables at all. False when the file cannot be found or changed; a file
// system without such marks keeps the file as it is.
bool MakeExecutable(const std::string& path);

// Whether the host marks the file with a mode bit that file attributes do
// not hold: an execute bit, set-user-ID, set-group-ID or sticky. False where
// the host has no such marks, and when nothing is there.
bool HasModeBeyondAttributes(const std::string& path);

// Whether nobody but the current user and the system's administrator can
// change what the path leads to: the file (links resolved) and every folder
// above it are owned by one of them and writable by no one else, so that no
// other user can put another file in its place. POSIX checks owners and
// mode bits; Windows does not judge its access lists here and answers true
// for a file that exists. False when the path leads nowhere.
bool OnlyOwnerMayChange(const std::string& path);

// What makes a file or directory the one it is, whatever name leads to it:
// two names of one file (a symbolic link followed, a hard link, "..", a
// different spelling) give equal identities. Callers only compare them; what
// they hold is the platform's (device and inode here, a volume serial
// number and file index on Windows).
class TFileIdentity {
  public:
    TFileIdentity(std::uint64_t volume, std::uint64_t index) : volume_(volume), index_(index) {}
    bool operator==(const TFileIdentity&) const = default;

  private:
    std::uint64_t volume_;
    std::uint64_t index_;
};

// The identity of what stands under the path (symbolic links followed), or
// nothing when nothing is there.
std::optional<TFileIdentity> FileIdentity(const std::string& path);

// The identity of the running program's own file, asked of the operating
// system rather than through its name; nothing when it cannot be told.
std::optional<TFileIdentity> OwnProgramIdentity();

// Both names lead to the same existing file (the same identity). False when
// either name leads to nothing.
bool SameFile(const std::string& a, const std::string& b);

} // namespace telbrix::platform
