// The owned handles of the POSIX back end: descriptors and process ids.
#include "posix_io.h"

#include <fcntl.h>
#include <unistd.h>

namespace telbrix::platform {

void detail::NativeRelease::operator()(NativeFile* file) const noexcept {
    if (file->fd >= 0) ::close(file->fd);
    delete file;
}

// A child that was never waited for keeps running; its id is forgotten.
void detail::NativeRelease::operator()(NativeProcess* process) const noexcept {
    delete process;
}

TFileHandle posix::AdoptFd(int fd) {
    return TFileHandle(new detail::NativeFile{fd});
}

int posix::ReleaseFd(TFileHandle& handle) {
    const int fd = handle->fd;
    handle->fd = -1;
    handle.reset();
    return fd;
}

void posix::Blocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

} // namespace telbrix::platform
