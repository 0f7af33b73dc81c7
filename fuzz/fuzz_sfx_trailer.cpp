// ReadSfxTrailer over arbitrary files: the input is written to a private file
// and read back. A trailer found must lie inside the file (before a
// certificate table when the file looks signed).
#include "platform/files.h"
#include "sfx/sfx.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

// The private folder of the input file, removed at exit.
struct FuzzDir {
    std::filesystem::path dir;
    ~FuzzDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

std::string FuzzFile() {
    static FuzzDir holder;
    static const std::string path = [] {
        // In memory where the host has a RAM file system: every input
        // rewrites the file, and a disk file system may start writing it
        // back each time (ext4 does after a truncation), which made the
        // target wait for the disk on most inputs.
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::filesystem::path dir =
            base / ("telbrix-fuzz-sfx-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir);
        holder.dir = dir;
        return (dir / "input.exe").string();
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = FuzzFile();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    telbrix::platform::THandleFile file;
    if (!file.Open(path, telbrix::platform::THandleFile::AccessRead,
                   telbrix::platform::THandleFile::ShareRead))
        std::abort();
    const auto trailer = telbrix::ReadSfxTrailer(file);
    if (trailer) {
        const auto fileSize = static_cast<std::int64_t>(size);
        if (trailer->Offset + 16 + telbrix::SfxRecordSize + 4 >
                static_cast<std::uint64_t>(fileSize) ||
            trailer->ArchivePosition + trailer->ArchiveSize + 4 != trailer->End ||
            trailer->End > fileSize || trailer->ArchiveSize < 0)
            std::abort();
    }
    return 0;
}
