#include "volume_file.h"

#include "common/helpers.h"
#include "platform/errors.h"
#include "restore/archive_format.h"

namespace telbrix {

TVolumeFile::TVolumeFile(const std::string& path) : file_(path) {
    file_.OpenRead();
}

TVolumeFile::TVolumeFile(const TEmbeddedArchive& embedded) : file_(embedded.Name) {
    file_.OpenRead(*embedded.File, embedded.Offset, embedded.Size);
}

std::string SourceVolumeName(const TArchiveSource& source, std::uint32_t number) {
    if (source.Embedded) return source.Embedded->Name;
    return AddBackslash(source.Directory) + VolumeName(source.BaseName, number);
}

void OpenSourceVolume(TBufferedFile& file, const TArchiveSource& source, std::uint32_t number) {
    if (source.Embedded) {
        // The embedded archive holds the whole set; a later volume is asked
        // for only when its records end before the end of the set.
        if (number != 1)
            throw platform::EInOutError(platform::ioReadPastEnd, source.Embedded->Name,
                                        "the archive in it ends before its end-of-set record");
        file.OpenRead(*source.Embedded->File, source.Embedded->Offset, source.Embedded->Size);
        return;
    }
    file.OpenRead();
}

} // namespace telbrix
