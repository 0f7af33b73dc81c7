#include "stub_fixture.h"

#include "platform/files.h"
#include "platform/paths.h"
#include "test_support.h"

#include <filesystem>

namespace telbrix::testing {

namespace {

// Bytes that stand in for the stub program; an "MZ" header like the real one.
std::vector<std::uint8_t> StubBytes() {
    std::vector<std::uint8_t> bytes = RandomBytes(3000, 77);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    return bytes;
}

} // namespace

TBuiltSfx BuildSfx(const std::string& hostDir, const TSfxSettings& settings,
                   const std::vector<TStoredFile>& files, const TWriterOptions& options,
                   const std::string& name) {
    const std::string arcDir = hostDir + "/arc";
    std::filesystem::create_directories(arcDir);
    TArchiveWriter writer(platform::DrivePath(arcDir), "TELBX", options);
    for (const TStoredFile& file : files)
        writer.AddFile(file.StoredPath, file.Data);
    writer.Write();

    TBuiltSfx built;
    built.HostFile = hostDir + "/" + name;
    built.File = platform::DrivePath(built.HostFile);
    built.Archive = ReadHostFile(arcDir + "/TELBX.001");
    const std::vector<std::uint8_t> stub = StubBytes();
    built.StubSize = static_cast<std::uint32_t>(stub.size());
    WriteHostFile(built.HostFile, stub);

    platform::TByteFile out(built.File);
    out.ResetReadWrite();
    out.Seek(out.Size());
    platform::TByteFile archive(platform::DrivePath(arcDir + "/TELBX.001"));
    archive.Reset();
    WriteSfxTrailer(out, built.StubSize, settings, archive);
    archive.Close();
    out.Close();
    return built;
}

std::string BuildBareStub(const std::string& hostDir) {
    const std::string host = hostDir + "/pakrun32.exe";
    WriteHostFile(host, StubBytes());
    return platform::DrivePath(host);
}

} // namespace telbrix::testing
