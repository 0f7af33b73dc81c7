// The framing walk that finds and checks the volumes of a set without
// decoding anything, and the names of the volumes that follow.
#include "restore/archive_writer.h"
#include "restore/volume_set.h"
#include "test_support.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace telbrix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The reader keeps a reference, so the bytes must outlive it. Near the end it returns fewer bytes
// than asked for, and 0 at or past the end: of 12 bytes, asking for 5 at offset 10 gives 2.
TRangeReader ReaderOf(const Bytes& bytes) {
    return [&bytes](std::int64_t offset, void* dest, std::size_t count) -> std::size_t {
        if (offset >= static_cast<std::int64_t>(bytes.size())) return 0;
        // The check above keeps this unsigned subtraction from wrapping.
        const std::size_t n = std::min(count, bytes.size() - static_cast<std::size_t>(offset));
        std::copy_n(bytes.begin() + offset, n, static_cast<std::uint8_t*>(dest));
        return n;
    };
}

TEST(NextVolumeName, CountsOnInTheSameDirectory) {
    // An empty result means that there is no number to count on from. The new number has at least
    // three digits whatever the old one had, so 7 becomes 008, and 999 grows to 1000.
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\B\\TELBX.001", "C:\\B\\TELBX.002"},
        {"/tmp/x/TELBX.009", "/tmp/x/TELBX.010"},
        {"TELBX.999", "TELBX.1000"},
        {"TELBX.1234", "TELBX.1235"},
        {"data.7", "data.008"},
        {"TELBX", ""},             // no number
        {"TELBX.00A", ""},         // not a number
        {"C:\\DIR.001\\FILE", ""}, // the dot is in a directory
        {"TELBX.", ""},
    };
    for (const auto& [name, next] : cases)
        EXPECT_EQ(NextVolumeName(name), next) << name;
}

TEST(WalkRecordFraming, ReadsAVolumeToItsEndOnlyWhenCutAtARecordBoundary) {
    TRecordBuilder records;
    const Bytes data(13, 'x'); // a stored length that padding changes
    records.Header(13).LongFile("C:\\A", 0x20, 0).Block(data).EndOfFile().Filler().EndOfSet();
    const Bytes& whole = records.Bytes();
    // The record boundaries of the sequence above.
    const std::size_t boundaries[] = {
        0, 95, 95 + 88, 95 + 88 + 25, 95 + 88 + 27, 95 + 88 + 27 + 83, whole.size()};
    ASSERT_EQ(boundaries[6], 95u + 88 + 27 + 83 + 2);
    // All 296 lengths from 0 to 295 are tried. The records end at 95, 183, 208, 210, 293 and 295,
    // and the walk may report an end just there; length 0 counts too, as it leaves nothing
    // unfinished.
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        const Bytes part(whole.begin(), whole.begin() + cut);
        const TFramingWalk walk = WalkRecordFraming(ReaderOf(part), part.size(), false);
        const bool boundary =
            std::find(std::begin(boundaries), std::end(boundaries), cut) != std::end(boundaries);
        EXPECT_EQ(walk.ReachedEnd, boundary) << "cut at " << cut;
        EXPECT_EQ(walk.EndOfSet, cut == whole.size()) << "cut at " << cut;
        if (!boundary) {
            EXPECT_NE(walk.Reason.find("at offset"), std::string::npos) << walk.Reason;
        }
    }
    const TFramingWalk stored = WalkRecordFraming(ReaderOf(whole), whole.size(), false);
    EXPECT_TRUE(stored.HeaderFirst);
    EXPECT_EQ(stored.VolumeMarks, 0u);
    // Padded to 8, the 13 payload bytes would be 16: the walk runs off.
    EXPECT_FALSE(WalkRecordFraming(ReaderOf(whole), whole.size(), true).ReachedEnd);
}

TEST(WalkRecordFraming, StopsAtWhatNoArchiveHolds) {
    const Bytes goodHeader = TRecordBuilder().Header(0).Bytes();
    // The reason is a part of the message, not all of it. Offset 95 is the first byte after a
    // whole header; half a block header is the tag and 3 of the 10 bytes that follow it.
    struct Case {
        const char* name;
        Bytes bytes;
        std::string reason;
    } cases[] = {
        {"tag 7", TRecordBuilder().Header(0).Tag(7).Bytes(), "invalid record tag 7 at offset 95"},
        {"tag -1", TRecordBuilder().Tag(-1).Bytes(), "invalid record tag -1 at offset 0"},
        {"negative stored length", TRecordBuilder().BlockRaw(0, 0, -1, 0, {}).Bytes(),
         "outside the reader's limits"},
        {"payload over the buffers", TRecordBuilder().BlockRaw(0, 0, 12290, 0, {}).Bytes(),
         "outside the reader's limits"},
        {"half a tag", Bytes{0}, "inside a record tag"},
        {"half a block header", Bytes{2, 0, 0, 0, 0}, "inside a data block header"},
    };
    for (const Case& c : cases) {
        const TFramingWalk walk = WalkRecordFraming(ReaderOf(c.bytes), c.bytes.size(), false);
        EXPECT_FALSE(walk.ReachedEnd) << c.name;
        EXPECT_NE(walk.Reason.find(c.reason), std::string::npos) << c.name << ": " << walk.Reason;
    }
}

TEST(CountJoinedVolumes, CountsTheMarksBetweenVolumes) {
    TRecordBuilder joined;
    joined.Header(0).ShortFile("C:\\A").Block(Bytes(5, 'a'));
    for (int i = 0; i < 2; ++i) {
        // A mark is a tag 6 record recognised by its 81 bytes of content, so its presence alone
        // does not make a volume boundary.
        joined.Tag(6).Raw(std::span<const std::uint8_t>(VolumeMarkFiller(), 81));
        joined.Block(Bytes(3, 'b'));
    }
    joined.Filler().EndOfFile().EndOfSet(); // an ordinary filler is no mark
    // Two marks separate three volumes. A sound volume without marks gives 1 and broken framing
    // gives 0, so the two can be told apart.
    EXPECT_EQ(CountJoinedVolumes(ReaderOf(joined.Bytes()), joined.Bytes().size()), 3u);
    const Bytes single = TRecordBuilder().Header(0).EndOfSet().Bytes();
    EXPECT_EQ(CountJoinedVolumes(ReaderOf(single), single.size()), 1u);
    const Bytes damaged = TRecordBuilder().Header(0).Tag(9).Bytes();
    EXPECT_EQ(CountJoinedVolumes(ReaderOf(damaged), damaged.size()), 0u);
}

// Both framings are walked over one window that only moves forward: a large
// volume is read once, not once per framing (embedding a 1 GiB volume read
// it twice before).
TEST(CountJoinedVolumes, ReadsTheBytesOnceForBothFramings) {
    TRecordBuilder builder;
    builder.Header(0).ShortFile("C:\\BIG");
    // 12000 is a multiple of 8, so the padded and the plain framing stay in step through all 400
    // blocks and both run over the whole volume. With another length one walk could break off
    // early and the count of bytes would prove little.
    for (int i = 0; i < 400; ++i)
        builder.Block(Bytes(12000, static_cast<std::uint8_t>(i)));
    builder.EndOfFile().EndOfSet();
    const Bytes& bytes = builder.Bytes();
    std::size_t bytesRead = 0;
    const TRangeReader inner = ReaderOf(bytes);
    const TRangeReader counting = [&](std::int64_t offset, void* dest, std::size_t count) {
        // What was delivered is summed, not what was asked for, so a large request at the end of
        // the volume does not distort the figure.
        const std::size_t n = inner(offset, dest, count);
        bytesRead += n;
        return n;
    };
    EXPECT_EQ(CountJoinedVolumes(counting, bytes.size()), 1u);
    // The volume has about 4.8 million bytes. The extra quarter allows for some overlap between
    // reads, while a second pass would double the figure and fail.
    EXPECT_LE(bytesRead, bytes.size() + bytes.size() / 4) << "of " << bytes.size();
}

} // namespace
} // namespace telbrix
