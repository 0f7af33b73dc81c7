// Owned handles of operating-system objects (open files, started processes).
//
// What a handle holds is known to the back end alone: each back end defines
// the structures below and how they are released, so no public header names
// a descriptor, a process id or a Windows HANDLE. A handle has one owner; it
// moves but is never copied, and it releases its object when it is
// destroyed or replaced.
#pragma once

#include <memory>

namespace telbrix::platform {

namespace detail {

// Defined by each back end.
struct NativeFile;
struct NativeProcess;

// Releases an object of the back end: an open file is closed (a failure
// cannot be reported there: callers that care close explicitly first); a
// process that was never waited for is left running.
struct NativeRelease {
    void operator()(NativeFile* file) const noexcept;
    void operator()(NativeProcess* process) const noexcept;
};

} // namespace detail

using TFileHandle = std::unique_ptr<detail::NativeFile, detail::NativeRelease>;
using TProcessHandle = std::unique_ptr<detail::NativeProcess, detail::NativeRelease>;

} // namespace telbrix::platform
