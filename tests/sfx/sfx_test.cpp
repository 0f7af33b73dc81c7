#include "common/le.h"
#include "platform/errors.h"
#include "sfx/sfx.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace telbrix {
namespace {

using testing::RandomBytes;
using testing::ReadHostFile;
using testing::TempDir;
using testing::WriteHostFile;

using Bytes = std::vector<std::uint8_t>;

TEST(SfxRecord, FieldsAtTheirOffsets) {
    TSfxSettings s;
    s.SFXTitle = std::string(300, 'T');
    s.UserComment = "ab\r\ncd";
    s.OrgLocations = false;
    s.DifferentLocation = "D:\\Ziel";
    s.PromptUser = true;
    s.RunPrgAfter = true;
    s.CommandLineToRun = "";
    const auto r = EncodeSfxRecord(s);

    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[1], 255); // cut to 255 characters
    EXPECT_EQ(r[255], 'T');
    EXPECT_EQ(r[256], 'T');
    const Bytes comment(r.begin() + 257, r.begin() + 264);
    EXPECT_EQ(comment, (Bytes{6, 'a', 'b', 0x0D, 0x0A, 'c', 'd'}));
    EXPECT_EQ(r[264], 0); // the rest of a short string is zero
    EXPECT_EQ(r[513], 0);
    EXPECT_EQ(r[514], 7);
    EXPECT_EQ(std::string(r.begin() + 515, r.begin() + 522), "D:\\Ziel");
    EXPECT_EQ(r[770], 1);
    EXPECT_EQ(r[771], 1);
    EXPECT_EQ(r[772], 0); // empty command line with the run flag set

    const TSfxSettings back = DecodeSfxRecord(r);
    EXPECT_EQ(back.SFXTitle, std::string(255, 'T'));
    EXPECT_EQ(back.UserComment, "ab\r\ncd");
    EXPECT_FALSE(back.OrgLocations);
    EXPECT_EQ(back.DifferentLocation, "D:\\Ziel");
    EXPECT_TRUE(back.PromptUser);
    EXPECT_TRUE(back.RunPrgAfter);
    EXPECT_EQ(back.CommandLineToRun, "");
}

TEST(SfxRecord, ReaderIgnoresPaddingAndTakesAnyNonZeroFlag) {
    std::array<std::uint8_t, SfxRecordSize> r;
    r.fill(0xEE); // garbage everywhere, also after each string
    r[0] = 0;
    r[1] = 2;
    r[2] = 'h';
    r[3] = 'i';
    r[257] = 0;
    r[513] = 0x80;
    r[514] = 255;
    r[770] = 0;
    r[771] = 2;
    r[772] = 1;
    const TSfxSettings s = DecodeSfxRecord(r);
    EXPECT_EQ(s.SFXTitle, "hi");
    EXPECT_EQ(s.UserComment, "");
    EXPECT_TRUE(s.OrgLocations);
    EXPECT_EQ(s.DifferentLocation, std::string(255, '\xEE'));
    EXPECT_FALSE(s.PromptUser);
    EXPECT_TRUE(s.RunPrgAfter);
    EXPECT_EQ(s.CommandLineToRun, "\xEE");
}

class SfxFileTest : public ::testing::Test {
  protected:
    TempDir dir;

    // Writes stub + trailer as the generator does and returns the path.
    std::string Generate(const Bytes& stub, const Bytes& archive, const TSfxSettings& settings,
                         std::vector<std::int64_t>* progress = nullptr) {
        WriteHostFile(dir / "pakrun32.exe", stub);
        WriteHostFile(dir / "backup.001", archive);
        platform::TByteFile out(dir / "setup.exe");
        platform::TByteFile stubFile(dir / "pakrun32.exe");
        platform::TByteFile archiveFile(dir / "backup.001");
        out.Rewrite();
        stubFile.Reset();
        archiveFile.Reset();
        CopyInPieces(out, stubFile);
        WriteSfxTrailer(out, static_cast<std::uint32_t>(stub.size()), settings, archiveFile,
                        [&](std::int64_t copied) {
                            if (progress) progress->push_back(copied);
                        });
        out.Close();
        return dir / "setup.exe";
    }

    std::optional<TSfxTrailer> Read(const std::string& path) {
        platform::THandleFile file;
        EXPECT_TRUE(
            file.Open(path, platform::THandleFile::AccessRead, platform::THandleFile::ShareRead));
        return ReadSfxTrailer(file);
    }

    std::optional<TSfxTrailer> ReadBytes(const Bytes& bytes) {
        WriteHostFile(dir / "probe.exe", bytes);
        return Read(dir / "probe.exe");
    }
};

TEST_F(SfxFileTest, GeneratedFileLayout) {
    const Bytes stub = RandomBytes(5000, 1);
    const Bytes archive = RandomBytes(10000, 2);
    TSfxSettings settings;
    settings.SFXTitle = "Setup";
    std::vector<std::int64_t> progress;
    const auto file = ReadHostFile(Generate(stub, archive, settings, &progress));

    const std::size_t s = stub.size();
    ASSERT_EQ(file.size(), s + 11048);
    EXPECT_TRUE(std::equal(stub.begin(), stub.end(), file.begin()));
    EXPECT_TRUE(std::equal(SfxMagic.begin(), SfxMagic.end(), file.begin() + s));
    EXPECT_EQ(file[s + 16], 1);
    EXPECT_TRUE(std::equal(archive.begin(), archive.end(), file.begin() + s + 1044));
    EXPECT_EQ(ReadLE32(file.data() + file.size() - 4), s);
    EXPECT_EQ(progress, (std::vector<std::int64_t>{4096, 8192, 10000}));

    const auto trailer = Read(dir / "setup.exe");
    ASSERT_TRUE(trailer);
    EXPECT_EQ(trailer->Offset, s);
    EXPECT_EQ(trailer->PayloadSize, 11048);
    EXPECT_EQ(trailer->ArchivePosition, static_cast<std::int64_t>(s + 1044));
    EXPECT_EQ(trailer->ArchiveSize, 10000);
    EXPECT_EQ(trailer->Settings.SFXTitle, "Setup");
    EXPECT_TRUE(trailer->Settings.OrgLocations);
}

TEST_F(SfxFileTest, LargeArchiveIsCopiedWholeWithProgressPerPiece) {
    // More than one of the copy's large steps: the bytes arrive in order and
    // progress still comes per 4096-byte piece, the last one short.
    const std::size_t size = (4u << 20) + 3 * 4096 + 5;
    const Bytes stub = RandomBytes(4100, 3);
    const Bytes archive = RandomBytes(size, 4);
    std::vector<std::int64_t> progress;
    const auto file = ReadHostFile(Generate(stub, archive, TSfxSettings{}, &progress));

    ASSERT_EQ(file.size(), stub.size() + size + 1048);
    EXPECT_TRUE(std::equal(stub.begin(), stub.end(), file.begin()));
    EXPECT_TRUE(std::equal(archive.begin(), archive.end(), file.begin() + stub.size() + 1044));
    ASSERT_EQ(progress.size(), (size + 4095) / 4096);
    for (std::size_t i = 0; i + 1 < progress.size(); ++i)
        ASSERT_EQ(progress[i], static_cast<std::int64_t>((i + 1) * 4096));
    EXPECT_EQ(progress.back(), static_cast<std::int64_t>(size));
}

TEST_F(SfxFileTest, ReaderLeavesThePositionAtTheFirstArchiveByte) {
    const Bytes archive = RandomBytes(100, 4);
    const std::string path = Generate(RandomBytes(64, 3), archive, {});
    platform::THandleFile file;
    ASSERT_TRUE(
        file.Open(path, platform::THandleFile::AccessRead, platform::THandleFile::ShareRead));
    ASSERT_TRUE(ReadSfxTrailer(file));
    std::uint8_t first = 0;
    ASSERT_EQ(file.Read(&first, 1), 1);
    EXPECT_EQ(first, archive[0]);
}

TEST_F(SfxFileTest, EmptyStubAndEmptyArchive) {
    const auto trailer = Read(Generate({}, {}, {}));
    ASSERT_TRUE(trailer);
    EXPECT_EQ(trailer->Offset, 0u);
    EXPECT_EQ(trailer->PayloadSize, 1048);
    EXPECT_EQ(trailer->ArchiveSize, 0);
}

TEST_F(SfxFileTest, NoTrailer) {
    // A well-formed file to damage: stub of 100 bytes, archive of 20.
    const Bytes good = ReadHostFile(Generate(RandomBytes(100, 5), RandomBytes(20, 6), {}));
    ASSERT_TRUE(ReadBytes(good));
    auto withOffset = [](Bytes bytes, std::uint32_t offset) {
        WriteLE32(bytes.data() + bytes.size() - 4, offset);
        return bytes;
    };
    const auto size = static_cast<std::uint32_t>(good.size());

    Bytes badMagic = good;
    badMagic[100 + 15] ^= 1;
    // The magic, cut off after part of the record: the word names it, but the
    // record would run into the offset word.
    Bytes cutRecord(good.begin(), good.begin() + 100 + 16 + 500);
    cutRecord.insert(cutRecord.end(), {100, 0, 0, 0});
    Bytes recordTouchesWord(good.begin(), good.begin() + 100 + 1044 - 1);
    recordTouchesWord.insert(recordTouchesWord.end(), {100, 0, 0, 0});

    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"bare stub", RandomBytes(3000, 8)},
        {"zero word names the start", withOffset(RandomBytes(3000, 8), 0)},
        {"file of 3 bytes", {1, 2, 3}},
        {"empty file", {}},
        {"offset beyond the end", withOffset(good, size + 1000)},
        {"offset at the end", withOffset(good, size)},
        {"offset 15 bytes before the end", withOffset(good, size - 15)},
        {"offset far beyond 2 GiB", withOffset(good, 0xFFFFFFFFu)},
        {"magic differs", badMagic},
        {"file ends inside the record", cutRecord},
        {"record overlaps the offset word", recordTouchesWord},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(ReadBytes(c.bytes)) << c.name;

    // The shortest file with a trailer: the record ends where the word begins.
    Bytes shortest(good.begin(), good.begin() + 100 + 1044);
    shortest.insert(shortest.end(), {100, 0, 0, 0});
    const auto trailer = ReadBytes(shortest);
    ASSERT_TRUE(trailer);
    EXPECT_EQ(trailer->ArchiveSize, 0);
}

TEST_F(SfxFileTest, WriteFailureRaises) {
    WriteHostFile(dir / "backup.001", RandomBytes(10, 1));
    platform::TByteFile out("/dev/full");
    platform::TByteFile archive(dir / "backup.001");
    out.Rewrite();
    archive.Reset();
    try {
        WriteSfxTrailer(out, 0, {}, archive);
        FAIL() << "no error";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), platform::ioDiskFull);
    }
}

} // namespace
} // namespace telbrix
