// The archive writer against the restore run (round trips), its refusals,
// and the record reader of list and test.
#include "common/le.h"
#include "restore/archive_format.h"
#include "restore_fixture.h"

namespace telbrix::testing {
namespace {

// Writes archives with TArchiveWriter and reads them back, through the restore run and through
// ListArchive and TestArchive. The round trip takes one group of files through a table of options,
// checks the raw records of each volume, then restores and compares. Other tests cover refused
// options and paths, host files with attributes or gone before writing, and damaged sets, where
// result codes tell the kinds of damage apart. Sample data has to come out the same each time it
// is built, since the expected bytes are made anew for the comparison.
struct FileSpec {
    std::string path;
    std::vector<std::uint8_t> data;
};

// Repeats a 45-byte phrase until n is reached and cuts the rest: for 5000 bytes, 112 copies make
// 5040 and the last 40 go. The repetition gives the codec something to shorten.
std::vector<std::uint8_t> Compressible(std::size_t n) {
    std::vector<std::uint8_t> out;
    const std::string phrase = "the quick brown fox jumps over the lazy dog. ";
    while (out.size() < n)
        out.insert(out.end(), phrase.begin(), phrase.end());
    out.resize(n);
    return out;
}

// Data that is full of the codec's marker bytes.
std::vector<std::uint8_t> MarkerBytes(std::size_t n) {
    std::vector<std::uint8_t> out = RandomBytes(n, 7);
    for (std::size_t i = 0; i < n; ++i) {
        // Later lines win: an index divisible by 21 gets EE and then EF, and the run overwrites
        // both. With n = 9000 the run covers indexes 4501 to 4799, which is 299 bytes.
        if (i % 3 == 0) out[i] = 0xEE;
        if (i % 7 == 0) out[i] = 0xEF;
        if (i > n / 2 && i < n / 2 + 300) out[i] = 0xEE; // a long run of the marker
    }
    return out;
}

// The order matters as well as the mix: the time checks and the list test expect the entries in
// this sequence. The file without content must still be created by a restore.
std::vector<FileSpec> Files() {
    return {
        {"C:\\DATA\\RANDOM.BIN", RandomBytes(30000, 1)},
        {"C:\\DATA\\TEXT.TXT", Compressible(20000)},
        {"C:\\EMPTY.TXT", {}},
        {"C:\\DATA\\SUB\\MARKERS.BIN", MarkerBytes(9000)},
    };
}

// Every volume is whole records; returns the tags in order.
std::vector<std::int16_t> RecordTags(const std::vector<std::uint8_t>& v, bool encrypted) {
    std::vector<std::int16_t> tags;
    std::size_t at = 0;
    while (at < v.size()) {
        EXPECT_LE(at + 2, v.size());
        const auto tag = static_cast<std::int16_t>(ReadLE16(v.data() + at));
        tags.push_back(tag);
        at += 2;
        // BodySize gives the fixed length behind the two tag bytes. A block is the one record that
        // carries more, its payload.
        std::int32_t body = archive::BodySize(tag);
        EXPECT_GE(body, 0) << "tag " << tag;
        if (tag == archive::TagBlock) {
            // The stored length sits 6 bytes into the block's body. An encrypted payload can take
            // more room than it says because of padding, 16 bytes for 13, and PayloadSize accounts
            // for that.
            const auto stored = static_cast<std::int16_t>(ReadLE16(v.data() + at + 6));
            body += archive::PayloadSize(stored, encrypted);
        }
        at += static_cast<std::size_t>(body);
    }
    EXPECT_EQ(at, v.size()) << "a record runs over the end of the volume";
    return tags;
}

struct RoundTripCase {
    const char* name;
    TWriterOptions options;
    // Keeps a split case from passing on a set that was never split.
    std::size_t minVolumes = 1;
};

class RoundTripTest : public RestoreTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTripTest, RestoresEveryFileByteForByte) {
    const RoundTripCase& c = GetParam();
    TArchiveWriter writer = Writer(c.options);
    std::int32_t time = Jan2nd1998;
    // One step of the packed time is two seconds, so the files get 10:30:00, 10:30:02 and so on. A
    // time restored to the wrong file then shows up.
    for (const FileSpec& f : Files())
        writer.AddFile(f.path, f.data, 0x20, time++);
    const std::vector<std::string> volumes = writer.Write();
    ASSERT_GE(volumes.size(), c.minVolumes);

    const bool encrypted = !c.options.Key.empty();
    std::size_t blocks = 0;
    std::size_t compressedBlocks = 0;
    for (std::size_t n = 1; n <= volumes.size(); ++n) {
        const std::vector<std::uint8_t> bytes = ReadHostFile(VolumeHost(n));
        if (c.options.VolumeSize > 0) {
            EXPECT_LE(bytes.size(), std::size_t(c.options.VolumeSize));
        }
        for (std::int16_t tag : RecordTags(bytes, encrypted))
            blocks += tag == archive::TagBlock;
        // Count compressed blocks of the first volume by walking it again.
        std::size_t at = 0;
        // This second walk also runs for each volume, so both counters add up over the whole set.
        while (at < bytes.size()) {
            const auto tag = static_cast<std::int16_t>(ReadLE16(bytes.data() + at));
            at += 2;
            std::int32_t body = archive::BodySize(tag);
            if (tag == archive::TagBlock) {
                // The first body byte is nonzero in a compressed block.
                compressedBlocks += bytes[at] != 0;
                body += archive::PayloadSize(
                    static_cast<std::int16_t>(ReadLE16(bytes.data() + at + 6)), encrypted);
            }
            at += static_cast<std::size_t>(body);
        }
    }
    EXPECT_GT(blocks, 0u);
    // With compression on, one compressed block is enough; with it off, there may be none.
    EXPECT_EQ(compressedBlocks > 0, c.options.Compress);

    t->Encryption = encrypted;
    t->EncryptionKey = c.options.Key;
    std::vector<std::uint16_t> percents;
    t->OnPercent = [&](platform::TComponent*) { percents.push_back(t->Percent); };
    EXPECT_EQ(t->Restore(), 0);
    // DiskNo ends one past the last volume: 2 after a set of a single volume.
    EXPECT_EQ(t->DiskNo, volumes.size() + 1);
    EXPECT_EQ(percents.back(), 100);
    time = Jan2nd1998;
    for (const FileSpec& f : Files()) {
        SCOPED_TRACE(f.path);
        // C:\DATA\TEXT.TXT loses its drive and becomes DATA/TEXT.TXT, relative to the host
        // directory that stands for C:.
        std::string host = f.path.substr(3);
        std::replace(host.begin(), host.end(), '\\', '/');
        EXPECT_EQ(ReadHostFile(OnC(host)), f.data);
        EXPECT_EQ(GetFileDosTime(f.path), time++);
    }
    // Large stored blocks go through the read-size notice; others show nothing.
    const bool bigPayloads = c.options.BlockSize > TBufferedFile::ReadNoticeLimit;
    // A BlockSize of 0 selects the default, 8192 bytes or 4096 with a key, and counts here as
    // below the limit. Sets written with the default must therefore restore without a message box.
    EXPECT_EQ(ui.Count("MessageBox") > 0, bigPayloads);
}

// Zero means no limit for volumeSize and the writer's default for blockSize; an empty key means no
// encryption.
TWriterOptions Options(bool compress, std::string key, std::int64_t volumeSize = 0,
                       std::size_t blockSize = 0) {
    TWriterOptions o;
    o.Compress = compress;
    o.Key = std::move(key);
    o.VolumeSize = volumeSize;
    o.BlockSize = blockSize;
    return o;
}

// The minimum of 10 volumes is a loose bound. The files hold 59000 bytes, so MultiVolumeEncrypted,
// uncompressed at 700 bytes a volume, needs at least 85.
INSTANTIATE_TEST_SUITE_P(
    Writer, RoundTripTest,
    ::testing::Values(RoundTripCase{"Plain", Options(false, "")},
                      RoundTripCase{"Compressed", Options(true, "")},
                      RoundTripCase{"Encrypted", Options(false, "secret key", 0, 4096)},
                      RoundTripCase{"CompressedEncrypted", Options(true, "secret key", 0, 4000)},
                      RoundTripCase{"MultiVolume", Options(true, "", 1000, 512), 10},
                      RoundTripCase{"MultiVolumeEncrypted", Options(false, "secret key", 700, 100),
                                    10},
                      RoundTripCase{"FullBuffers", Options(false, "", 0, BlockBufferSize)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RestoreTest, EncryptedArchiveNeedsItsKey) {
    const std::vector<std::uint8_t> text = Compressible(5000);
    {
        TArchiveWriter writer = Writer(Options(false, "right key 123", 0, 4096));
        writer.AddFile("C:\\T.TXT", text, 0x20, Jan2nd1998);
        writer.Write();
    }
    const std::string volume = Text(ReadHostFile(VolumeHost(1)));
    // The text repeats this phrase, so finding it would mean that the payload was stored
    // unencrypted.
    EXPECT_EQ(volume.find("quick brown fox"), std::string::npos);
    // A payload of 13 bytes occupies 16 on disk.
    {
        TArchiveWriter writer("V:\\", "SMALL", Options(false, "right key 123"));
        writer.AddFile("C:\\S.TXT", Bytes("thirteen char"), 0x20, Jan2nd1998);
        writer.Write();
        // Header record, file record, fixed part of the block, padded payload and two records of a
        // bare tag, the last one ending the set: 215 bytes.
        EXPECT_EQ(ReadHostFile(tmp / "vol/SMALL.001").size(), 95u + 88u + 12u + 16u + 2u + 2u);
    }

    t->Encryption = true;
    t->EncryptionKey = "wrong key 123";
    EXPECT_EQ(t->Restore(), 6);
    t->EncryptionKey = "right key 123";
    // Makes the second run independent of whether the failed one left a T.TXT behind.
    t->Overwrite = true;
    EXPECT_EQ(t->Restore(), 0);
    EXPECT_EQ(ReadHostFile(OnC("T.TXT")), text);
    // The cipher does not outlive the run.
    EXPECT_EQ(t->Cipher(), nullptr);
}

// The constructor checks the options, so a bad combination is refused before a volume is written.
// Key limits are tried from both sides: 7 and 66 characters fail, 8 and 65 pass.
TEST(ArchiveWriterTest, RefusesWhatCannotBeWrittenSafely) {
    struct Case {
        const char* name;
        TWriterOptions options;
        const char* message;
    };
    // KeyWithZero gives its length explicitly, as the string would otherwise end at the zero and
    // be refused for having 4 characters. With 9 it meets the length rule, which leaves the zero
    // as the reason.
    const std::vector<Case> cases = {
        {"KeyTooShort", Options(false, "1234567"), "8 to 65 characters"},
        {"KeyTooLong", Options(false, std::string(66, 'k')), "8 to 65 characters"},
        {"KeyWithZero", Options(false, std::string("abcd\0efgh", 9)), "zero characters"},
        {"BlockTooLarge", Options(false, "", 0, 12290), "block size"},
        {"EncryptedBlockTooLarge", Options(false, "long enough", 0, 4097), "block size"},
        {"VolumeTooSmall", Options(false, "", 1000, 8192), "8204"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TArchiveWriter writer("V:\\", "TELBX", c.options);
            ADD_FAILURE() << "accepted";
        } catch (const platform::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // A block record is 12 bytes plus payload, so 8192 gives 8204. Encrypted, 4093 is padded to
    // 4096 and gives 4108. Blocks of 16 make records of just 28, so the 95-byte header record is
    // the largest.
    EXPECT_EQ(TArchiveWriter::LargestRecord(Options(false, "", 0, 8192)), 8204);
    EXPECT_EQ(TArchiveWriter::LargestRecord(Options(false, "long enough", 0, 4093)), 4108);
    EXPECT_EQ(TArchiveWriter::LargestRecord(Options(false, "", 0, 16)), 95);
    EXPECT_EQ(TArchiveWriter::EffectiveBlockSize(Options(false, "")), 8192u);
    EXPECT_EQ(TArchiveWriter::EffectiveBlockSize(Options(false, "long enough")), 4096u);
    // A volume must hold the largest record whole, which makes 8204 the smallest size that goes
    // with blocks of 8192.
    EXPECT_NO_THROW(TArchiveWriter("V:\\", "TELBX", Options(false, "", 8204, 8192)));
    EXPECT_NO_THROW(TArchiveWriter("V:\\", "TELBX", Options(false, std::string(65, 'k'))));
    EXPECT_NO_THROW(TArchiveWriter("V:\\", "TELBX", Options(false, std::string(8, 'k'))));

    TArchiveWriter writer("V:\\", "TELBX", {});
    const std::string longPath = "C:\\" + std::string(78, 'X'); // 81 characters
    try {
        writer.AddFile(longPath, {});
        ADD_FAILURE() << "accepted";
    } catch (const platform::Exception& e) {
        EXPECT_NE(std::string(e.what()).find(longPath), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("80"), std::string::npos) << e.what();
    }
    // Without its first character the path has 80, the longest length accepted.
    EXPECT_NO_THROW(writer.AddFile(longPath.substr(1), {}));
    EXPECT_THROW(writer.AddFile("", {}), platform::Exception);
}

TEST_F(RestoreTest, HostFilesKeepTheirAttributesAndTime) {
    std::filesystem::create_directories(OnC("IN"));
    WriteHostFile(OnC("IN/PLAIN.TXT"), "plain");
    SetFileDosTime("C:\\IN\\PLAIN.TXT", Jan2nd1998);
    WriteHostFile(OnC("IN/RO.TXT"), "read-only");
    SetFileDosTime("C:\\IN\\RO.TXT", Mar3rd2001);
    // Set last, once content and time are in place, because a read-only file can refuse changes.
    platform::FileSetAttr("C:\\IN\\RO.TXT", platform::faReadOnly);
    {
        TArchiveWriter writer = Writer();
        writer.AddHostFile("C:\\IN\\PLAIN.TXT");
        writer.AddHostFile("C:\\IN\\RO.TXT");
        writer.Write();
    }
    const TArchiveScan scan = ListArchive(VolumesOnV());
    ASSERT_EQ(scan.Entries.size(), 2u);
    EXPECT_EQ(scan.Entries[0].Path, "C:\\IN\\PLAIN.TXT");
    // The mask keeps the archive bit (0x20) and the read-only bit (0x01) and ignores whatever else
    // the host reports.
    EXPECT_EQ(scan.Entries[0].Attributes & 0x21, 0x20);
    EXPECT_EQ(scan.Entries[0].DosDateTime, Jan2nd1998);
    EXPECT_EQ(scan.Entries[1].Attributes & 0x21, 0x21);
    EXPECT_EQ(scan.Entries[1].DosDateTime, Mar3rd2001);

    // Redirecting swaps the drive and keeps the directories: C:\IN\RO.TXT lands at D:\IN\RO.TXT,
    // so the read-only original is not in the way.
    t->RedirectRestore = true;
    t->RestoreTo = "D:\\";
    EXPECT_EQ(t->Restore(), 0);
    EXPECT_EQ(Text(ReadHostFile(OnD("IN/RO.TXT"))), "read-only");
    EXPECT_EQ(GetFileDosTime("D:\\IN\\RO.TXT"), Mar3rd2001);
    EXPECT_TRUE(platform::FileGetAttr("D:\\IN\\RO.TXT") & platform::faReadOnly);
    EXPECT_FALSE(platform::FileGetAttr("D:\\IN\\PLAIN.TXT") & platform::faReadOnly);
}

TEST_F(RestoreTest, AHostFileGoneBeforeTheSetIsWrittenIsLeftOutAndNamed) {
    std::filesystem::create_directories(OnC("IN"));
    // Each file holds its own name as content, which fixes the sizes at 5, 8 and 5 bytes.
    for (const char* name : {"A.TXT", "GONE.TXT", "C.TXT"})
        WriteHostFile(OnC(std::string("IN/") + name), name);
    TArchiveWriter writer = Writer();
    writer.AddHostFile("C:\\IN\\A.TXT");
    writer.AddHostFile("C:\\IN\\GONE.TXT", "D:\\APP\\GONE.TXT");
    // Stored under another path than its own.
    EXPECT_GT(writer.AddHostFile("C:\\IN\\C.TXT", "D:\\APP\\C.TXT"), 0);
    // AddHostFile has already accepted the file, so its loss comes to light in Write.
    std::filesystem::remove(OnC("IN/GONE.TXT"));

    std::vector<std::string> named;
    writer.OnLeftOut = [&](const std::string& path, const platform::EInOutError& error) {
        named.push_back(path);
        EXPECT_EQ(error.ErrorCode(), platform::ioFileNotFound);
    };
    writer.Write();
    // The callback gets the path on the host, not the D:\APP path chosen for storing.
    EXPECT_EQ(named, std::vector<std::string>{"C:\\IN\\GONE.TXT"});
    // The set holds the other two, and its total counts just them.
    const TArchiveScan test = TestArchive(VolumesOnV(), {});
    EXPECT_EQ(test.Result, 0) << test.Detail;
    ASSERT_EQ(test.Entries.size(), 2u);
    EXPECT_EQ(test.Entries[0].Path, "C:\\IN\\A.TXT");
    EXPECT_EQ(test.Entries[1].Path, "D:\\APP\\C.TXT");
    // 5 + 5 bytes; counting GONE.TXT would have made it 18.
    EXPECT_EQ(test.TotalBytes, 10);
}

TEST_F(RestoreTest, ListAndTestWalkTheWholeSet) {
    TArchiveWriter writer = Writer(Options(true, "", 2000, 1000));
    for (const FileSpec& f : Files())
        writer.AddFile(f.path, f.data, 0x21, Jan2nd1998);
    const std::size_t volumes = writer.Write().size();
    ASSERT_GT(volumes, 3u);

    const TArchiveScan list = ListArchive(VolumesOnV());
    EXPECT_EQ(list.Result, 0);
    EXPECT_EQ(list.Volumes, volumes);
    ASSERT_EQ(list.Entries.size(), Files().size());
    std::int64_t total = 0;
    for (std::size_t i = 0; i < Files().size(); ++i) {
        EXPECT_EQ(list.Entries[i].Path, Files()[i].path);
        EXPECT_EQ(list.Entries[i].Size, std::int64_t(Files()[i].data.size()));
        EXPECT_TRUE(list.Entries[i].HasDetails);
        EXPECT_TRUE(list.Entries[i].Complete);
        EXPECT_EQ(list.Entries[i].Attributes, 0x21);
        total += list.Entries[i].Size;
    }
    EXPECT_EQ(list.TotalBytes, total);
    // Both totals count unpacked bytes, 30000 + 20000 + 0 + 9000 = 59000, although the set is
    // compressed.
    EXPECT_EQ(list.DataBytes, total);

    std::vector<std::string> tested;
    const TArchiveScan test =
        TestArchive(VolumesOnV(), [&](const TArchiveEntry& e) { tested.push_back(e.Path); });
    EXPECT_EQ(test.Result, 0) << test.Detail;
    EXPECT_EQ(tested.size(), Files().size());
    EXPECT_FALSE(HostFileExists(OnC("EMPTY.TXT"))); // writes nothing
    EXPECT_TRUE(ui.calls.empty());
}

TEST_F(RestoreTest, ListAndTestReportDamage) {
    TArchiveWriter writer = Writer(Options(false, "secret key"));
    writer.AddFile("C:\\A.TXT", Compressible(3000), 0x20, Jan2nd1998);
    writer.Write();
    // Kept intact so that each damage below starts from a whole volume and is the only one in it.
    const std::vector<std::uint8_t> good = ReadHostFile(VolumeHost(1));
    TArchiveSource source = VolumesOnV(true, "secret key");
    EXPECT_EQ(TestArchive(source).Result, 0);

    TArchiveSource wrongKey = source;
    wrongKey.EncryptionKey = "other key";
    const TArchiveScan mismatch = TestArchive(wrongKey);
    EXPECT_EQ(mismatch.Result, 6);
    EXPECT_NE(mismatch.Detail.find("check value"), std::string::npos);
    EXPECT_EQ(ListArchive(wrongKey).Result, 0); // listing reads no payload

    std::vector<std::uint8_t> bytes = good;
    // The payload starts at 95 + 88 + 12 = 195. Flipping one bit at offset 295 leaves the lengths
    // right, so it takes the check value to reveal it.
    bytes[95 + 88 + 12 + 100] ^= 0x01; // a payload byte of the only block
    WriteVolume(bytes);
    EXPECT_EQ(TestArchive(source).Result, 6);

    bytes = good;
    // Ten bytes are the two closing tags, 4 bytes, and the last 6 of the payload. Listing notices
    // this too, although it did not read the payload for the wrong key.
    bytes.resize(bytes.size() - 10); // the payload is cut
    WriteVolume(bytes);
    EXPECT_EQ(TestArchive(source).Result, 5);
    EXPECT_EQ(ListArchive(source).Result, 5);

    bytes = good;
    // Tag 7, low byte first, placed after the end-of-set record: the reader carries on to the end
    // of the volume and still meets it.
    bytes.insert(bytes.end(), {0x07, 0x00});
    WriteVolume(bytes);
    const TArchiveScan badTag = TestArchive(source);
    EXPECT_EQ(badTag.Result, 3);
    EXPECT_NE(badTag.Detail.find("tag 7"), std::string::npos) << badTag.Detail;

    // Without its end-of-set record the set continues in a volume that is missing.
    bytes = good;
    bytes.resize(bytes.size() - 2);
    WriteVolume(bytes);
    // A volume that cannot be opened is reported by an exception, not by a result code.
    EXPECT_THROW(ListArchive(source), platform::EInOutError);

    // Oversized lengths are refused before anything is read.
    WriteVolume(
        TRecordBuilder().Header(5).LongFile("C:\\A.TXT", 0, 0).BlockRaw(0, 0, 30000, 5, {}));
    // Code 3 and not the 5 of a cut payload shows that the length of 30000 is rejected before the
    // absent payload matters.
    EXPECT_EQ(TestArchive(VolumesOnV()).Result, 3);
    EXPECT_EQ(ListArchive(VolumesOnV()).Result, 3);
}

TEST(ListFormatTest, DateTimeAndAttributes) {
    struct Case {
        // The date is the high word and the time the low one. In 0xFF9FBF7D, FF9F splits into year
        // 127, month 12 and day 31, which is 31.12.2107; BF7D splits into 23, 59 and 29, and 29
        // doubled gives 58 seconds.
        std::uint32_t dosDateTime;
        const char* text;
    };
    // Date: day bits 0-4, month 5-8, year-1980 9-15; time: seconds/2 bits
    // 0-4, minute 5-10, hour 11-15.
    const Case cases[] = {
        {static_cast<std::uint32_t>(Jan2nd1998), "02.01.1998 10:30:00"},
        {static_cast<std::uint32_t>(Mar3rd2001), "03.03.2001 08:15:20"},
        {0x00210000u, "01.01.1980 00:00:00"}, // the smallest date
        {0xFF9FBF7Du, "31.12.2107 23:59:58"}, // the largest date and time
        {0x00000000u, NoValidDateText},       // day and month 0
        {0x00200000u, NoValidDateText},       // day 0
        {0x01A10000u, NoValidDateText},       // month 13
        {0x0021C000u, NoValidDateText},       // hour 24
        {0x00210780u, NoValidDateText},       // minute 60
        {0x0021001Eu, NoValidDateText},       // 60 seconds
        {0xFFFFFFFFu, NoValidDateText},
    };
    // Dates with the top bit set do not fit a signed 32-bit value, so the table is unsigned and
    // each entry is cast to the type the function takes.
    for (const Case& c : cases)
        EXPECT_EQ(DosDateTimeText(static_cast<std::int32_t>(c.dosDateTime)), c.text)
            << std::hex << c.dosDateTime;
    // Each letter has a fixed place, with a dash where its bit is clear.
    EXPECT_EQ(AttributeText(0x20), "---A");
    EXPECT_EQ(AttributeText(0x27), "RHSA");
    EXPECT_EQ(AttributeText(0x00), "----");
}

} // namespace
} // namespace telbrix::testing
