// Damaged and hostile records through the telbrix tool: every cut and every
// impossible length ends with the exit status of its kind and a message, and
// nothing is written where it does not belong.
#include "catalogue_fixture.h"
#include "codecs/lzss32.h"
#include "common/blockcrc.h"
#include "restore/telbrix.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace telbrix::testing {
namespace {

// A valid set of two files: header, long file, two blocks, end of file,
// short file, one block, end of file, end of set. The offsets of the record
// boundaries are collected as it is built.
std::vector<std::uint8_t> ValidSet(std::vector<std::size_t>& boundaries) {
    TRecordBuilder r;
    const auto mark = [&] { boundaries.push_back(r.Bytes().size()); };
    mark();
    r.Header(25);
    mark();
    r.LongFile("C:\\DATA\\A.TXT", 0x20, 0x242253C0);
    mark();
    r.Block(Bytes("first block "));
    mark();
    r.Block(Bytes("second"));
    mark();
    r.EndOfFile();
    mark();
    r.ShortFile("C:\\DATA\\B.TXT");
    mark();
    r.Block(Bytes("b"));
    mark();
    r.EndOfFile();
    mark();
    r.EndOfSet();
    mark();
    return r.Bytes();
}

TEST_F(Catalogue, EveryCutOfEveryRecordEndsWithAStatus) {
    std::vector<std::size_t> boundaries;
    const std::vector<std::uint8_t> set = ValidSet(boundaries);
    // Cut at every byte: at each record boundary and inside each field.
    for (std::size_t cut = 0; cut < set.size(); ++cut) {
        WriteSet(std::vector<std::uint8_t>(set.begin(), set.begin() + static_cast<long>(cut)));
        const ProgramResult r = Telbrix({"test", SetPath()});
        const bool atBoundary =
            std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end();
        if (atBoundary) {
            // A volume that ends between records, before the end-of-set
            // record, continues in the next volume: that one is missing.
            EXPECT_EQ(r.exitCode, 7) << "cut " << cut;
            EXPECT_NE(r.err.find("TELBX.002"), std::string::npos) << "cut " << cut << r.err;
        } else {
            EXPECT_TRUE(r.exitCode == 3 || r.exitCode == 5) << "cut " << cut << ": " << r.exitCode;
        }
        EXPECT_FALSE(r.err.empty()) << "cut " << cut;
    }
}

TEST_F(Catalogue, CutRestoreLeavesNoFileThatLooksComplete) {
    std::vector<std::size_t> boundaries;
    const std::vector<std::uint8_t> set = ValidSet(boundaries);
    // Cut inside the second block of A.TXT.
    const std::size_t cut = boundaries[3] + 14;
    WriteSet(std::vector<std::uint8_t>(set.begin(), set.begin() + static_cast<long>(cut)));
    const ProgramResult r = Telbrix({"restore", SetPath()});
    EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
    EXPECT_NE(r.err.find("TELBX.001"), std::string::npos) << r.err;
    // The status says the run is incomplete; the unfinished file is removed.
    EXPECT_TRUE(Written().empty());
}

struct LengthCase {
    const char* name;
    std::int16_t stored;
    std::int16_t data;
    int exitCode;
};

class BlockLengths : public Catalogue, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(BlockLengths, EndWithTheirStatus) {
    const LengthCase& c = GetParam();
    const std::vector<std::uint8_t> payload(200, 'x');
    TRecordBuilder r;
    r.Header(200).LongFile("C:\\A.TXT", 0x20, 0);
    r.BlockRaw(0, BlockCrc(payload.data(), 200), c.stored, c.data, payload);
    r.EndOfFile().EndOfSet();
    WriteSet(r.Bytes());
    const ProgramResult res = Telbrix({"restore", SetPath()});
    EXPECT_EQ(res.exitCode, c.exitCode) << res.out << res.err;
    EXPECT_FALSE(res.err.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, BlockLengths,
                         ::testing::Values(LengthCase{"NegativeStored", -1, 200, 3},
                                           LengthCase{"NegativeData", 200, -200, 3},
                                           LengthCase{"MinimumStored", -32768, 200, 3},
                                           LengthCase{"OversizedStored", 20000, 200, 3},
                                           LengthCase{"OversizedData", 200, 32767, 3},
                                           LengthCase{"StoredPastTheFile", BlockBufferSize,
                                                      BlockBufferSize, 5},
                                           LengthCase{"DataShorterThanStored", 200, 100, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Catalogue, HeaderTotalOfZeroOrNegativeStillRestores) {
    for (const std::int32_t total : {0, -1, -2147483647 - 1}) {
        TRecordBuilder r;
        r.Header(total).LongFile("C:\\A.TXT", 0x20, 0).Block(Bytes("data")).EndOfFile().EndOfSet();
        WriteSet(r.Bytes());
        const ProgramResult res = Telbrix({"restore", "--overwrite", SetPath()});
        EXPECT_EQ(res.exitCode, 0) << total << res.err;
        EXPECT_EQ(ReadHostFile(dir / "c/A.TXT"), Bytes("data")) << total;
    }
}

TEST_F(Catalogue, BlockThatExpandsFarPastItsDataLength) {
    // 4000 equal bytes compress to a few; the header claims 10 data bytes.
    // Only the 10 bytes the header counts are checked and written, whatever
    // the block expands to; with a check value of all 4000 the block fails.
    const std::vector<std::uint8_t> data(4000, 'z');
    std::vector<std::uint8_t> encoded;
    ASSERT_TRUE(CompressBlock(data, encoded));
    for (const bool checkOfTen : {true, false}) {
        TRecordBuilder r;
        r.Header(10).LongFile("C:\\A.TXT", 0x20, 0);
        const std::uint32_t crc =
            checkOfTen ? BlockCrc(data.data(), 10) : BlockCrc(data.data(), 4000);
        r.BlockRaw(1, crc, static_cast<std::int16_t>(encoded.size()), 10, encoded);
        r.EndOfFile().EndOfSet();
        WriteSet(r.Bytes());
        const ProgramResult res = Telbrix({"restore", "--overwrite", SetPath()});
        EXPECT_EQ(res.exitCode, checkOfTen ? 0 : 6) << res.out << res.err;
        EXPECT_LE(ReadHostFile(dir / "c/A.TXT").size(), 10u);
    }
}

TEST_F(Catalogue, ThousandsOfVolumes) {
    TWriterOptions options;
    options.VolumeSize = TArchiveWriter::LargestRecord(options);
    TArchiveWriter writer(dir / "arch", "TELBX", options);
    for (int i = 0; i < 2100; ++i)
        writer.AddFile("C:\\V\\F" + std::to_string(i) + ".TXT",
                       std::vector<std::uint8_t>(8000, 'v'));
    const std::vector<std::string> volumes = writer.Write();
    ASSERT_GT(volumes.size(), 2000u);
    ProgramResult res = Telbrix({"test", SetPath()});
    EXPECT_EQ(res.exitCode, 0) << res.err;
    // A volume missing in the middle of the set: the run stops and says which.
    std::filesystem::remove(dir / ("arch/" + VolumeName("TELBX", 1500)));
    res = Telbrix({"test", SetPath()});
    EXPECT_NE(res.exitCode, 0);
    EXPECT_NE(res.err.find("TELBX.1500"), std::string::npos) << res.err;
}

} // namespace
} // namespace telbrix::testing
