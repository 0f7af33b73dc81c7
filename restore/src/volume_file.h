// A volume file read as plain bytes, by list, test and the key check. A
// volume that another thread is still writing (see TGrowingFile) reads as
// the complete file: its size is the final one from the start, and a read
// waits until the writer has written the bytes it asks for. Internal to the
// restore library.
#pragma once

#include "common/growing_file.h"
#include "platform/files.h"

#include <cstdint>
#include <string>

namespace telbrix {

class TVolumeFile {
  public:
    // Opens path for reading; growing is null for a complete file.
    TVolumeFile(const std::string& path, TGrowingFile* growing);

    std::int64_t Size() const;
    std::int64_t Position() const { return file_.Position(); }
    bool Eof() const { return Position() >= Size(); }
    void Seek(std::int64_t position) { file_.Seek(position); }
    // Reads up to count bytes; fewer only at the end of the file.
    std::size_t Read(void* dest, std::size_t count);
    void Close() { file_.Close(); }

  private:
    platform::TByteFile file_;
    TGrowingFile* growing_;
};

} // namespace telbrix
