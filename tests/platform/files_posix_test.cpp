// Byte, text and handle files: transfers, end of file, the error codes, the
// read-only attribute (also for root), links and exclusive creation.
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telbrix::platform {
namespace {

using telbrix::testing::Bytes;
using telbrix::testing::ReadHostFile;
using telbrix::testing::ScopedEnv;
using telbrix::testing::TempDir;
using telbrix::testing::WriteHostFile;

// Runs f and returns the code of the EInOutError it raises (0 if none), and
// checks that the error names the file.
template <class F> int IoCode(F&& f, const std::string& expectedName = std::string()) {
    // Only EInOutError is caught. Another exception type passes through and fails the test in
    // gtest, so a wrong error class cannot look like a matching code.
    try {
        f();
    } catch (const EInOutError& e) {
        if (!expectedName.empty()) {
            // EXPECT is needed here, since the ASSERT macros return without a value and do not
            // compile in a function returning int.
            EXPECT_EQ(e.FileName(), expectedName);
        }
        return e.ErrorCode();
    }
    return 0;
}

// A temporary directory mapped as drive C:.
class FileTest : public ::testing::Test {
  protected:
    // dir must stay declared before drives. Members are initialised in declaration order, and the
    // mapping string is built from dir.path().
    TempDir dir;
    ScopedEnv drives{"TELBRIX_DRIVES", "C=" + dir.path()};
};

// Asking for 10 bytes of a 5-byte file is no error: the short count tells the caller where the
// data ended. A further read returns 0, and Seek makes the file readable again.
TEST_F(FileTest, ByteFileReadsShortAtTheEnd) {
    WriteHostFile(dir / "five.bin", "12345");
    TByteFile f("C:\\five.bin");
    f.Reset();
    EXPECT_EQ(f.Size(), 5);
    EXPECT_FALSE(f.Eof());
    char buf[10];
    EXPECT_EQ(f.BlockRead(buf, 10), 5u);
    EXPECT_EQ(std::string(buf, 5), "12345");
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.BlockRead(buf, 10), 0u);
    // Positions count from 0, so 2 stands before the '3' and the next two bytes are "34".
    f.Seek(2);
    EXPECT_EQ(f.Position(), 2);
    EXPECT_EQ(f.BlockRead(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "34");
    f.Close();
}

// The numbers follow from 300000 source bytes. Starting at 1000, the first copy moves in to 201000
// and out from 4 to 200004. That leaves 300000 - 201000 = 99000 bytes for the second call and none
// for the third, so a caller can loop until it gets 0.
TEST_F(FileTest, CopyFileRangeCopiesFromBothPositionsAndStopsAtTheEnd) {
    const auto bytes = telbrix::testing::RandomBytes(300000, 7);
    WriteHostFile(dir / "in.bin", bytes);
    WriteHostFile(dir / "out.bin", "HEAD");
    TByteFile in("C:\\in.bin");
    in.Reset();
    in.Seek(1000);
    TByteFile out("C:\\out.bin");
    // ResetReadWrite keeps the existing contents, where Rewrite would drop the "HEAD" that the
    // final comparison expects.
    out.ResetReadWrite();
    out.Seek(4);
    EXPECT_EQ(CopyFileRange(in, out, 200000), 200000);
    EXPECT_EQ(in.Position(), 201000);
    EXPECT_EQ(out.Position(), 200004);
    // Fewer at the end of the source, then nothing.
    EXPECT_EQ(CopyFileRange(in, out, 200000), 99000);
    EXPECT_EQ(CopyFileRange(in, out, 200000), 0);
    // Both files are closed before the host reads the result, so the comparison does not depend on
    // when written data reaches the file.
    out.Close();
    in.Close();
    auto expected = Bytes("HEAD");
    expected.insert(expected.end(), bytes.begin() + 1000, bytes.end());
    EXPECT_EQ(ReadHostFile(dir / "out.bin"), expected);

    // From a handle file, as the self-extractor copies out of itself.
    THandleFile handle;
    // Here Open gets the host path, while other tests pass the drive form. Both spellings have to
    // work.
    ASSERT_TRUE(handle.Open(dir / "in.bin", THandleFile::AccessRead, THandleFile::ShareRead));
    // Seeking to 299990 leaves 10 of the 300000 bytes, so the request for 64 below copies just 10.
    ASSERT_EQ(handle.Seek(299990, SeekOrigin::Begin), 299990);
    TByteFile tail("C:\\tail.bin");
    tail.Rewrite();
    EXPECT_EQ(CopyFileRange(handle, tail, 64), 10);
    tail.Close();
    EXPECT_EQ(ReadHostFile(dir / "tail.bin"),
              std::vector<std::uint8_t>(bytes.end() - 10, bytes.end()));

    // A file that is not open.
    TByteFile closed("C:\\closed.bin");
    TByteFile target("C:\\target.bin");
    // The target is really open, so the error below can only come from the source.
    target.Rewrite();
    EXPECT_EQ(IoCode([&] { CopyFileRange(closed, target, 1); }), 103);
    // The two kinds of source report a closed file differently: a byte file raises 103, while a
    // handle file makes the copy return -1, the same value its own Read gives.
    THandleFile notOpen;
    EXPECT_EQ(CopyFileRange(notOpen, target, 1), -1);
}

// The old contents are longer than what is written, so a missing truncation would leave a visible
// tail after "new".
TEST_F(FileTest, ByteFileRewriteTruncatesAndWrites) {
    WriteHostFile(dir / "out.bin", "old contents that are longer");
    TByteFile f("C:\\out.bin");
    f.Rewrite();
    EXPECT_TRUE(f.Eof()); // empty after the create
    f.BlockWrite("new", 3);
    EXPECT_EQ(f.Size(), 3);
    f.Close();
    EXPECT_EQ(ReadHostFile(dir / "out.bin"), Bytes("new"));

    // The same object can be opened again after Close. Without truncation, one byte written at
    // position 1 turns "new" into "nEw".
    f.ResetReadWrite(); // patch in place
    f.Seek(1);
    f.BlockWrite("E", 1);
    f.Close();
    EXPECT_EQ(ReadHostFile(dir / "out.bin"), Bytes("nEw"));
}

// The codes are those of DOS and the Pascal runtime: 2 file not found, 3 path not found, 5 access
// denied, 102 no name assigned, 103 file not open.
TEST_F(FileTest, ByteFileErrorCodes) {
    TByteFile unassigned;
    EXPECT_EQ(IoCode([&] { unassigned.Reset(); }), 102);
    EXPECT_EQ(IoCode([&] { unassigned.Rewrite(); }), 102);
    // An explicitly empty name counts as no name and gives the same 102 as a default-constructed
    // file.
    TByteFile empty("");
    EXPECT_EQ(IoCode([&] { empty.Reset(); }), 102);

    TByteFile closed("C:\\a.bin");
    char b;
    // The file does not exist on disk either, yet the code is 103 and not 2: operations on a
    // closed object fail on its state, before the name matters.
    EXPECT_EQ(IoCode([&] { closed.Close(); }, "C:\\a.bin"), 103);
    EXPECT_EQ(IoCode([&] { closed.BlockRead(&b, 1); }), 103);
    EXPECT_EQ(IoCode([&] { closed.BlockWrite(&b, 1); }), 103);
    EXPECT_EQ(IoCode([&] { (void)closed.Size(); }), 103);
    EXPECT_EQ(IoCode([&] { (void)closed.Eof(); }), 103);

    TByteFile missing("C:\\missing.bin");
    EXPECT_EQ(IoCode([&] { missing.Reset(); }, "C:\\missing.bin"), 2);
    // A failed open must leave the object closed, so that it can be tried again or destroyed
    // without a handle.
    EXPECT_FALSE(missing.IsOpen());
    TByteFile noDir("C:\\nodir\\a.bin");
    // Rewrite would create a.bin itself, so what is missing is the directory: 3, not 2.
    EXPECT_EQ(IoCode([&] { noDir.Rewrite(); }, "C:\\nodir\\a.bin"), 3);
    TByteFile noDrive("Q:\\a.bin");
    // The fixture maps C: alone. An unmapped drive is reported as a missing path, even for Reset.
    EXPECT_EQ(IoCode([&] { noDrive.Reset(); }), 3);
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    TByteFile directory("C:\\sub");
    // POSIX lets a directory be opened for reading, so a successful open() alone is not enough for
    // Reset to accept it.
    EXPECT_EQ(IoCode([&] { directory.Reset(); }), 5);
    EXPECT_EQ(IoCode([&] { directory.Rewrite(); }), 5);

    WriteHostFile(dir / "r.bin", "x");
    TByteFile reader("C:\\r.bin");
    reader.Reset();
    // Code 5 instead of 103 shows that the file is open but lacks write access.
    EXPECT_EQ(IoCode([&] { reader.BlockWrite("y", 1); }), 5); // opened for reading only
}

TEST_F(FileTest, ReadOnlyFileIsNotReplacedEvenByRoot) {
    WriteHostFile(dir / "ro.txt", "keep");
    // Root passes the permission checks of the kernel, so a plain open() for writing would succeed
    // there. The expected 5 therefore needs a look at the write bits themselves.
    ASSERT_EQ(::chmod((dir / "ro.txt").c_str(), 0444), 0);
    for (CreateMode mode : {CreateMode::Replace, CreateMode::ReplaceNoFollow}) {
        TByteFile f("C:\\ro.txt");
        EXPECT_EQ(IoCode([&] { f.Rewrite(mode); }), 5);
        EXPECT_FALSE(f.IsOpen());
    }
    TByteFile patch("C:\\ro.txt");
    EXPECT_EQ(IoCode([&] { patch.ResetReadWrite(); }), 5);
    TTextFile text("C:\\ro.txt");
    // Append returns its code while Rewrite raises it, but the number is the same.
    EXPECT_EQ(text.Append(), 5);
    EXPECT_EQ(IoCode([&] { text.Rewrite(); }), 5);
    // Compared after all the attempts, this also shows that none of them truncated the file before
    // refusing.
    EXPECT_EQ(ReadHostFile(dir / "ro.txt"), Bytes("keep"));

    TByteFile reader("C:\\ro.txt"); // reading is fine
    reader.Reset();
    reader.Close();
}

TEST_F(FileTest, NoFollowRefusesAPlantedLinkAndReplaceFollowsIt) {
    WriteHostFile(dir / "target.txt", "secret");
    ASSERT_EQ(::symlink((dir / "target.txt").c_str(), (dir / "link.txt").c_str()), 0);
    TByteFile f("C:\\link.txt");
    EXPECT_EQ(IoCode([&] { f.Rewrite(CreateMode::ReplaceNoFollow); }), 5);
    // The link is itself an existing entry, which is enough for Exclusive to refuse it.
    EXPECT_EQ(IoCode([&] { f.Rewrite(CreateMode::Exclusive); }), 5);
    EXPECT_EQ(ReadHostFile(dir / "target.txt"), Bytes("secret"));

    f.Rewrite(CreateMode::Replace); // a link the user names is followed
    f.BlockWrite("new", 3);
    f.Close();
    // Reading the target under its own name shows that the write went through the link and did not
    // put a new file in its place.
    EXPECT_EQ(ReadHostFile(dir / "target.txt"), Bytes("new"));

    // A dangling link: NoFollow refuses it, Replace creates its target.
    ASSERT_EQ(::symlink((dir / "made.txt").c_str(), (dir / "dangling").c_str()), 0);
    TByteFile d("C:\\dangling");
    // NoFollow has to look at the link and not at its target: the target is missing here, and
    // following the link would create made.txt.
    EXPECT_EQ(IoCode([&] { d.Rewrite(CreateMode::ReplaceNoFollow); }), 5);
    EXPECT_FALSE(telbrix::testing::HostFileExists(dir / "made.txt"));
    d.Rewrite(CreateMode::Replace);
    d.Close();
    EXPECT_TRUE(telbrix::testing::HostFileExists(dir / "made.txt"));
}

TEST_F(FileTest, ExclusiveCreatesOnlyNewFiles) {
    TByteFile f("C:\\new.bin");
    f.Rewrite(CreateMode::Exclusive);
    f.BlockWrite("1", 1);
    f.Close();
    // The object is closed and could be reopened; the refusal comes from the file that now exists.
    // Its "1" must survive the failed attempt.
    EXPECT_EQ(IoCode([&] { f.Rewrite(CreateMode::Exclusive); }), 5);
    EXPECT_EQ(ReadHostFile(dir / "new.bin"), Bytes("1"));
}

TEST_F(FileTest, DestructorClosesWithoutRaising) {
    {
        // No Close is called: leaving the scope with the file open must still bring all three
        // bytes to disk.
        TByteFile f("C:\\d.bin");
        f.Rewrite();
        f.BlockWrite("abc", 3);
    }
    EXPECT_EQ(ReadHostFile(dir / "d.bin"), Bytes("abc"));
}

// Files move with their open handle: the new owner goes on where the old
// one stood, the old one is closed, and an assignment closes what the
// target held before.
TEST_F(FileTest, OpenFilesMoveWithTheirHandle) {
    WriteHostFile(dir / "m.bin", "12345");
    TByteFile first("C:\\m.bin");
    first.Reset();
    char buf[2];
    // ASSERT, because the positions and bytes checked after the moves all build on these two bytes
    // having been read.
    ASSERT_EQ(first.BlockRead(buf, 2), 2u);
    TByteFile moved(std::move(first));
    EXPECT_FALSE(first.IsOpen());
    ASSERT_TRUE(moved.IsOpen());
    EXPECT_EQ(moved.Position(), 2);

    // The target owns an open file of its own, so the assignment has one handle to release and
    // another to take over.
    TByteFile target("C:\\t.bin");
    target.Rewrite();
    target.BlockWrite("xy", 2);
    target = std::move(moved);
    EXPECT_EQ(ReadHostFile(dir / "t.bin"), Bytes("xy"));
    // The position 2 has travelled through two moves, so reading continues with "34".
    EXPECT_EQ(target.BlockRead(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "34");
    // A moved-from file behaves like one never opened. Close raises 103 and must not touch the
    // handle that target now owns.
    EXPECT_EQ(IoCode([&] { moved.Close(); }), 103);

    THandleFile handle;
    ASSERT_TRUE(handle.Open("C:\\m.bin", THandleFile::AccessRead, THandleFile::ShareRead));
    THandleFile other(std::move(handle));
    EXPECT_FALSE(handle.IsOpen());
    EXPECT_EQ(other.Size(), 5);
}

// Append and Rewrite report failure in different ways, so callers must check the result of Append.
// A missing file gives 2 and a missing directory 3.
TEST_F(FileTest, TextFileWritesCrLfAndReportsAppendFailureAsCode) {
    TTextFile t("C:\\log.txt");
    EXPECT_EQ(t.Append(), 2); // missing file: a code, no exception
    t.Rewrite();
    t.WriteLn("first");
    // An empty string still writes its line end, which gives the two CR LF pairs in a row in the
    // expected bytes.
    t.WriteLn("");
    t.Close();
    EXPECT_EQ(t.Append(), 0);
    // 0xFC is u-umlaut in Windows-1252. The byte goes to the file as it is, without conversion to
    // UTF-8.
    t.WriteLn("M\xFCller");
    t.Close();
    EXPECT_EQ(ReadHostFile(dir / "log.txt"), Bytes("first\r\n\r\nM\xFCller\r\n"));
    EXPECT_EQ(IoCode([&] { t.Close(); }), 103);
    EXPECT_EQ(IoCode([&] { t.WriteLn("x"); }), 103);
    TTextFile noDir("C:\\nodir\\log.txt");
    EXPECT_EQ(noDir.Append(), 3);
    EXPECT_EQ(IoCode([&] { noDir.Rewrite(); }), 3);
}

TEST_F(FileTest, HandleFileReadsSeeksAndRefusesWritingReadOnly) {
    WriteHostFile(dir / "h.bin", "0123456789");
    THandleFile h;
    ASSERT_TRUE(h.Open("C:\\h.bin", THandleFile::AccessRead, THandleFile::ShareRead));
    EXPECT_EQ(h.Size(), 10);
    // Seek returns the new absolute position: 10 - 4 = 6. Four bytes remain, so the read of 8
    // returns 4.
    EXPECT_EQ(h.Seek(-4, SeekOrigin::End), 6);
    char buf[8];
    EXPECT_EQ(h.Read(buf, 8), 4);
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(h.Read(buf, 8), 0);
    h.Close();
    // On a handle file -1 means failure and 0 means the end of the file; neither raises, so
    // callers have to tell them apart.
    EXPECT_EQ(h.Read(buf, 1), -1);
    EXPECT_EQ(h.Seek(0, SeekOrigin::Begin), -1);

    EXPECT_FALSE(h.Open("C:\\missing", THandleFile::AccessRead, THandleFile::ShareRead));
    ASSERT_EQ(::chmod((dir / "h.bin").c_str(), 0444), 0);
    // Opening for writing fails on the read-only attribute, also for root. The same object then
    // opens for reading, so a failed Open leaves it usable.
    EXPECT_FALSE(h.Open("C:\\h.bin", THandleFile::Write, THandleFile::ShareNone));
    EXPECT_TRUE(h.Open("C:\\h.bin", THandleFile::AccessRead, THandleFile::ShareNone));
}

TEST_F(FileTest, ShareModesConflictThroughLocks) {
    WriteHostFile(dir / "s.bin", "x");
    const unsigned R = THandleFile::AccessRead, W = THandleFile::Write;
    const unsigned SR = THandleFile::ShareRead,
                   SRW = THandleFile::ShareRead | THandleFile::ShareWrite;
    {
        THandleFile own; // as the stub holds its own executable
        ASSERT_TRUE(own.Open("C:\\s.bin", R, SR));
        // Both handles live in one process. Classic fcntl record locks belong to the process and
        // would not conflict here, so the locking must tell the open files apart.
        THandleFile other;
        EXPECT_TRUE(other.Open("C:\\s.bin", R, SRW));
        EXPECT_FALSE(other.Open("C:\\s.bin", R, THandleFile::ShareNone));
        // Sharing is checked both ways: other allows everything, but own shares reading only,
        // which rules out a writer.
        EXPECT_FALSE(other.Open("C:\\s.bin", W, SRW));
        TByteFile reader("C:\\s.bin");
        reader.Reset(); // reading is shared
        reader.Close();
        TByteFile writer("C:\\s.bin");
        // 32 is the sharing violation of Windows, kept apart from the 5 of a read-only file.
        EXPECT_EQ(IoCode([&] { writer.Rewrite(); }), 32);
    }
    {
        THandleFile exclusive;
        // ShareNone keeps other readers out too, although this handle only reads.
        ASSERT_TRUE(exclusive.Open("C:\\s.bin", R, THandleFile::ShareNone));
        TByteFile reader("C:\\s.bin");
        EXPECT_EQ(IoCode([&] { reader.Reset(); }), 32);
    }
    TByteFile writer("C:\\s.bin"); // all handles closed: free again
    writer.Rewrite();
    writer.Close();
}

TEST_F(FileTest, HandleFileSetsAndGetsTimes) {
    WriteHostFile(dir / "t.bin", "x");
    THandleFile h;
    ASSERT_TRUE(h.Open("C:\\t.bin", THandleFile::Write, THandleFile::ShareNone));
    // The added part is 1.234567 seconds, so the comparison below also fails if the fraction is
    // cut to whole seconds.
    const std::uint64_t when = 125000000000000000ULL + 12345670; // 1997, 100 ns steps
    EXPECT_TRUE(h.SetFileTime(&when, &when, &when));
    std::uint64_t created = 0, accessed = 0, written = 0;
    EXPECT_TRUE(h.GetFileTime(&created, &accessed, &written));
    EXPECT_EQ(written, when);
    EXPECT_EQ(accessed, when);
    // POSIX has no call to set a creation time, so the value is only required to be present, not
    // to equal when.
    EXPECT_NE(created, 0u);
    // 20000000 steps of 100 ns are 2 seconds.
    const std::uint64_t later = when + 20000000;
    EXPECT_TRUE(h.SetFileTime(nullptr, nullptr, &later)); // the access time stays
    // A null pointer skips that time, in reading as in setting.
    EXPECT_TRUE(h.GetFileTime(nullptr, &accessed, &written));
    EXPECT_EQ(written, later);
    EXPECT_EQ(accessed, when);
}

} // namespace
} // namespace telbrix::platform
