#include "common/le.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "sfx/sfx.h"
#include "test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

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
        out.Rewrite();
        stubFile.Reset();
        TSfxContent content;
        content.Stub = &stubFile;
        content.StubSize = static_cast<std::int64_t>(stub.size());
        content.Settings = settings;
        content.Volumes = {{dir / "backup.001", static_cast<std::int64_t>(archive.size())}};
        TSfxWriteReport report;
        report.Progress = [&](std::int64_t written) {
            if (progress) progress->push_back(written);
        };
        WriteSelfExtractor(out, content, report);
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
    // Stub and archive counted together, each in 4096-byte pieces.
    EXPECT_EQ(progress, (std::vector<std::int64_t>{4096, 5000, 9096, 13192, 15000}));

    const auto trailer = Read(dir / "setup.exe");
    ASSERT_TRUE(trailer);
    EXPECT_EQ(trailer->Offset, s);
    EXPECT_EQ(trailer->PayloadSize, 11048);
    EXPECT_EQ(trailer->ArchivePosition, static_cast<std::int64_t>(s + 1044));
    EXPECT_EQ(trailer->ArchiveSize, 10000);
    EXPECT_EQ(trailer->Settings.SFXTitle, "Setup");
    EXPECT_TRUE(trailer->Settings.OrgLocations);
}

TEST_F(SfxFileTest, VolumesAreJoinedWithTheMarkBetweenAndEachStepIsReported) {
    const Bytes stub = RandomBytes(300, 30);
    const Bytes first = RandomBytes(5000, 31), second = RandomBytes(70, 32),
                third = RandomBytes(9, 33);
    const Bytes mark = {6, 0, 0xAA, 0xBB};
    WriteHostFile(dir / "pakrun32.exe", stub);
    const std::vector<std::pair<std::string, const Bytes*>> volumes = {
        {dir / "b.001", &first}, {dir / "b.002", &second}, {dir / "b.003", &third}};
    TSfxContent content;
    for (const auto& [name, bytes] : volumes) {
        WriteHostFile(name, *bytes);
        content.Volumes.push_back({name, static_cast<std::int64_t>(bytes->size())});
    }
    content.VolumeMark = mark;
    content.StubSize = 300;
    platform::TByteFile stubFile(dir / "pakrun32.exe");
    stubFile.Reset();
    content.Stub = &stubFile;

    std::vector<std::string> steps;
    std::vector<std::int64_t> progress;
    TSfxWriteReport report;
    report.Step = [&](TSfxWriteStep step, std::size_t volume) {
        steps.push_back(std::to_string(static_cast<int>(step)) + ":" + std::to_string(volume));
    };
    report.Progress = [&](std::int64_t written) { progress.push_back(written); };
    platform::TByteFile out(dir / "setup.exe");
    out.Rewrite();
    WriteSelfExtractor(out, content, report);
    out.Close();

    Bytes expected = stub;
    expected.insert(expected.end(), SfxMagic.begin(), SfxMagic.end());
    const auto record = EncodeSfxRecord({});
    expected.insert(expected.end(), record.begin(), record.end());
    for (const Bytes* part : {&first, &mark, &second, &mark, &third})
        expected.insert(expected.end(), part->begin(), part->end());
    expected.insert(expected.end(), {44, 1, 0, 0}); // 300
    EXPECT_EQ(ReadHostFile(dir / "setup.exe"), expected);
    EXPECT_EQ(steps, (std::vector<std::string>{"0:0", "1:0", "2:0", "2:1", "2:2", "3:0"}));
    // The marks count with the bytes written.
    EXPECT_EQ(progress, (std::vector<std::int64_t>{300, 4396, 5300, 5374, 5387}));

    // A volume of another size than measured is refused by name.
    content.Volumes[1].Size = 71;
    stubFile.Seek(0);
    platform::TByteFile again(dir / "again.exe");
    again.Rewrite();
    try {
        WriteSelfExtractor(again, content);
        FAIL() << "no error";
    } catch (const platform::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("b.002 changed during the generation"),
                  std::string::npos)
            << e.what();
    }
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
    // The stub's two pieces, then the archive's.
    ASSERT_EQ(progress.size(), 2 + (size + 4095) / 4096);
    EXPECT_EQ(progress[0], 4096);
    EXPECT_EQ(progress[1], 4100);
    for (std::size_t i = 2; i + 1 < progress.size(); ++i)
        ASSERT_EQ(progress[i], static_cast<std::int64_t>(4100 + (i - 1) * 4096));
    EXPECT_EQ(progress.back(), static_cast<std::int64_t>(4100 + size));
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

// The headers of a Windows executable as far as the reader looks at them:
// "MZ", the PE offset at 0x3C, the signature, the file header with the size
// of the optional header, and the optional header (PE32 or PE32+) with its
// count of data directories and the directories. Entry 4 is the certificate
// table, which signing fills in; the rest of the stub is filler.
struct FakeExecutable {
    bool pe32Plus = true;
    std::uint32_t directoryCount = 16;

    static constexpr std::size_t PeOffset = 0x80;
    std::size_t OptionalHeader() const { return PeOffset + 4 + 20; }
    std::size_t Directories() const { return OptionalHeader() + (pe32Plus ? 112 : 96); }

    Bytes Image() const {
        Bytes image = RandomBytes(3000, 21);
        std::fill(image.begin(), image.begin() + 1024, 0);
        image[0] = 'M';
        image[1] = 'Z';
        WriteLE32(image.data() + 0x3C, PeOffset);
        std::copy_n("PE\0\0", 4, image.begin() + PeOffset);
        WriteLE16(image.data() + PeOffset + 4 + 16, pe32Plus ? 240 : 224);
        WriteLE16(image.data() + OptionalHeader(), pe32Plus ? 0x20B : 0x10B);
        WriteLE32(image.data() + OptionalHeader() + (pe32Plus ? 108 : 92), directoryCount);
        return image;
    }
    // Names a certificate table in the headers of a whole file.
    void SetCertificateTable(Bytes& file, std::uint32_t position, std::uint32_t size) const {
        WriteLE32(file.data() + Directories() + 4 * 8, position);
        WriteLE32(file.data() + Directories() + 4 * 8 + 4, size);
    }
};

// Signs a generated file the way Authenticode tools do: zero bytes up to the
// next 8-byte boundary (or the given count), the certificate table, and its
// place in the headers.
Bytes Signed(const FakeExecutable& exe, Bytes file, std::optional<std::size_t> padding = {},
             std::uint8_t paddingByte = 0) {
    const std::size_t pad = padding ? *padding : (8 - file.size() % 8) % 8;
    file.insert(file.end(), pad, paddingByte);
    const Bytes certificate = RandomBytes(1432, 22);
    exe.SetCertificateTable(file, static_cast<std::uint32_t>(file.size()),
                            static_cast<std::uint32_t>(certificate.size()));
    file.insert(file.end(), certificate.begin(), certificate.end());
    return file;
}

TEST_F(SfxFileTest, SignedFileHasItsTrailerBeforeTheCertificateTable) {
    const Bytes archive = RandomBytes(1000, 23);
    TSfxSettings settings;
    settings.SFXTitle = "Signed";
    for (const bool pe32Plus : {true, false}) {
        const FakeExecutable exe{pe32Plus};
        const Bytes stub = exe.Image();
        const Bytes unsignedFile = ReadHostFile(Generate(stub, archive, settings));
        // Every padding a signing tool can leave, whatever the file's length.
        for (std::size_t padding = 0; padding <= 7; ++padding) {
            SCOPED_TRACE(::testing::Message() << "PE32+ " << pe32Plus << ", padding " << padding);
            WriteHostFile(dir / "signed.exe", Signed(exe, unsignedFile, padding));
            platform::THandleFile file;
            ASSERT_TRUE(file.Open(dir / "signed.exe", platform::THandleFile::AccessRead,
                                  platform::THandleFile::ShareRead));
            const auto trailer = ReadSfxTrailer(file);
            ASSERT_TRUE(trailer);
            EXPECT_EQ(trailer->Offset, stub.size());
            EXPECT_EQ(trailer->End, static_cast<std::int64_t>(unsignedFile.size()));
            EXPECT_EQ(trailer->PayloadSize, 1000 + 1048);
            EXPECT_EQ(trailer->ArchiveSize, 1000);
            EXPECT_EQ(trailer->Settings.SFXTitle, "Signed");
            std::uint8_t first = 0;
            ASSERT_EQ(file.Read(&first, 1), 1);
            EXPECT_EQ(first, archive[0]);
        }
    }
}

TEST_F(SfxFileTest, CertificateTableThatDoesNotEndTheFile) {
    // A stub that was signed itself and then generated from: its table lies
    // inside the stub, and the offset word is still the file's last 4 bytes.
    const FakeExecutable exe;
    Bytes stub = exe.Image();
    exe.SetCertificateTable(stub, 2048, 512);
    const Bytes file = ReadHostFile(Generate(stub, RandomBytes(50, 24), {}));
    const auto trailer = ReadBytes(file);
    ASSERT_TRUE(trailer);
    EXPECT_EQ(trailer->End, static_cast<std::int64_t>(file.size()));
    EXPECT_EQ(trailer->ArchiveSize, 50);
}

TEST_F(SfxFileTest, SignedLookalikesWithoutTrailer) {
    const FakeExecutable exe;
    const Bytes good = ReadHostFile(Generate(exe.Image(), RandomBytes(40, 25), {}));
    auto tableRunsPastTheEnd = [&] {
        Bytes file = Signed(exe, good);
        WriteLE32(file.data() + exe.Directories() + 4 * 8 + 4, 1433);
        return file;
    };
    auto peOffsetBeyondTheFile = [&] {
        Bytes file = Signed(exe, good);
        WriteLE32(file.data() + 0x3C, 0xFFFFFFF0u);
        return file;
    };
    auto noCertificateEntry = [&] {
        FakeExecutable few = exe;
        few.directoryCount = 4;
        Bytes file = good;
        const Bytes image = few.Image();
        std::copy(image.begin(), image.begin() + 1024, file.begin());
        return Signed(few, file);
    };
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"eight bytes of padding", Signed(exe, good, 8)},
        {"padding that is not zero", Signed(exe, good, 3, 0x01)},
        {"table runs past the end of the file", tableRunsPastTheEnd()},
        {"PE offset beyond the file", peOffsetBeyondTheFile()},
        {"fewer than five data directories", noCertificateEntry()},
        {"bare stub, signed", Signed(exe, exe.Image())},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(ReadBytes(c.bytes)) << c.name;
}

// The system a stub is for, read from its header. The vectors follow the
// ELF header (identification, e_machine at 18) and the PE layout (the MZ
// header's pointer at 0x3C to "PE\0\0" and the machine field).
TEST_F(SfxFileTest, ProgramSystemFromTheHeader) {
    const auto elf = [](std::uint8_t bits, std::uint8_t order, std::uint16_t machine) {
        Bytes b(64, 0);
        b[0] = 0x7F, b[1] = 'E', b[2] = 'L', b[3] = 'F', b[4] = bits, b[5] = order;
        b[18] = static_cast<std::uint8_t>(machine), b[19] = static_cast<std::uint8_t>(machine >> 8);
        return b;
    };
    const auto pe = [](std::uint32_t at, std::uint16_t machine, std::size_t size) {
        Bytes b(size, 0);
        b[0] = 'M', b[1] = 'Z';
        WriteLE32(b.data() + 0x3C, at);
        if (at + 6 <= size) {
            b[at] = 'P', b[at + 1] = 'E';
            b[at + 4] = static_cast<std::uint8_t>(machine);
            b[at + 5] = static_cast<std::uint8_t>(machine >> 8);
        }
        return b;
    };
    using TFormat = TProgramSystem::TFormat;
    Bytes cutElf = elf(2, 1, 62);
    cutElf.resize(19);
    struct Case {
        const char* name;
        Bytes bytes;
        TProgramSystem expected;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"ELF x86-64", elf(2, 1, 62), {TFormat::Elf, 62}, "Linux x86-64 (ELF)"},
        {"ELF i386", elf(1, 1, 3), {TFormat::Elf, 3}, "Linux i386 (ELF)"},
        {"ELF big-endian", elf(2, 2, 62), {}, "an unknown system"},
        {"ELF cut before e_machine", cutElf, {}, "an unknown system"},
        {"PE x86-64", pe(0x80, 0x8664, 0x100), {TFormat::Pe, 0x8664}, "Windows x86-64 (PE)"},
        {"PE i386", pe(0x80, 0x14C, 0x100), {TFormat::Pe, 0x14C}, "Windows i386 (PE)"},
        {"PE of another machine",
         pe(0x80, 0x1C0, 0x100),
         {TFormat::Pe, 0x1C0},
         "Windows (PE, machine 448)"},
        {"PE pointer past the end", pe(0x1000, 0x8664, 0x100), {}, "an unknown system"},
        {"PE pointer far past the end", pe(0xFFFFFFF0u, 0x8664, 0x100), {}, "an unknown system"},
        {"MZ without PE signature", pe(0x80, 0x8664, 0x84), {}, "an unknown system"},
        {"a text", Bytes{'#', '!', '/', 'b', 'i', 'n'}, {}, "an unknown system"},
        {"an empty file", Bytes{}, {}, "an unknown system"},
    };
    for (const Case& c : cases) {
        WriteHostFile(dir / "probe.exe", c.bytes);
        const TProgramSystem system = ProgramSystemOf(dir / "probe.exe");
        EXPECT_EQ(system, c.expected) << c.name;
        EXPECT_EQ(SystemName(system), c.shown) << c.name;
    }
    EXPECT_EQ(ProgramSystemOf(dir / "missing.exe"), TProgramSystem{});
}

// The generator copies exactly what it measured: a file that grew or was
// cut since is refused, whatever the copy saw.
TEST_F(SfxFileTest, CopyExactlyRefusesAFileOfAnotherSize) {
    WriteHostFile(dir / "in.bin", RandomBytes(10000, 3));
    struct Case {
        std::int64_t count;
        bool fits;
    };
    for (const Case& c : {Case{10000, true}, Case{9000, false}, Case{12000, false}}) {
        platform::TByteFile in(dir / "in.bin");
        platform::TByteFile out(dir / "out.bin");
        in.Reset();
        out.Rewrite();
        std::int64_t last = 0;
        if (c.fits) {
            CopyExactly(out, in, c.count, [&](std::int64_t n) { last = n; });
            EXPECT_EQ(last, c.count);
            out.Close();
            EXPECT_EQ(ReadHostFile(dir / "out.bin"), ReadHostFile(dir / "in.bin"));
        } else {
            try {
                CopyExactly(out, in, c.count);
                ADD_FAILURE() << c.count << ": no error";
            } catch (const platform::Exception& e) {
                EXPECT_NE(std::string(e.what()).find("changed while it was copied"),
                          std::string::npos)
                    << e.what();
            }
            // No more than the count is ever copied.
            EXPECT_LE(out.Size(), c.count);
        }
    }
}

// Where the program ends, by its headers: a bare stub ends there, a
// self-extractor cut short or changed has bytes beyond it but no trailer.
TEST_F(SfxFileTest, ImageEndFromTheExecutableHeaders) {
    auto imageEnd = [&](const Bytes& bytes) {
        WriteHostFile(dir / "probe.exe", bytes);
        platform::THandleFile file;
        EXPECT_TRUE(file.Open(dir / "probe.exe", platform::THandleFile::AccessRead,
                              platform::THandleFile::ShareRead));
        return ExecutableImageEnd(file);
    };
    // PE: headers of 1024 bytes, a section of raw data at 1024..2560; the
    // rest of the 3000 bytes lies beyond the image.
    const FakeExecutable exe;
    Bytes pe = exe.Image();
    WriteLE32(pe.data() + exe.OptionalHeader() + 60, 1024);     // size of the headers
    WriteLE16(pe.data() + FakeExecutable::PeOffset + 4 + 2, 1); // one section
    const std::size_t section = exe.OptionalHeader() + 240;
    WriteLE32(pe.data() + section + 16, 1536); // raw size
    WriteLE32(pe.data() + section + 20, 1024); // raw position
    const Bytes peImage(pe.begin(), pe.begin() + 2560);

    // ELF64: a program header table of one segment (0..1800) and a section
    // header table of two sections at 1800, one occupying no bytes.
    Bytes elf(2000, 0);
    std::copy_n("\x7F"
                "ELF\x02\x01",
                6, elf.begin());
    WriteLE32(elf.data() + 0x20, 64);   // program headers at 64
    WriteLE32(elf.data() + 0x28, 1800); // section headers at 1800
    WriteLE16(elf.data() + 0x36, 56);
    WriteLE16(elf.data() + 0x38, 1);
    WriteLE16(elf.data() + 0x3A, 64);
    WriteLE16(elf.data() + 0x3C, 2);
    WriteLE32(elf.data() + 64 + 0x20, 1800);  // segment: 0, 1800 bytes
    WriteLE32(elf.data() + 1800 + 64 + 4, 8); // second section: no bytes
    WriteLE32(elf.data() + 1800 + 64 + 0x18, 5000);
    WriteLE32(elf.data() + 1800 + 64 + 0x20, 5000);
    Bytes elfCutTable = elf;
    WriteLE16(elfCutTable.data() + 0x3C, 40);

    Bytes appended = elf;
    appended.resize(elf.size() + 500, 'x');
    const struct {
        const char* name;
        Bytes bytes;
        std::optional<std::int64_t> end;
    } cases[] = {
        {"PE, bytes after the image", pe, 2560},
        {"PE, the image alone", peImage, 2560},
        {"PE, signed", Signed(exe, peImage), 2560 + 1432},
        {"PE, a certificate table further away", Signed(exe, pe), 2560},
        {"ELF, ending with its section headers", elf, 1800 + 2 * 64},
        {"ELF, bytes after the image", appended, 1800 + 2 * 64},
        {"ELF, a header table beyond the file", elfCutTable, std::nullopt},
        {"no program", Bytes(100, 'a'), std::nullopt},
        {"MZ without PE headers", Bytes{'M', 'Z', 0, 0}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(imageEnd(c.bytes), c.end) << c.name;

    // The stub of this build ends where its file ends.
    const std::string stub = std::string(TELBRIX_BIN_DIR) + "/pakrun32.exe";
    if (std::filesystem::exists(stub)) {
        const Bytes bytes = ReadHostFile(stub);
        EXPECT_EQ(imageEnd(bytes), static_cast<std::int64_t>(bytes.size()));
    }
}

TEST_F(SfxFileTest, WriteFailureRaises) {
    // The full device of POSIX hosts takes no byte.
    const auto full = platform::HostPath("/dev/full");
    if (!full || *full != "/dev/full") GTEST_SKIP() << "no /dev/full on this host";
    WriteHostFile(dir / "pakrun32.exe", Bytes{});
    WriteHostFile(dir / "backup.001", RandomBytes(10, 1));
    platform::TByteFile out("/dev/full");
    platform::TByteFile stub(dir / "pakrun32.exe");
    out.Rewrite();
    stub.Reset();
    TSfxContent content;
    content.Stub = &stub;
    content.Volumes = {{dir / "backup.001", 10}};
    try {
        WriteSelfExtractor(out, content);
        FAIL() << "no error";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), platform::ioDiskFull);
    }
}

} // namespace
} // namespace telbrix
