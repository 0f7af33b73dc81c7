// Where a restore run puts each stored path, as pure functions of the path
// and the run's settings: the stored place, or below a redirection target
// (keeping the levels after the target's own, or the name alone when flat),
// and the refusal of paths that name no safe place.
#pragma once

#include <cstddef>
#include <string>

namespace telbrix {

struct TPathPolicy {
    // Restore below Target instead of at the stored places.
    bool Redirect = false;
    // Redirected: the file name alone below the target.
    bool Flat = false;
    // Redirected: a stored path with fewer levels than the target still
    // lands below it (the target was typed for this run), with its whole
    // path after the drive.
    bool KeepBelowTarget = false;
    // The run's target as mended by RunTarget.
    std::string Target;
};

struct TPlacement {
    // The path the file is written to (when refused, the path that was
    // refused: the stored one or the joined one).
    std::string Path;
    // The stored path would lead out of the target, or names no safe place.
    bool Refused = false;
};

// The target of a run: the typed target ending in a separator (a drive
// target may end in either kind; a host directory typed with "/" at the end
// loses it first, then any target gets a backslash unless it ends in one);
// the volumes' directory when the run is not redirected or names no target.
std::string RunTarget(const std::string& typed, bool redirect, const std::string& volumesDirectory);

// The levels of a redirection target: how many leading levels of a stored
// path it takes the place of.
std::size_t TargetLevels(const std::string& target);

// Whether a stored path cannot be restored where it names: anything but a
// path from a drive's root, ".." components, control characters, and names
// the host cannot create as they stand.
bool UnsafeStoredPath(const std::string& path);

// Where the file stored under storedPath goes under policy.
TPlacement PlaceStoredPath(const std::string& storedPath, const TPathPolicy& policy);

} // namespace telbrix
