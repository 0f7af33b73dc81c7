#include "volume_file.h"

#include <algorithm>

namespace telbrix {

TVolumeFile::TVolumeFile(const std::string& path, TGrowingFile* growing)
    : file_(path), growing_(growing) {
    file_.Reset();
}

std::int64_t TVolumeFile::Size() const {
    return growing_ ? growing_->FinalSize() : file_.Size();
}

std::size_t TVolumeFile::Read(void* dest, std::size_t count) {
    if (growing_ && count > 0) {
        const std::int64_t from = Position();
        const std::int64_t written = growing_->Await(from + static_cast<std::int64_t>(count));
        count = static_cast<std::size_t>(
            std::clamp<std::int64_t>(written - from, 0, static_cast<std::int64_t>(count)));
    }
    return count == 0 ? 0 : file_.BlockRead(dest, count);
}

} // namespace telbrix
