#include "restore/path_policy.h"

#include "common/helpers.h"
#include "platform/paths.h"

#include <algorithm>

namespace telbrix {

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Whether a path remainder that is put below the target directory would
// leave it: it has a ".." component, "\" and "/" both separating.
bool ClimbsOut(const std::string& remainder) {
    std::size_t start = 0;
    while (start <= remainder.size()) {
        std::size_t end = remainder.find_first_of("\\/", start);
        if (end == std::string::npos) end = remainder.size();
        if (remainder.compare(start, end - start, "..") == 0 && end - start == 2) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool HasControlCharacter(const std::string& path) {
    return std::any_of(path.begin(), path.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool NamesDrive(const std::string& target) {
    return target.size() >= 2 && target[1] == ':';
}

// The target ending in a separator: a drive target may end in either kind;
// any other gets a backslash unless it ends in one. A host directory typed
// with "/" at the end ("/home/me/out/") loses it first: the joined path
// would otherwise hold an empty level, which no directory can be made for.
std::string WithSeparator(const std::string& target) {
    if (NamesDrive(target) && IsSeparator(target.back())) return target;
    std::string directory = target;
    if (!NamesDrive(directory))
        while (directory.size() > 1 && directory.back() == '/')
            directory.pop_back();
    return AddBackslash(directory);
}

} // namespace

// Whether a stored path cannot be restored where it names: only a path that
// starts at a drive's root ("C:\...") says where it belongs. A path without a
// drive would land relative to the current directory or at the host's root,
// "\\server\share" and "\\?\" forms name no place on this machine, ".."
// components or control characters have no place in a stored name, and a
// name that the host cannot create as it stands (a device name or a stream
// on Windows) would write somewhere else.
bool UnsafeStoredPath(const std::string& path) {
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (path.size() < 3 || !isLetter(path[0]) || path[1] != ':' || !IsSeparator(path[2])) {
        return true;
    }
    return HasControlCharacter(path) || ClimbsOut(path.substr(3)) ||
           !platform::HostCanHoldPath(path);
}

// A target that names a drive counts its separators, "\" and "/" alike ("D:/NEW/" has two levels,
// as "D:\NEW\" has). A target without a drive is a host directory as typed and counts its
// backslashes only: "/home/me/out" counts the one appended, so every file keeps its whole path
// below it.
std::size_t TargetLevels(const std::string& target) {
    return static_cast<std::size_t>(NamesDrive(target)
                                        ? std::count_if(target.begin(), target.end(), IsSeparator)
                                        : std::count(target.begin(), target.end(), '\\'));
}

std::string RunTarget(const std::string& typed, bool redirect,
                      const std::string& volumesDirectory) {
    const std::string target = WithSeparator(typed);
    return !redirect || target.empty() ? volumesDirectory : target;
}

TPlacement PlaceStoredPath(const std::string& storedPath, const TPathPolicy& policy) {
    if (!policy.Redirect) return {storedPath, UnsafeStoredPath(storedPath)};
    const std::size_t levels = TargetLevels(policy.Target);
    std::string remainder;
    if (policy.Flat) {
        remainder = platform::ExtractFileName(storedPath);
    } else {
        if (levels == 0) return {storedPath, UnsafeStoredPath(storedPath)};
        // The stored path's levels end at either separator: "C:/DATA/A.TXT"
        // has as many as "C:\DATA\A.TXT".
        std::size_t seen = 0;
        std::size_t position = 0;
        for (; position < storedPath.size(); ++position) {
            if (IsSeparator(storedPath[position]) && ++seen == levels) break;
        }
        if (seen < levels) {
            // Fewer levels than the target: unchanged, at its own place;
            // unless every file must land below the target, where it then
            // goes with its whole path after the drive.
            const bool refused = UnsafeStoredPath(storedPath);
            if (refused || !policy.KeepBelowTarget) return {storedPath, refused};
            remainder = storedPath.substr(3);
        } else {
            remainder = storedPath.substr(position + 1);
        }
    }
    // The joined path is what is created: a remainder that reads as a path of
    // its own ("Q:\x" below "Q:\T\") may give a name the host cannot hold.
    const std::string joined = policy.Target + remainder;
    return {joined, ClimbsOut(remainder) || HasControlCharacter(remainder) ||
                        !platform::HostCanHoldPath(remainder) ||
                        !platform::HostCanHoldPath(joined)};
}

} // namespace telbrix
