/*
 * Exercises TBufferedFile on real files in a temporary directory and compares the bytes on disk
 * with generated data. Writes gather in memory and reach the file through a flush or Close, so the
 * write tests follow Count for what is still buffered, Size for what the file holds and
 * TotalWritten for both together. Reads go through a read-ahead that must not show in positions or
 * in Eof. An object has to be opened before a transfer and closed before it is renamed or changes
 * mode; errors are compared as codes through IoCode.
 */
#include "common/bufferedfile.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "recording_ui.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <vector>

namespace telbrix {
namespace {

using platform::EInOutError;
using testing::Bytes;
using testing::RandomBytes;
using testing::ReadHostFile;
using testing::WriteHostFile;

// Gives each test its own directory and a recorder in place of the user interface, so a notice
// raised by a read ends up in ui.calls. Members are built in the order written: scopedUi takes ui
// and path takes dir, so both must stay below what they use.
class BufferedFileTest : public ::testing::Test {
  protected:
    testing::TempDir dir;
    telbrix::testing::RecordingUi ui;
    platform::ScopedUi scopedUi{ui};
    std::string path = dir / "file.bin";
};

// Runs f and returns the I/O error code it raised (0 when none).
template <typename F> int IoCode(F&& f) {
    try {
        f();
    } catch (const EInOutError& e) {
        return e.ErrorCode();
    }
    return 0;
}

// The block sizes add up to 81967 bytes. The first four leave 24678 in the buffer; the 40000 block
// would bring it to 64678, beyond the 64000 it holds, so the 24678 are flushed first and Size
// moves from 0 to 24678. The last two raise Count to 57289, which Close writes.
TEST_F(BufferedFileTest, WritesEveryByteInOrderAndCountsOnlyWhatReachedTheFile) {
    const auto data = RandomBytes(150000, 3);
    TBufferedFile f(path);
    f.OpenWrite();
    ASSERT_EQ(f.State(), TBufferedFile::Writing);
    std::size_t done = 0;
    std::uint16_t actual = 0;
    for (std::uint16_t n : {12289, 12289, 100, 0, 40000, 12289, 5000}) {
        f.WriteBlock(data.data() + done, n, actual);
        EXPECT_EQ(actual, n);
        done += n;
        EXPECT_EQ(f.TotalWritten(), static_cast<std::int32_t>(done));
        // Size and Position describe the file as written; buffered bytes are
        // not counted.
        EXPECT_EQ(f.Size(), static_cast<std::int32_t>(done - f.Count()));
        EXPECT_EQ(f.Position(), f.Size());
    }
    f.Close();
    EXPECT_EQ(f.State(), TBufferedFile::Closed);
    EXPECT_FALSE(f.Dirty());
    const auto written = ReadHostFile(path);
    ASSERT_EQ(written.size(), done);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), data.begin()));
}

// A flush comes first when Count plus the block's length reaches 64000, not just when it exceeds
// it. With 63990 buffered, 10 more make 64000, so 63990 go to the file and the new 10 stay in
// memory; with 63989 the sum is 63999 and nothing is written. An empty block follows the same
// rule, so on a full buffer it flushes and leaves Count at 0.
TEST_F(BufferedFileTest, FlushRule) {
    struct Case {
        const char* name;
        std::uint16_t first;  // written first, into the empty buffer
        std::uint16_t second; // the block whose flush rule is tested
        std::int32_t sizeAfter;
        std::uint16_t countAfter;
    };
    const Case cases[] = {
        {"exactly fills the buffer: flushes first", 63990, 10, 63990, 10},
        {"leaves one byte free: no flush", 63989, 10, 0, 63999},
        {"full buffer, empty block: flushes", 64000, 0, 64000, 0},
        {"full buffer, one byte", 64000, 1, 64000, 1},
    };
    const auto data = RandomBytes(64000, 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBufferedFile f(path);
        f.OpenWrite();
        std::uint16_t actual = 0;
        f.WriteBlock(data.data(), c.first, actual);
        EXPECT_EQ(f.Count(), c.first);
        EXPECT_EQ(f.Size(), 0); // the first block never needs a flush of data
        f.WriteBlock(data.data(), c.second, actual);
        EXPECT_EQ(f.Size(), c.sizeAfter);
        EXPECT_EQ(f.Count(), c.countAfter);
        EXPECT_TRUE(f.Dirty());
        f.Close();
        EXPECT_EQ(ReadHostFile(path).size(), std::size_t{c.first} + c.second);
    }
}

// A block of 65000 cannot fit into 64000 even after a flush. The 100 buffered bytes have to go out
// first or the file would be out of order; the block then goes to the file directly, which leaves
// Count at 0 and Size at 65100 before Close.
TEST_F(BufferedFileTest, BlockLargerThanTheBufferIsWrittenThroughInOrder) {
    const auto data = RandomBytes(65100, 9);
    TBufferedFile f(path);
    f.OpenWrite();
    std::uint16_t actual = 0;
    f.WriteBlock(data.data(), 100, actual);
    f.WriteBlock(data.data() + 100, 65000, actual);
    EXPECT_EQ(actual, 65000);
    EXPECT_EQ(f.Count(), 0);
    EXPECT_EQ(f.Size(), 65100);
    EXPECT_EQ(f.TotalWritten(), 65100);
    f.Close();
    EXPECT_EQ(ReadHostFile(path), data);
}

TEST_F(BufferedFileTest, StreamBufferKeepsTheFlushRuleAtItsSize) {
    // The larger buffer of a long stream flushes by the same rule, at its
    // own size: nothing reaches the file before the buffer is full.
    const std::size_t size = TBufferedFile::StreamBufferSize;
    const auto data = RandomBytes(2 * size + 5000, 4);
    TBufferedFile f(path, size);
    f.OpenWrite();
    std::uint16_t actual = 0;
    std::size_t done = 0;
    // Stops before the block that would bring the buffer to its size, so between 1 and 12289 bytes
    // are left to fill and that length fits the 16-bit parameter.
    while (done + 12289 < size) {
        f.WriteBlock(data.data() + done, 12289, actual);
        done += 12289;
    }
    EXPECT_EQ(f.Size(), 0);
    EXPECT_EQ(f.Count(), done);
    // The block that would fill the buffer exactly flushes it first.
    const auto fill = static_cast<std::uint16_t>(size - done);
    f.WriteBlock(data.data() + done, fill, actual);
    EXPECT_EQ(f.Size(), static_cast<std::int32_t>(done));
    done += fill;
    while (done < data.size()) {
        const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(60000, data.size() - done));
        f.WriteBlock(data.data() + done, n, actual);
        done += n;
    }
    EXPECT_EQ(f.TotalWritten(), static_cast<std::int32_t>(data.size()));
    f.Close();
    EXPECT_EQ(ReadHostFile(path), data);
}

// Actual reports what was delivered, not what was asked: of five bytes, 2 are read, then a request
// for 10 gives the remaining 3, and a further one gives 0 without raising an error. Eof already
// holds after the short read.
TEST_F(BufferedFileTest, ReadsExactCountsUntilTheEnd) {
    WriteHostFile(path, "HELLO");
    TBufferedFile f(path);
    f.OpenRead();
    ASSERT_EQ(f.State(), TBufferedFile::Reading);
    EXPECT_FALSE(f.Eof());
    EXPECT_EQ(f.Size(), 5);
    std::uint8_t buf[10] = {};
    std::uint16_t actual = 99;
    f.ReadBlock(buf, 2, actual);
    EXPECT_EQ(actual, 2);
    EXPECT_EQ(f.Position(), 2);
    f.ReadBlock(buf + 2, 10, actual);
    EXPECT_EQ(actual, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "HELLO");
    EXPECT_TRUE(f.Eof());
    f.ReadBlock(buf, 10, actual);
    EXPECT_EQ(actual, 0);
    f.Close();
    EXPECT_EQ(f.State(), TBufferedFile::Closed);
    EXPECT_EQ(ui.calls.size(), 0u);

    WriteHostFile(path, "");
    TBufferedFile empty(path);
    empty.OpenRead();
    EXPECT_TRUE(empty.Eof());
    empty.Close();
}

TEST_F(BufferedFileTest, ReadsAcrossTheReadAheadReportTheLogicalPosition) {
    // Reads of odd sizes across several fillings of the read-ahead: the
    // bytes, Actual, Position, Size and Eof are those of one read per call.
    const std::size_t size = 2 * TBufferedFile::ReadAheadSize + 12345;
    const std::vector<std::uint8_t> bytes = RandomBytes(size, 11);
    WriteHostFile(path, bytes);
    TBufferedFile f(path);
    f.OpenRead();
    // The spare 9000 bytes are room for the longest request in sizes, which can start just before
    // the end of the data.
    std::vector<std::uint8_t> got(size + 9000);
    std::size_t position = 0;
    const std::uint16_t sizes[] = {2, 8997, 13, 9000, 1, 4099};
    for (std::size_t i = 0; position < size; ++i) {
        const std::uint16_t n = sizes[i % std::size(sizes)];
        std::uint16_t actual = 0;
        f.ReadBlock(got.data() + position, n, actual);
        ASSERT_EQ(actual, std::min<std::size_t>(n, size - position));
        position += actual;
        ASSERT_EQ(f.Position(), static_cast<std::int32_t>(position));
        ASSERT_EQ(f.Eof(), position == size);
        ASSERT_EQ(f.Size(), static_cast<std::int32_t>(size));
    }
    got.resize(size);
    EXPECT_EQ(got, bytes);
    std::uint16_t actual = 1;
    f.ReadBlock(got.data(), 100, actual);
    EXPECT_EQ(actual, 0);
    EXPECT_TRUE(f.Eof());
    f.Close();

    // Reopened after Close, reading starts at the first byte again.
    f.OpenRead();
    EXPECT_EQ(f.Position(), 0);
    f.ReadBlock(got.data(), 4, actual);
    EXPECT_EQ(actual, 4);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 4, bytes.begin()));
    f.Close();
}

// The limit is exact: 9000 bytes are read silently, 9001 bring up one message box with that
// number, and the read is still carried out. The file holds 20000 bytes, so both requests, 18001
// together, are met in full.
TEST_F(BufferedFileTest, LargeReadShowsTheNoticeFirst) {
    WriteHostFile(path, RandomBytes(20000, 1));
    std::vector<std::uint8_t> buf(20000);
    TBufferedFile f(path);
    f.OpenRead();
    std::uint16_t actual = 0;
    f.ReadBlock(buf.data(), 9000, actual);
    EXPECT_EQ(actual, 9000);
    EXPECT_EQ(ui.calls.size(), 0u);
    f.ReadBlock(buf.data(), 9001, actual);
    EXPECT_EQ(actual, 9001);
    ASSERT_EQ(ui.calls.size(), 1u);
    EXPECT_EQ(ui.calls[0].kind, "MessageBox");
    EXPECT_EQ(ui.calls[0].text, "Das soll stimmen ? (Bytezahl=9001");
    EXPECT_EQ(ui.calls[0].type, platform::TMsgDlgType::mtInformation);
    EXPECT_EQ(ui.calls[0].buttons, platform::TMsgDlgButtons::OK);
    f.Close();
}

// After each failure the object must be Closed so that it can be used again, as readOnly is: its
// refused OpenWrite is followed by an OpenRead that works. The refusal also has to come before the
// file is emptied, which the last comparison checks.
TEST_F(BufferedFileTest, FailedOpensLeaveTheObjectClosed) {
    TBufferedFile missing(dir / "missing.bin");
    EXPECT_EQ(IoCode([&] { missing.OpenRead(); }), platform::ioFileNotFound);
    EXPECT_EQ(missing.State(), TBufferedFile::Closed);

    TBufferedFile noDir(dir / "no/file.bin");
    EXPECT_EQ(IoCode([&] { noDir.OpenWrite(); }), platform::ioPathNotFound);
    EXPECT_EQ(noDir.State(), TBufferedFile::Closed);

    TBufferedFile unnamed("");
    EXPECT_EQ(IoCode([&] { unnamed.OpenRead(); }), platform::ioFileNotAssigned);
    EXPECT_EQ(unnamed.State(), TBufferedFile::Closed);

    // A read-only file opens for reading but cannot be replaced, also for root.
    WriteHostFile(path, "DATA");
    ASSERT_TRUE(platform::FileSetAttr(path, platform::faReadOnly));
    TBufferedFile readOnly(path);
    EXPECT_EQ(IoCode([&] { readOnly.OpenWrite(); }), platform::ioAccessDenied);
    EXPECT_EQ(readOnly.State(), TBufferedFile::Closed);
    readOnly.OpenRead();
    EXPECT_EQ(readOnly.State(), TBufferedFile::Reading);
    readOnly.Close();
    EXPECT_EQ(ReadHostFile(path), Bytes("DATA"));
}

// An open call on an object that is already open returns without an error and without effect,
// whatever the mode. After three bytes of reading, OpenWrite neither empties the file nor moves
// the position from 3; while writing, the two buffered bytes survive both calls.
TEST_F(BufferedFileTest, SecondOpenChangesNothing) {
    WriteHostFile(path, "ABCDEF");
    TBufferedFile f(path);
    f.OpenRead();
    std::uint8_t buf[3];
    std::uint16_t actual = 0;
    f.ReadBlock(buf, 3, actual);
    f.OpenRead();
    f.OpenWrite();
    EXPECT_EQ(f.State(), TBufferedFile::Reading);
    EXPECT_EQ(f.Position(), 3);
    f.Close();
    EXPECT_EQ(ReadHostFile(path), Bytes("ABCDEF"));

    // Reopened after a close, now for writing.
    f.OpenWrite();
    EXPECT_EQ(f.State(), TBufferedFile::Writing);
    f.WriteBlock("XY", 2, actual);
    f.OpenWrite();
    f.OpenRead();
    EXPECT_EQ(f.Count(), 2);
    // Renaming an open object is refused; the buffered bytes stay its own.
    EXPECT_THROW(f.SetName(dir / "other.bin"), platform::Exception);
    EXPECT_EQ(f.FileName(), path);
    f.Close();
    EXPECT_EQ(ReadHostFile(path), Bytes("XY"));
    f.SetName(dir / "other.bin");
    f.OpenWrite();
    f.Close();
    EXPECT_TRUE(testing::HostFileExists(dir / "other.bin"));
}

TEST_F(BufferedFileTest, OperationsWithoutAnOpenFileRaise103) {
    TBufferedFile f(path);
    std::uint8_t buf[4] = {};
    // ReadBlock sets this to 0 before it raises, so a caller that goes on after the error does not
    // take 7 for a byte count.
    std::uint16_t actual = 7;
    EXPECT_EQ(IoCode([&] { f.Close(); }), platform::ioFileNotOpen);
    EXPECT_EQ(IoCode([&] { f.ReadBlock(buf, 4, actual); }), platform::ioFileNotOpen);
    EXPECT_EQ(actual, 0);
    EXPECT_EQ(IoCode([&] { (void)f.Size(); }), platform::ioFileNotOpen);
    EXPECT_EQ(IoCode([&] { (void)f.Position(); }), platform::ioFileNotOpen);
    EXPECT_EQ(IoCode([&] { (void)f.Eof(); }), platform::ioFileNotOpen);
    EXPECT_EQ(IoCode([&] { f.Flush(); }), platform::ioFileNotOpen);
    EXPECT_EQ(IoCode([&] { f.WriteBlock(buf, 4, actual); }), platform::ioFileNotOpen);
    EXPECT_EQ(f.Count(), 0);
    EXPECT_FALSE(f.Dirty());

    // Writing is for objects opened with OpenWrite only.
    WriteHostFile(path, "DATA");
    f.OpenRead();
    EXPECT_EQ(IoCode([&] { f.WriteBlock(buf, 4, actual); }), platform::ioFileNotOpen);
    EXPECT_EQ(IoCode([&] { f.Flush(); }), platform::ioFileNotOpen);
    f.Close();
    EXPECT_EQ(ReadHostFile(path), Bytes("DATA"));
}

// The destructor releases the handle but does not flush. OpenWrite has already created the file,
// so it exists with length 0 while the four bytes vanish with the buffer.
TEST_F(BufferedFileTest, DestroyingWithoutCloseLosesTheBufferedBytes) {
    {
        TBufferedFile f(path);
        f.OpenWrite();
        std::uint16_t actual = 0;
        f.WriteBlock("lost", 4, actual);
    }
    EXPECT_TRUE(ReadHostFile(path).empty());
    // The handle was released: the file can be replaced at once.
    TBufferedFile again(path);
    again.OpenWrite();
    again.Close();
}

TEST_F(BufferedFileTest, PartOfAnOpenFileReadsAsAFileOfItsOwn) {
    // An archive inside a larger file (a self-extractor's): bytes before and
    // after the part are never handed out, positions count from the part's
    // start, whatever the open file's own position.
    const auto data = RandomBytes(600000, 11);
    WriteHostFile(path, data);
    platform::THandleFile whole;
    ASSERT_TRUE(
        whole.Open(path, platform::THandleFile::AccessRead, platform::THandleFile::ShareRead));
    ASSERT_EQ(whole.Seek(17, platform::SeekOrigin::Begin), 17);
    struct Case {
        const char* name;
        std::int64_t offset, size;
        std::size_t expected; // bytes the part gives: fewer when the file ends first
    };
    const Case cases[] = {
        {"middle, across read-aheads", 1044, 400000, 400000},
        {"empty", 5000, 0, 0},
        {"reaching past the file's end", 590000, 20000, 10000},
        {"a byte before a page boundary", 4095, 300000, 300000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBufferedFile in("part");
        in.OpenRead(whole, c.offset, c.size);
        EXPECT_EQ(in.ReadSize(), c.size);
        std::vector<std::uint8_t> read;
        std::uint8_t block[12289];
        std::uint16_t actual = 0;
        bool skipped = false;
        while (!in.Eof()) {
            // Happens once in each of the two long cases: 19 blocks of 8000 bring the position to
            // 152000 and the skip takes it to 222000. The other two parts end before 150000.
            if (!skipped && in.ReadPosition() > 150000) {
                // Passing over bytes is a read that hands nothing out.
                ASSERT_TRUE(in.Skip(70000));
                // The skipped bytes are taken from data, so that the length of read keeps matching
                // the position and the comparison at the end still lines up.
                read.insert(read.end(), data.begin() + c.offset + static_cast<long>(read.size()),
                            data.begin() + c.offset + static_cast<long>(read.size()) + 70000);
                skipped = true;
            }
            in.ReadBlock(block, 8000, actual);
            // Ends the loop where the file runs out before the size of the part, even if Eof does
            // not hold there.
            if (actual == 0) break;
            read.insert(read.end(), block, block + actual);
            EXPECT_EQ(in.ReadPosition(), static_cast<std::int64_t>(read.size()));
        }
        ASSERT_EQ(read.size(), c.expected);
        EXPECT_TRUE(std::equal(read.begin(), read.end(), data.begin() + c.offset));
        // At the end of a part that was delivered in full, one more byte cannot be passed over,
        // although the file goes on behind it.
        if (c.expected == static_cast<std::size_t>(c.size)) {
            EXPECT_FALSE(in.Skip(1));
        }
        // This Close must leave whole open, since the next case reads through the same handle.
        in.Close();
    }
}

TEST_F(BufferedFileTest, ReadInPlaceGivesTheBytesReadWouldOrNothing) {
    // Pieces read in place where the read-ahead holds them whole; a piece
    // across its end is refused without consuming anything and then read
    // with Read: together the bytes and positions of plain reads.
    const auto data = RandomBytes(3 * TBufferedFile::ReadAheadSize, 12);
    WriteHostFile(path, data);
    platform::THandleFile whole;
    ASSERT_TRUE(
        whole.Open(path, platform::THandleFile::AccessRead, platform::THandleFile::ShareRead));
    TBufferedFile in("part");
    in.OpenRead(whole, 1000, static_cast<std::int64_t>(data.size()) - 1000);
    std::vector<std::uint8_t> read;
    std::vector<std::uint8_t> piece(8190);
    int refused = 0;
    while (!in.Eof()) {
        const std::int64_t before = in.ReadPosition();
        // A null result means that the full 8190 bytes are not in the read-ahead, which also
        // covers a shorter tail at the end of the part.
        if (const std::uint8_t* at = in.ReadInPlace(piece.size())) {
            read.insert(read.end(), at, at + piece.size());
        } else {
            ++refused;
            ASSERT_EQ(in.ReadPosition(), before);
            // Read goes across the end of the read-ahead and may return less than asked at the end
            // of the part, so got decides how much is kept.
            const std::size_t got = in.Read(piece.data(), piece.size());
            read.insert(read.end(), piece.begin(), piece.begin() + static_cast<long>(got));
        }
        ASSERT_EQ(in.ReadPosition(), static_cast<std::int64_t>(read.size()));
    }
    EXPECT_GT(refused, 0);
    ASSERT_EQ(read.size(), data.size() - 1000);
    EXPECT_TRUE(std::equal(read.begin(), read.end(), data.begin() + 1000));
    EXPECT_EQ(in.ReadInPlace(1), nullptr);
    in.Close();
}

// The steps 1 + 10 + 200000 put the next read at byte 200011 and the position after it at 200012.
// That leaves 99988 bytes, so a skip of 100000 is refused and moves nothing, while a skip of
// exactly the rest succeeds and reaches Eof.
TEST_F(BufferedFileTest, SkipPassesOverBytesOrNothing) {
    const auto data = RandomBytes(300000, 12);
    WriteHostFile(path, data);
    TBufferedFile in(path);
    in.OpenRead();
    std::uint8_t byte = 0;
    ASSERT_EQ(in.Read(&byte, 1), 1u);
    ASSERT_TRUE(in.Skip(10));     // inside the read-ahead
    ASSERT_TRUE(in.Skip(200000)); // beyond it
    ASSERT_EQ(in.Read(&byte, 1), 1u);
    EXPECT_EQ(byte, data[200011]);
    EXPECT_FALSE(in.Skip(100000)); // fewer are left: nothing is passed
    EXPECT_EQ(in.ReadPosition(), 200012);
    EXPECT_TRUE(in.Skip(300000 - 200012));
    EXPECT_TRUE(in.Eof());
}

} // namespace
} // namespace telbrix
