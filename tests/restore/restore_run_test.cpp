// The restore run: the worked example volume, result codes, volume sequence,
// the floppy prompt, progress and the end of a run.
#include "restore_fixture.h"

#include <cmath>

namespace telbrix::testing {
namespace {

using platform::EInOutError;
using platform::TModalResult;

const std::vector<std::uint8_t> Hello = Bytes("HELLO");

// The documented example volume: C:\A.TXT holding HELLO, archive attribute,
// 2 January 1998 10:30:00; 204 bytes written out by hand.
std::vector<std::uint8_t> ExampleVolume() {
    // The header record takes 95 bytes: the two-byte tag 0, 87 bytes that are zero here, the data
    // total 5 as a 32-bit little-endian number, and two more zero bytes.
    std::vector<std::uint8_t> v = {0x00, 0x00};
    v.insert(v.end(), 87, 0x00);
    v.insert(v.end(), {0x05, 0x00, 0x00, 0x00, 0x00, 0x00});
    // A long file record takes 88 bytes: tag 5, a length byte, the path filled up with zeros to 80
    // bytes, the attribute byte and four bytes of DOS date and time. This path has 8 characters,
    // so 72 zeros follow; a path of another length needs another count.
    v.insert(v.end(), {0x05, 0x00, 0x08, 0x43, 0x3A, 0x5C, 0x41, 0x2E, 0x54, 0x58, 0x54});
    v.insert(v.end(), 72, 0x00);
    // The last four bytes are 0x242253C0, low byte first. The upper half 0x2422 is year 18 from
    // 1980, month 1, day 2; the lower half 0x53C0 is hour 10, minute 30, second 0.
    v.insert(v.end(), {0x20, 0xC0, 0x53, 0x22, 0x24});
    v.insert(v.end(), {0x02, 0x00, 0x00, 0x00, 0xC9, 0x9B, 0xBB, 0x3E, 0x05, 0x00, 0x05, 0x00});
    v.insert(v.end(), {0x48, 0x45, 0x4C, 0x4C, 0x4F});
    // Tags 3 and 4, end of file and end of set, have no body. With the 12 bytes that open the
    // block, the sum is 95 + 88 + 12 + 5 + 4 = 204.
    v.insert(v.end(), {0x03, 0x00, 0x04, 0x00});
    return v;
}

// Three sources must agree on the same bytes: the volume written by hand, the record builder and
// the archive writer. The volume restored afterwards is the one the writer left on drive V, so the
// run also shows that reader and writer fit together.
TEST_F(RestoreTest, WorkedExampleVolumeRestoresFileWithTimeAndProgress) {
    const std::vector<std::uint8_t> volume = ExampleVolume();
    ASSERT_EQ(volume.size(), 204u);
    EXPECT_EQ(BlockCrc(Hello.data(), 5), 0x3EBB9BC9u);

    // The builder and the writer produce exactly these bytes.
    TRecordBuilder records;
    records.Header(5).LongFile("C:\\A.TXT", 0x20, Jan2nd1998).Block(Hello).EndOfFile().EndOfSet();
    EXPECT_EQ(records.Bytes(), volume);
    {
        TArchiveWriter writer = Writer();
        writer.AddFile("C:\\A.TXT", Hello, 0x20, Jan2nd1998);
        const std::vector<std::string> written = writer.Write();
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0], "V:\\TELBX.001");
    }
    EXPECT_EQ(ReadHostFile(VolumeHost(1)), volume);

    std::vector<std::uint16_t> percents;
    t->OnPercent = [&](platform::TComponent* sender) {
        EXPECT_EQ(sender, t.get());
        percents.push_back(t->Percent);
    };
    int ready = 0;
    t->OnReady = [&](platform::TComponent*) { ++ready; };
    std::vector<std::string> nextFiles;
    t->OnNextFile = [&](platform::TComponent*) { nextFiles.push_back(t->FileAtWork); };

    EXPECT_EQ(t->Restore(), 0);
    EXPECT_EQ(Text(ReadHostFile(OnC("A.TXT"))), "HELLO");
    EXPECT_EQ(GetFileDosTime("C:\\A.TXT"), Jan2nd1998);
    EXPECT_EQ(percents, std::vector<std::uint16_t>{100});
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(nextFiles, std::vector<std::string>{"C:\\A.TXT"});
    // The run leaves its state as documented.
    EXPECT_EQ(t->DiskNo, 2);
    EXPECT_EQ(t->DriveType(), FIXED);
    EXPECT_EQ(t->RestoreTo, "V:\\");
    EXPECT_EQ(t->FileAtWork, "C:\\A.TXT");
    EXPECT_EQ(t->TotalBytes(), 5);
    EXPECT_EQ(t->BytesDone(), 5);
    EXPECT_TRUE(ui.calls.empty());
}

TEST_F(RestoreTest, ValuesAtCreation) {
    TTelbrix fresh(nullptr);
    EXPECT_TRUE(fresh.Compression);
    EXPECT_EQ(fresh.FileList, "FILE.LST");
    EXPECT_EQ(fresh.BackupOn, "A:\\");
    EXPECT_FALSE(fresh.Overwrite);
    EXPECT_EQ(fresh.Percent, 0);
    EXPECT_EQ(fresh.Language, Deutsch);
    EXPECT_EQ(fresh.Answer, Yes);
    EXPECT_EQ(fresh.ArchiveBaseName, "TELBX");
    EXPECT_EQ(fresh.DiskNo, 0);
    EXPECT_EQ(fresh.RemainingTime, 0.0);
    EXPECT_EQ(fresh.DriveType(), DISK);
    EXPECT_EQ(fresh.DiskCapacity, CUNKNOWN);
    EXPECT_EQ(fresh.UseLogFile, NO_LOG);
    EXPECT_EQ(fresh.LogFileName, ExeDir() + "TELBRIX.LOG");
    EXPECT_EQ(fresh.BackupMode, BM_Copy);
    EXPECT_TRUE(fresh.DeleteTargetDir);
    EXPECT_FALSE(fresh.Encryption);
    EXPECT_TRUE(fresh.EncryptionKey.empty());
    EXPECT_EQ(fresh.StopAtMissingFile, Continue);
    EXPECT_TRUE(fresh.FilesInArchive.empty());
    EXPECT_FALSE(fresh.Cancelled);
    EXPECT_EQ(sizeof(TLanguages), 1u);
    EXPECT_EQ(sizeof(TDriveType), 1u);
    // The owner destroys an owned component.
    auto* owner = new platform::TComponent(nullptr);
    // The pointer is not kept: the constructor enters the component in its owner, as the count of
    // 1 shows, and deleting it here as well would destroy it twice.
    new TTelbrix(owner);
    EXPECT_EQ(owner->ComponentCount(), 1u);
    delete owner;
}

// One row for ResultCodeTest. The name becomes part of the test's name, so it has to be unique and
// made of letters, digits or underscores. The last two members have defaults so that rows for
// plain volumes can leave them out.
struct ResultCase {
    const char* name;
    std::vector<std::uint8_t> volume;
    std::int32_t result;
    bool closingLines; // "   Restore ended " is logged
    bool encryption = false;
    std::string key = {};
};

// Drops bytes from the end of a copy of the builder's output. drop must not exceed the size, since
// the unsigned subtraction would wrap to a huge length.
std::vector<std::uint8_t> Cut(TRecordBuilder records, std::size_t drop) {
    std::vector<std::uint8_t> bytes = records.Bytes();
    bytes.resize(bytes.size() - drop);
    return bytes;
}

std::vector<ResultCase> ResultCases() {
    // The deduced return type is a value, so each call hands out a separate builder that a row can
    // extend without touching the others. A returned reference would point into a temporary that
    // is already gone.
    const auto header = [] { return TRecordBuilder().Header(5); };
    const auto inFile = [&] { return header().LongFile("C:\\A.TXT", 0x20, Jan2nd1998); };
    std::vector<std::uint8_t> fourK(4097, 'x');
    // In these rows 3 goes with a record out of place, an unknown tag or a refused length, 5 with
    // a volume that ends inside a record, and 6 with a wrong check value. Cut by one byte, a
    // header has 94 of its 95 bytes and a block header 11 of 12. A short file record or payload
    // gives 5 as well but leaves without the closing log lines, so the result alone does not tell
    // whether they appear.
    return {
        {"TagSeven", header().Tag(7).Bytes(), 3, true},
        {"TagMinusOne", header().Tag(-1).Bytes(), 3, true},
        {"FileBeforeHeader", TRecordBuilder().LongFile("C:\\A.TXT", 0, 0).Bytes(), 3, true},
        {"EndOfSetBeforeHeader", TRecordBuilder().EndOfSet().Bytes(), 3, true},
        {"BlockOutsideFile", header().Block(Hello).EndOfSet().Bytes(), 3, true},
        {"EndOfFileOutsideFile", header().EndOfFile().EndOfSet().Bytes(), 3, true},
        {"SecondEndOfFile", inFile().Block(Hello).EndOfFile().EndOfFile().Bytes(), 3, true},
        {"ShortHeader", Cut(header(), 1), 5, true},
        {"FragmentShorterThanTag", TRecordBuilder().Header(0).Raw(Bytes("\x04")).Bytes(), 5, true},
        {"ShortBlockHeader", Cut(inFile().BlockRaw(0, 0, 5, 5, {}), 1), 5, true},
        {"ShortFiller", Cut(header().Filler(), 1), 5, true},
        {"ShortFileRecordReturnsAtOnce", Cut(inFile(), 1), 5, false},
        {"ShortPayloadReturnsAtOnce", Cut(inFile().Block(Hello), 1), 5, false},
        {"CheckValueMismatch",
         inFile().BlockRaw(0, 0x12345678, 5, 5, Hello).EndOfFile().EndOfSet().Bytes(), 6, true},
        // Lengths the buffers cannot hold end the run before anything is read.
        {"StoredLengthOverBuffer", inFile().BlockRaw(0, 0, 12290, 5, {}).Bytes(), 3, true},
        {"DataLengthOverBuffer", inFile().BlockRaw(0, 0, 5, 12290, Hello).Bytes(), 3, true},
        {"NegativeDataLength", inFile().BlockRaw(0, 0, 5, -1, Hello).Bytes(), 3, true},
        {"NegativeStoredLength", inFile().BlockRaw(0, 0, -8, 5, {}).Bytes(), 3, true},
        {"PaddedPayloadOverBuffer", inFile().BlockRaw(0, 0, BlockBufferSize, 5, {}).Bytes(), 3,
         true, true},
        {"EncryptedPayloadOverCipherBuffer", inFile().BlockRaw(0, 0, 4097, 5, fourK).Bytes(), 3,
         true, true, "longenoughkey"},
        {"PathLengthOver80", header().LongFile("C:\\A.TXT", 0, 0, 81).Bytes(), 3, true},
    };
}

class ResultCodeTest : public RestoreTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ResultCodeTest, ResultAndClosingLines) {
    const ResultCase& c = GetParam();
    WriteVolume(c.volume);
    t->UseLogFile = APPEND_LOG;
    t->Encryption = c.encryption;
    t->EncryptionKey = c.key;
    EXPECT_EQ(t->Restore(), c.result);
    // Compared for equality, so a row with false also proves that the line is absent. The prefixes
    // differ in their leading spaces, three here and four for the start line, and have to match
    // exactly.
    EXPECT_EQ(LogHasLineStarting("   Restore ended "), c.closingLines);
    EXPECT_TRUE(LogHasLineStarting("    Restore started "));
    EXPECT_EQ(t->Cipher(), nullptr);
    // Volume 1 was read; after a normal end DiskNo moved on, an immediate
    // return leaves it, and so does a first block that fails its check (the
    // run ends before it reads the volume for its files).
    const bool firstBlockFails = std::string(c.name) == "CheckValueMismatch";
    // The mismatch row is found by its name, so renaming it breaks this line. ShortHeader has
    // closing lines and expects 2, ShortPayloadReturnsAtOnce has none and expects 1,
    // CheckValueMismatch has them and still expects 1.
    EXPECT_EQ(t->DiskNo, c.closingLines && !firstBlockFails ? 2 : 1);
    EXPECT_LE(t->Percent, 100);
    // list and test walk the same records with the same checks: test ends
    // with the same result, list too unless only a check value is wrong
    // (list computes none).
    const TArchiveScan tested = TestArchive(VolumesOnV(c.encryption, c.key));
    EXPECT_EQ(tested.Result, c.result) << tested.Detail;
    EXPECT_EQ(tested.Volumes, 1u);
    const TArchiveScan listed = ListArchive(VolumesOnV(c.encryption, c.key));
    EXPECT_EQ(listed.Result, c.result == rrCheckMismatch ? rrDone : c.result) << listed.Detail;
}

INSTANTIATE_TEST_SUITE_P(Volumes, ResultCodeTest, ::testing::ValuesIn(ResultCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Skipping a file decides what is written, not what is checked: the stored 0xDEADBEEF is not the
// check value of HELLO, 0x3EBB9BC9, so the run gives 6 though no file was to be made.
TEST_F(RestoreTest, CheckValueMismatchOfSkippedFileStillGives6) {
    t->SelectiveRestore = true; // with an empty selection every file is skipped
    WriteVolume(TRecordBuilder()
                    .Header(5)
                    .LongFile("C:\\A.TXT", 0x20, Jan2nd1998)
                    .BlockRaw(0, 0xDEADBEEF, 5, 5, Hello)
                    .EndOfFile()
                    .EndOfSet());
    EXPECT_EQ(t->Restore(), 6);
    EXPECT_FALSE(HostFileExists(OnC("A.TXT")));
}

TEST_F(RestoreTest, SkippedFileStaysCurrentUntilTheNextFileRecord) {
    // A written file ends with its end-of-file record; a skipped one stays
    // the current file until the next file record, so a stray block or
    // end-of-file record after it is taken as its own. list and test keep
    // every file, so for them the stray block lies outside a file.
    const std::vector<std::uint8_t> volume = TRecordBuilder()
                                                 .Header(10)
                                                 .LongFile("C:\\A.TXT", 0x20, Jan2nd1998)
                                                 .Block(Hello)
                                                 .EndOfFile()
                                                 .Block(Hello)
                                                 .EndOfFile()
                                                 .EndOfSet()
                                                 .Bytes();
    WriteVolume(volume);
    t->SelectiveRestore = true; // with an empty selection every file is skipped
    EXPECT_EQ(t->Restore(), rrDone);
    // Both blocks of 5 bytes are counted, the stray one included, because it is taken as belonging
    // to A.TXT.
    EXPECT_EQ(t->BytesDone(), 10);
    t->SelectiveRestore = false;
    EXPECT_EQ(t->Restore(), rrInvalidSequence);
    // The sequence error comes after the first end-of-file record, so A.TXT already has its name
    // and full content and stays.
    EXPECT_EQ(ReadHostFile(OnC("A.TXT")), Hello);
    EXPECT_EQ(TestArchive(VolumesOnV()).Result, rrInvalidSequence);
}

TEST_F(RestoreTest, StrayBytesAfterEndOfSetGive3AfterAllFiles) {
    TArchiveWriter writer = Writer();
    writer.AddFile("C:\\ONE.TXT", Bytes("one"), 0x20, Jan2nd1998);
    writer.AddFile("C:\\TWO.TXT", Bytes("two"), 0x20, Jan2nd1998);
    writer.Write();
    std::vector<std::uint8_t> volume = ReadHostFile(VolumeHost(1));
    // The first two bytes read as tag 0x1000, or 4096, which is no record's tag; the result 3
    // comes from there, after both files are complete.
    volume.insert(volume.end(), {0x00, 0x10, 0x00, 0x00}); // as a self-extractor leaves them
    WriteVolume(volume);

    EXPECT_EQ(t->Restore(), 3);
    EXPECT_EQ(Text(ReadHostFile(OnC("ONE.TXT"))), "one");
    EXPECT_EQ(Text(ReadHostFile(OnC("TWO.TXT"))), "two");
    EXPECT_EQ(t->DiskNo, 2);
}

// An end-of-set record does not stop the reading of its volume; it keeps the run from looking for
// TELBX.002 once the volume is used up. The header total counts B.TXT too, 5 + 1 = 6, so the run
// ends at 100 percent.
TEST_F(RestoreTest, RecordsAfterEndOfSetAreProcessedAndNoFurtherVolumeOpened) {
    WriteVolume(TRecordBuilder()
                    .Header(6)
                    .LongFile("C:\\A.TXT", 0x20, Jan2nd1998)
                    .Block(Hello)
                    .EndOfFile()
                    .Filler()
                    .EndOfSet()
                    .ShortFile("C:\\B.TXT")
                    .Block(Bytes("B"))
                    .EndOfFile());
    EXPECT_EQ(t->Restore(), 0);
    EXPECT_EQ(Text(ReadHostFile(OnC("A.TXT"))), "HELLO");
    EXPECT_EQ(Text(ReadHostFile(OnC("B.TXT"))), "B");
    EXPECT_EQ(t->DiskNo, 2);
    EXPECT_EQ(t->Percent, 100);
}

TEST_F(RestoreTest, EmptyFileAndTwoBlocks) {
    WriteVolume(TRecordBuilder()
                    .Header(8)
                    .LongFile("C:\\EMPTY.TXT", 0x20, Jan2nd1998)
                    .EndOfFile()
                    .LongFile("C:\\DIR\\SUB\\TWO.TXT", 0x20, Mar3rd2001)
                    .Block(Bytes("abc"))
                    .Block(Bytes("defgh"))
                    .EndOfFile()
                    .EndOfSet());
    EXPECT_EQ(t->Restore(), 0);
    EXPECT_TRUE(ReadHostFile(OnC("EMPTY.TXT")).empty());
    EXPECT_EQ(GetFileDosTime("C:\\EMPTY.TXT"), Jan2nd1998);
    // The blocks are appended in the order of their records, and the run creates DIR and SUB on
    // the way.
    EXPECT_EQ(Text(ReadHostFile(OnC("DIR/SUB/TWO.TXT"))), "abcdefgh");
    EXPECT_EQ(GetFileDosTime("C:\\DIR\\SUB\\TWO.TXT"), Mar3rd2001);
}

TEST_F(RestoreTest, MissingNextVolumeRaisesAndLeavesNoPartialFile) {
    t->UseLogFile = APPEND_LOG;
    // No end-of-set record: the run looks for TELBX.002.
    WriteVolume(TRecordBuilder().Header(10).LongFile("C:\\A.TXT", 0x20, Jan2nd1998).Block(Hello));
    try {
        t->Restore();
        FAIL() << "no exception";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), 2);
        EXPECT_EQ(e.FileName(), "V:\\TELBX.002");
    }
    // DiskNo is raised before the next volume is opened, so after the exception it names the
    // volume that was missing.
    EXPECT_EQ(t->DiskNo, 2);
    EXPECT_EQ(t->Cipher(), nullptr);
    // The unfinished file is removed, its temporary name too.
    EXPECT_TRUE(std::filesystem::is_empty(OnC("")));
    // The exception leaves the run before the closing lines are logged, unlike an end with a
    // result such as 1 or 3.
    EXPECT_FALSE(LogHasLineStarting("   Restore ended "));
}

TEST_F(RestoreTest, FileRecordWhileFileOpenDropsTheUnfinishedFile) {
    WriteVolume(TRecordBuilder()
                    .Header(6)
                    .LongFile("C:\\A.TXT", 0x20, Jan2nd1998)
                    .Block(Hello)
                    .LongFile("C:\\B.TXT", 0x20, Jan2nd1998)
                    .Block(Bytes("B"))
                    .EndOfFile()
                    .EndOfSet());
    // A.TXT never ended: it is named, and not given its name.
    std::vector<std::string> named;
    // This event is how a caller learns of the loss: the second file record is no sequence error,
    // and the result is still 0.
    t->OnCannotWrite = [&](platform::TComponent*, const std::string& path, const std::string&) {
        named.push_back(path);
    };
    EXPECT_EQ(t->Restore(), 0);
    EXPECT_EQ(named, std::vector<std::string>{"C:\\A.TXT"});
    EXPECT_FALSE(HostFileExists(OnC("A.TXT")));
    EXPECT_EQ(GetFileDosTime("C:\\B.TXT"), Jan2nd1998);
}

TEST_F(RestoreTest, ShortPayloadLeavesNoPartialFile) {
    std::vector<std::uint8_t> volume = TRecordBuilder()
                                           .Header(10)
                                           .LongFile("C:\\A.TXT", 0x20, Jan2nd1998)
                                           .Block(Hello)
                                           .Block(Bytes("WORLD"))
                                           .Bytes();
    // The second payload keeps 3 of its 5 bytes. The first block is whole, so there is already
    // data for A.TXT when the read falls short.
    volume.resize(volume.size() - 2);
    WriteVolume(volume);
    WriteHostFile(OnC("A.TXT"), "old");
    // With overwriting allowed, the old content survives because the unfinished data never
    // replaced it, and not because the existing file was left alone by choice.
    t->Overwrite = true;
    EXPECT_EQ(t->Restore(), 5);
    EXPECT_EQ(Text(ReadHostFile(OnC("A.TXT"))), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(OnC("")),
                            std::filesystem::directory_iterator()),
              1);
}

// Three digits are a minimum: 7 is padded to 007, while 1000 keeps all four digits instead of
// being cut or starting over.
TEST(VolumeNameTest, AtLeastThreeDigits) {
    EXPECT_EQ(VolumeName("TELBX", 1), "TELBX.001");
    EXPECT_EQ(VolumeName("TELBX", 7), "TELBX.007");
    EXPECT_EQ(VolumeName("TELBX", 42), "TELBX.042");
    EXPECT_EQ(VolumeName("TELBX", 1000), "TELBX.1000");
    EXPECT_EQ(VolumeName("TELBX", 1234), "TELBX.1234");
}

TEST_F(RestoreTest, FloppyPromptCancelEndsWithResult1) {
    t->BackupOn = "a:"; // drive A is mapped to an empty directory
    t->UseLogFile = APPEND_LOG;
    // One answer is queued for one box. Cancel ends the run where the first volume is asked for,
    // so DiskNo stays 1, and the closing lines are still logged.
    ui.messageAnswers = {TModalResult::mrCancel};
    EXPECT_EQ(t->Restore(), 1);
    EXPECT_EQ(t->DriveType(), DISK);
    EXPECT_EQ(t->DiskNo, 1);
    EXPECT_EQ(t->BackupOn, "a:\\");
    ASSERT_EQ(ui.calls.size(), 1u);
    EXPECT_EQ(ui.calls[0].text, "Please insert the first disk of the backup set in drive");
    EXPECT_EQ(ui.calls[0].type, platform::TMsgDlgType::mtConfirmation);
    EXPECT_EQ(ui.calls[0].buttons, platform::TMsgDlgButtons::OKCancel);
    EXPECT_TRUE(LogHasLineStarting("   Restore ended "));

    // Closing the box counts as Cancel too.
    ui.calls.clear();
    ui.messageAnswers = {TModalResult::mrNone};
    EXPECT_EQ(t->Restore(), 1);
    EXPECT_EQ(ui.calls.size(), 1u);
}

TEST_F(RestoreTest, FloppyPromptAsksUntilEachVolumeIsThere) {
    TWriterOptions options;
    // Stored without compression the set is 95 + 2 x (88 + 12 + 10 + 2) + 2 = 321 bytes, more than
    // one volume of 200 holds and less than two. The handler below counts on exactly two.
    options.VolumeSize = 200;
    options.BlockSize = 16;
    TArchiveWriter writer("A:\\", "TELBX", options);
    writer.AddFile("C:\\A.TXT", Bytes("0123456789"), 0x20, Jan2nd1998);
    writer.AddFile("C:\\B.TXT", Bytes("abcdefghij"), 0x20, Jan2nd1998);
    ASSERT_EQ(writer.Write().size(), 2u);
    // Take the volumes out of the drive; the disk handler puts each one back.
    const std::string held = tmp / "held";
    std::filesystem::create_directories(held);
    for (const char* name : {"TELBX.001", "TELBX.002"}) {
        std::filesystem::rename(tmp / ("a/" + std::string(name)), held + "/" + name);
    }
    t->BackupOn = "A:\\";
    std::vector<std::string> prompts;
    // With a handler set, no message box appears, so ui.calls stays empty. Each rename works once:
    // afterwards the held file is gone and another attempt would throw, so the run has to ask a
    // single time per volume.
    t->OnNextDisk = [&](platform::TComponent*) {
        prompts.push_back(t->DiskNo == 1 ? t->MessageText(5, "")
                                         : t->MessageText(1, std::to_string(t->DiskNo)));
        const std::string name = VolumeName("TELBX", t->DiskNo);
        std::filesystem::rename(held + "/" + name, tmp / ("a/" + name));
    };
    EXPECT_EQ(t->Restore(), 0);
    EXPECT_EQ(prompts,
              (std::vector<std::string>{"Please insert the first disk of the backup set in drive",
                                        "Insert the 2. disk in drive"}));
    EXPECT_EQ(Text(ReadHostFile(OnC("B.TXT"))), "abcdefghij");
    EXPECT_EQ(t->DiskNo, 3);
    EXPECT_TRUE(ui.calls.empty());
}

// The blocks bring the count to 1, 3 and 5 of 200 bytes. Rounding halves up would give 1, 2 and 3
// and so a third event; here the third value equals the second and stays silent. The first event
// comes for 0, although a new component's Percent is 0 already.
TEST_F(RestoreTest, PercentRoundsHalfToEvenAndFiresOnlyOnChange) {
    WriteVolume(TRecordBuilder()
                    .Header(200)
                    .LongFile("C:\\A.TXT", 0x20, Jan2nd1998)
                    .Block(Bytes("a"))
                    .Block(Bytes("bc"))
                    .Block(Bytes("de"))
                    .EndOfFile()
                    .EndOfSet());
    std::vector<std::uint16_t> percents;
    std::vector<double> remaining;
    t->OnPercent = [&](platform::TComponent*) {
        percents.push_back(t->Percent);
        remaining.push_back(t->RemainingTime);
    };
    EXPECT_EQ(t->Restore(), 0);
    // 0.5 -> 0, 1.5 -> 2, 2.5 -> 2.
    EXPECT_EQ(percents, (std::vector<std::uint16_t>{0, 2}));
    ASSERT_EQ(remaining.size(), 2u);
    // At 0 percent the value is a fixed 1/24 and can be compared exactly. The second one depends
    // on the time that has passed, so just its sign is checked.
    EXPECT_EQ(remaining[0], 1.0 / 24.0);
    EXPECT_GE(remaining[1], 0.0);
    EXPECT_EQ(t->Percent, 2);
    EXPECT_EQ(t->LastPercent(), 2);
}

// Worked out plainly, the 5 bytes of B.TXT would mean a division by zero for total 0, -100 percent
// for -5 and about 167 percent for 3. Each has to come out as one event with 100, and the empty
// A.TXT before it must not cause an event of its own.
TEST_F(RestoreTest, HeaderTotalsThatDoNotFitStayWithinZeroToHundred) {
    for (const std::int32_t total : {0, -5, 3}) {
        SCOPED_TRACE(total);
        WriteVolume(TRecordBuilder()
                        .Header(total)
                        .LongFile("C:\\A.TXT", 0x20, Jan2nd1998)
                        .EndOfFile()
                        .LongFile("C:\\B.TXT", 0x20, Jan2nd1998)
                        .Block(Hello)
                        .EndOfFile()
                        .EndOfSet());
        std::vector<std::uint16_t> percents;
        t->OnPercent = [&](platform::TComponent*) { percents.push_back(t->Percent); };
        // From the second total on, both files are still there from the round before.
        t->Overwrite = true;
        EXPECT_EQ(t->Restore(), 0);
        EXPECT_EQ(percents, std::vector<std::uint16_t>{100});
        EXPECT_TRUE(std::isfinite(t->RemainingTime));
    }
}

TEST_F(RestoreTest, CancelledByAHandlerEndsAfterTheVolumeWithResult1) {
    TArchiveWriter writer = [&] {
        // Volume 1 ends after A.TXT, volume 2 holds B.TXT.
        TWriterOptions options;
        // A.TXT needs 95 + 88 + 12 + 10 + 2 = 207 bytes with the header, which fits into 210; the
        // 88 bytes of the next file record do not.
        options.VolumeSize = 210;
        options.BlockSize = 16;
        return Writer(options);
    }();
    writer.AddFile("C:\\A.TXT", Bytes("0123456789"), 0x20, Jan2nd1998);
    writer.AddFile("C:\\B.TXT", Bytes("abcdefghij"), 0x20, Jan2nd1998);
    ASSERT_EQ(writer.Write().size(), 2u);
    // The flag is set while the block of A.TXT is being handled, yet it takes effect between
    // volumes, so A.TXT is still finished and given its name.
    t->OnPercent = [&](platform::TComponent*) { t->Cancelled = true; };
    EXPECT_EQ(t->Restore(), 1);
    EXPECT_EQ(t->DiskNo, 2); // volume 1 was read to its end, volume 2 never opened
    EXPECT_TRUE(HostFileExists(OnC("A.TXT")));
    EXPECT_FALSE(HostFileExists(OnC("B.TXT")));
}

} // namespace
} // namespace telbrix::testing
