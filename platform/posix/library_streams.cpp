#include "platform/std_text_stream.h"

namespace telbrix::platform {

// The library's streams write to the same descriptors as the platform's.
void RouteLibraryStreams() {}

} // namespace telbrix::platform
