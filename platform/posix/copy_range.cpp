// Copying a range of bytes between two open files inside the kernel
// (copy_file_range); where the kernel cannot, the file layer copies through
// a buffer (platform/src/files.cpp).
#include "posix_io.h"

#include <cerrno>
#include <unistd.h>

namespace telbrix::platform {

// Kernel copies until count bytes are copied or the source ends. Stops with
// false (nothing of the current step copied) where the kernel cannot copy
// between these two files; the buffered copy then goes on, which also tells
// a read failure from a write failure.
bool posix::CopyInSystem(detail::NativeFile& from, detail::NativeFile& to, std::int64_t count,
                         std::int64_t& copied) {
    while (copied < count) {
        const auto want = static_cast<std::size_t>(count - copied);
        const ssize_t n = ::copy_file_range(from.fd, nullptr, to.fd, nullptr, want, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            // The end of the source, or a file system that reports no copy
            // for files it cannot copy (some virtual ones): the buffered path
            // tells which.
            return false;
        }
        copied += n;
    }
    return true;
}

} // namespace telbrix::platform
