// The state of the C++ library's standard output, apart from the platform's
// own streams so that a program that does not use std::cout never links it.
#include "platform/text_stream.h"
#include "posix_io.h"

#include <cstdio>
#include <iostream>

namespace telbrix::platform {

int LibraryStandardOutputError() {
    std::cout.flush();
    std::fflush(stdout);
    if (std::cout && !std::ferror(stdout)) return 0;
    return posix::ReaderGone(1) ? OutputReaderGone : OutputWriteFailed;
}

} // namespace telbrix::platform
