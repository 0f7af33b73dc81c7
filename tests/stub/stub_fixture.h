// Self-extractors built in the test: a few stub bytes, the trailer and an
// archive volume written by the archive writer.
#pragma once

#include "restore/archive_writer.h"
#include "sfx/sfx.h"

#include <cstdint>
#include <string>
#include <vector>

namespace telbrix::testing {

struct TStoredFile {
    std::string StoredPath; // Windows form, as the archive keeps it
    std::vector<std::uint8_t> Data;
};

struct TBuiltSfx {
    std::string File;                  // Windows form of the self-extractor
    std::string HostFile;              // its host path
    std::vector<std::uint8_t> Archive; // the bytes of the embedded volume
    std::uint32_t StubSize = 0;
    std::int64_t PayloadSize() const {
        return static_cast<std::int64_t>(Archive.size() + SfxOverhead);
    }
};

// Writes hostDir/arc/TELBX.001 with the files and hostDir/name as stub bytes
// followed by the trailer.
TBuiltSfx BuildSfx(const std::string& hostDir, const TSfxSettings& settings,
                   const std::vector<TStoredFile>& files, const TWriterOptions& options = {},
                   const std::string& name = "setup.exe");

// A file of stub bytes alone (a bare stub).
std::string BuildBareStub(const std::string& hostDir);

} // namespace telbrix::testing
