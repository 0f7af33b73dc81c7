// A volume read as plain bytes, by list, test and the key check: a volume
// file by its name, or the archive inside a file that is open already (see
// TEmbeddedArchive). Read through a read-ahead buffer, so that a record costs
// no call to the operating system of its own. Internal to the restore
// library.
#pragma once

#include "common/bufferedfile.h"
#include "restore/archive_reader.h"

#include <cstdint>
#include <string>

namespace telbrix {

class TVolumeFile {
  public:
    // Opens the file path for reading; raises platform::EInOutError.
    explicit TVolumeFile(const std::string& path);
    // Reads the embedded archive as one volume.
    explicit TVolumeFile(const TEmbeddedArchive& embedded);

    std::int64_t Size() const { return file_.ReadSize(); }
    std::int64_t Position() const { return file_.ReadPosition(); }
    bool Eof() const { return Position() >= Size(); }
    // Passes over count bytes; false (nothing passed) when fewer are left.
    bool Skip(std::int64_t count) { return file_.Skip(count); }
    // Reads up to count bytes; fewer only at the end of the file.
    std::size_t Read(void* dest, std::size_t count) { return file_.Read(dest, count); }
    void Close() { file_.Close(); }

  private:
    TBufferedFile file_;
};

// Opens volume number of source: the embedded archive for volume 1 when
// source has one, else the file of that number in source's directory.
// Raises platform::EInOutError when it cannot be opened; for an embedded
// archive, when a volume after the first is asked for (its records ended
// before the end of the set), ioReadPastEnd naming the file.
void OpenSourceVolume(TBufferedFile& file, const TArchiveSource& source, std::uint32_t number);
// The name of volume number of source, for messages (Windows form).
std::string SourceVolumeName(const TArchiveSource& source, std::uint32_t number);

} // namespace telbrix
