/*
 * Builds self-extractors on disk for tests. BuildSfx first writes an archive volume under arc and
 * reads it back, then hands stub bytes and that volume to WriteSelfExtractor. BuildBareStub writes
 * the same kind of stub with no settings or archive. The platform classes get paths converted by
 * DrivePath, while std::filesystem and the host file helpers get host paths.
 */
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
    // Only volume 001 is read back and embedded, so the files must fit in that one volume.
    built.Archive = ReadHostFile(arcDir + "/TELBX.001");
    const std::vector<std::uint8_t> stub = StubBytes();
    built.StubSize = static_cast<std::uint32_t>(stub.size());
    WriteHostFile(hostDir + "/stub-image.tmp", stub);

    platform::TByteFile out(built.File);
    out.Rewrite();
    platform::TByteFile stubFile(platform::DrivePath(hostDir + "/stub-image.tmp"));
    stubFile.Reset();
    TSfxContent content;
    // Content keeps a pointer, so stubFile must stay open until WriteSelfExtractor returns.
    content.Stub = &stubFile;
    content.StubSize = built.StubSize;
    content.Settings = settings;
    content.Volumes = {{platform::DrivePath(arcDir + "/TELBX.001"),
                        static_cast<std::int64_t>(built.Archive.size())}};
    WriteSelfExtractor(out, content);
    // Closed before the remove below, since Windows can refuse to delete an open file.
    stubFile.Close();
    out.Close();
    std::filesystem::remove(hostDir + "/stub-image.tmp");
    return built;
}

// The file name is fixed, so repeated calls with one hostDir share a path.
std::string BuildBareStub(const std::string& hostDir) {
    const std::string host = hostDir + "/pakrun32.exe";
    WriteHostFile(host, StubBytes());
    return platform::DrivePath(host);
}

} // namespace telbrix::testing
