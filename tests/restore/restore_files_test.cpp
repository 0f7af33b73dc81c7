// Which files the restore run writes and where: the overwrite question,
// restore-newer, selection, redirection, attributes, symbolic links.
#include "restore_fixture.h"

namespace telbrix::testing {
namespace {

using platform::TModalResult;

// An archive of the given files, each "new <path>", archive attribute,
// 2 January 1998.
void WriteArchive(const std::vector<std::string>& paths, std::uint8_t attributes = 0x20) {
    // Each call writes a set of the same name to V:, so a test that loops over cases relies on the
    // new set taking the place of the last one.
    TArchiveWriter writer("V:\\", "TELBX", {});
    for (const std::string& path : paths) {
        // The content repeats the stored path, so a test that reads a target file can tell which
        // record landed there, not just that some file did.
        writer.AddFile(path, Bytes("new " + path), attributes, Jan2nd1998);
    }
    writer.Write();
}

// `answer` is what the message box returns, `replaced` says whether the archived content must then
// be on disk, and `answerAfter` is the component's Answer once the run is over. Only All shows up
// in that field: refusing or closing the box leaves it at Yes, so the field does not tell whether
// the last file was skipped.
struct AnswerCase {
    const char* name;
    TModalResult answer;
    bool replaced;
    TAnswer answerAfter;
};

class OverwriteAnswerTest : public RestoreTest, public ::testing::WithParamInterface<AnswerCase> {};

// One file that already exists and one prepared answer: the box must come up exactly once, and
// disk, Answer and log must all agree on the outcome. The result is 0 even when the file is
// skipped.
TEST_P(OverwriteAnswerTest, QuestionDecidesTheFile) {
    const AnswerCase& c = GetParam();
    WriteHostFile(OnC("A.TXT"), "old");
    WriteArchive({"C:\\A.TXT"});
    t->UseLogFile = APPEND_LOG;
    ui.messageAnswers = {c.answer};

    EXPECT_EQ(t->Restore(), 0);
    // Fatal on purpose, because the next lines index calls[0].
    ASSERT_EQ(ui.calls.size(), 1u);
    EXPECT_EQ(ui.calls[0].text, "The file C:\\A.TXT exists, overwrite");
    EXPECT_EQ(ui.calls[0].type, platform::TMsgDlgType::mtConfirmation);
    EXPECT_EQ(ui.calls[0].buttons, platform::TMsgDlgButtons::YesNoAll);
    EXPECT_EQ(Text(ReadHostFile(OnC("A.TXT"))), c.replaced ? "new C:\\A.TXT" : "old");
    EXPECT_EQ(t->Answer, c.answerAfter);
    EXPECT_TRUE(LogHasLineStarting(c.replaced ? "restore C:\\A.TXT" : "skipped C:\\A.TXT"));
}

INSTANTIATE_TEST_SUITE_P(Answers, OverwriteAnswerTest,
                         ::testing::Values(AnswerCase{"Yes", TModalResult::mrYes, true, Yes},
                                           AnswerCase{"No", TModalResult::mrNo, false, Yes},
                                           AnswerCase{"All", TModalResult::mrAll, true, All},
                                           // Closing the box without a choice keeps the file.
                                           AnswerCase{"Closed", TModalResult::mrCancel, false, Yes},
                                           AnswerCase{"NoButton", TModalResult::mrNone, false,
                                                      Yes}),
                         [](const auto& info) { return std::string(info.param.name); });

// All is remembered inside a run but not between runs. The first run meets three existing files
// and asks once; the second meets the same three and asks for each of them.
TEST_F(RestoreTest, AnswerAllHoldsForTheRunOnly) {
    const std::vector<std::string> paths = {"C:\\A.TXT", "C:\\B.TXT", "C:\\C.TXT"};
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"})
        WriteHostFile(OnC(name), "old");
    WriteArchive(paths);
    ui.messageAnswers = {TModalResult::mrAll};
    EXPECT_EQ(t->Restore(), 0);
    EXPECT_EQ(ui.Count("MessageBox"), 1u);
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
        EXPECT_EQ(Text(ReadHostFile(OnC(name))), "new C:\\" + std::string(name));
    }
    // The next run starts with Yes and asks again.
    ui.messageAnswers = {TModalResult::mrNo, TModalResult::mrNo, TModalResult::mrNo};
    EXPECT_EQ(t->Restore(), 0);
    // The recorder keeps counting across runs: 1 question from the first and 3 from the second
    // make 4.
    EXPECT_EQ(ui.Count("MessageBox"), 4u);
}

// No answer is prepared here. With Overwrite set the front end must not be called at all, which
// the empty call list shows.
TEST_F(RestoreTest, OverwriteReplacesWithoutAsking) {
    WriteHostFile(OnC("A.TXT"), "old");
    WriteArchive({"C:\\A.TXT"});
    t->Overwrite = true;
    EXPECT_EQ(t->Restore(), 0);
    EXPECT_TRUE(ui.calls.empty());
    EXPECT_EQ(Text(ReadHostFile(OnC("A.TXT"))), "new C:\\A.TXT");
}

// With OnOverwriteFile set, the decision comes from the handler through the component's Answer
// field, and the message box stays away. The handler is called once for each existing file.
TEST_F(RestoreTest, OverwriteHandlerReplacesTheQuestion) {
    WriteHostFile(OnC("A.TXT"), "old");
    WriteHostFile(OnC("B.TXT"), "old");
    WriteArchive({"C:\\A.TXT", "C:\\B.TXT"});
    t->UseLogFile = APPEND_LOG;
    std::vector<std::string> asked;
    t->OnOverwriteFile = [&](platform::TComponent*) {
        // FileAtWork already holds the target path when the handler runs, so a handler can decide
        // by name.
        asked.push_back(t->FileAtWork);
        // The path was pushed just before, so the size is 1 on the first call: A.TXT gets No and
        // B.TXT gets Yes. A No counts for that one file only, since the handler is asked again for
        // the next.
        t->Answer = asked.size() == 1 ? No : Yes;
    };
    EXPECT_EQ(t->Restore(), 0);
    EXPECT_EQ(asked, (std::vector<std::string>{"C:\\A.TXT", "C:\\B.TXT"}));
    EXPECT_TRUE(ui.calls.empty());
    EXPECT_EQ(Text(ReadHostFile(OnC("A.TXT"))), "old");
    EXPECT_EQ(Text(ReadHostFile(OnC("B.TXT"))), "new C:\\B.TXT");
}

// A.TXT does not exist yet and is restored without a call of the handler. B.TXT is the first to
// raise it and cancels the run, so C.TXT is never reached.
TEST_F(RestoreTest, OverwriteHandlerCancelEndsRunWithoutTouchingTheFile) {
    WriteHostFile(OnC("B.TXT"), "old");
    WriteArchive({"C:\\A.TXT", "C:\\B.TXT", "C:\\C.TXT"});
    t->UseLogFile = APPEND_LOG;
    t->OnOverwriteFile = [&](platform::TComponent*) { t->Cancelled = true; };
    // A cancelled run returns 1, unlike a skipped file, which leaves the result at 0.
    EXPECT_EQ(t->Restore(), 1);
    EXPECT_EQ(Text(ReadHostFile(OnC("A.TXT"))), "new C:\\A.TXT");
    EXPECT_EQ(Text(ReadHostFile(OnC("B.TXT"))), "old");
    EXPECT_FALSE(HostFileExists(OnC("C.TXT")));
    // The file at which the run was cancelled gets neither a restore nor a skipped line, yet the
    // log is still closed with its end line.
    EXPECT_FALSE(LogHasLineStarting("restore C:\\B.TXT"));
    EXPECT_FALSE(LogHasLineStarting("skipped C:\\B.TXT"));
    EXPECT_TRUE(LogHasLineStarting("   Restore ended "));
}

// The archived files all carry 2 January 1998. An equal time counts as not older, so SAME.TXT is
// kept just as NEWER.TXT is, and both are skipped before the overwrite question would come up.
TEST_F(RestoreTest, RestoreNewerKeepsFilesNotOlderThanTheArchived) {
    WriteHostFile(OnC("SAME.TXT"), "same");
    // The time has to be set after the content, because writing the file would give it the current
    // time again.
    SetFileDosTime("C:\\SAME.TXT", Jan2nd1998);
    WriteHostFile(OnC("NEWER.TXT"), "newer");
    SetFileDosTime("C:\\NEWER.TXT", Mar3rd2001);
    WriteHostFile(OnC("OLDER.TXT"), "older");
    // The upper half holds the date: 0x1C21 is year 14 after 1980, month 1, day 1. The lower half
    // is the time, here midnight.
    SetFileDosTime("C:\\OLDER.TXT", 0x1C210000); // 1 January 1994
    WriteArchive({"C:\\SAME.TXT", "C:\\NEWER.TXT", "C:\\OLDER.TXT"});
    t->RestoreNewer = true;
    t->UseLogFile = APPEND_LOG;
    ui.messageAnswers = {TModalResult::mrYes};

    EXPECT_EQ(t->Restore(), 0);
    EXPECT_EQ(Text(ReadHostFile(OnC("SAME.TXT"))), "same");
    EXPECT_EQ(Text(ReadHostFile(OnC("NEWER.TXT"))), "newer");
    EXPECT_EQ(Text(ReadHostFile(OnC("OLDER.TXT"))), "new C:\\OLDER.TXT");
    // Only the older file brings the question.
    ASSERT_EQ(ui.calls.size(), 1u);
    EXPECT_EQ(ui.calls[0].text, "The file C:\\OLDER.TXT exists, overwrite");
    EXPECT_TRUE(LogHasLineStarting("skipped C:\\SAME.TXT"));
    EXPECT_TRUE(LogHasLineStarting("skipped C:\\NEWER.TXT"));
}

// The selection is in lower case and the stored paths are in upper case, including a letter
// outside ASCII: 0xC4 and 0xE4 are the two cases of one Windows-1252 letter. A comparison that
// folds only A to Z would leave that third file out.
TEST_F(RestoreTest, SelectionComparesWithoutRegardToCase) {
    WriteArchive({"C:\\DATA\\A.TXT", "C:\\DATA\\B.TXT", "C:\\DATA\\\xC4.TXT"});
    std::filesystem::create_directories(OnC("DATA"));
    WriteHostFile(OnC("DATA/B.TXT"), "old");
    t->SelectiveRestore = true;
    t->FilesInArchive = {"c:\\data\\a.txt", "c:\\data\\\xE4.txt"};
    t->UseLogFile = APPEND_LOG;
    // B.TXT is the only file that exists already, so this single Yes goes to the file that is not
    // selected.
    ui.messageAnswers = {TModalResult::mrYes}; // an excluded file stays excluded

    EXPECT_EQ(t->Restore(), 0);
    EXPECT_EQ(Text(ReadHostFile(OnC("DATA/A.TXT"))), "new C:\\DATA\\A.TXT");
    // The host name is UTF-8, so the stored byte 0xC4 becomes the two bytes C3 84. The capital
    // also shows that the name comes from the archive and not from the selection list.
    EXPECT_TRUE(HostFileExists(OnC("DATA/\xC3\x84.TXT")));
    EXPECT_EQ(Text(ReadHostFile(OnC("DATA/B.TXT"))), "old");
    EXPECT_EQ(ui.Count("MessageBox"), 1u); // asked for the excluded file all the same
    EXPECT_TRUE(LogHasLineStarting("skipped C:\\DATA\\B.TXT"));
}

// `target` is the path the component reports, with its separators exactly as they were joined.
// `host` is where the same file must be found on the host, always with "/".
struct RedirectCase {
    const char* name;
    std::string restoreTo;
    bool flat;
    std::string stored;
    std::string target;
    std::string host; // below the test directory
};

class RedirectTest : public RestoreTest, public ::testing::WithParamInterface<RedirectCase> {};

// FileAtWork still names the last file after the run. With one file in the archive it can be
// compared with the expected target afterwards.
TEST_P(RedirectTest, TargetPath) {
    const RedirectCase& c = GetParam();
    WriteArchive({c.stored});
    t->RedirectRestore = true;
    t->RestoreFlat = c.flat;
    t->RestoreTo = c.restoreTo;
    EXPECT_EQ(t->Restore(), 0);
    EXPECT_EQ(t->FileAtWork, c.target);
    EXPECT_EQ(Text(ReadHostFile(tmp / c.host)), "new " + c.stored);
}

// Without RestoreFlat, the separators of the target are counted and as many levels are dropped
// from the stored path. "D:\NEW\" has two, so "C:\DATA\SUB\A.TXT" loses everything through its
// second one and "SUB\A.TXT" is appended. "D:\" has one, so DATA stays. "D:\A\B\C\" has four but
// "C:\X\Y.TXT" only two, so that path is left unchanged. A missing final backslash is supplied
// before counting.
INSTANTIATE_TEST_SUITE_P(
    Table, RedirectTest,
    ::testing::Values(RedirectCase{"TwoLevels", "D:\\NEW\\", false, "C:\\DATA\\SUB\\A.TXT",
                                   "D:\\NEW\\SUB\\A.TXT", "d/NEW/SUB/A.TXT"},
                      RedirectCase{"NoTrailingBackslash", "D:\\NEW", false, "C:\\DATA\\SUB\\A.TXT",
                                   "D:\\NEW\\SUB\\A.TXT", "d/NEW/SUB/A.TXT"},
                      RedirectCase{"DriveRoot", "D:\\", false, "C:\\DATA\\SUB\\A.TXT",
                                   "D:\\DATA\\SUB\\A.TXT", "d/DATA/SUB/A.TXT"},
                      RedirectCase{"FewerBackslashesUnchanged", "D:\\A\\B\\C\\", false,
                                   "C:\\X\\Y.TXT", "C:\\X\\Y.TXT", "c/X/Y.TXT"},
                      RedirectCase{"Flat", "D:\\OUT\\", true, "C:\\DATA\\SUB\\A.TXT",
                                   "D:\\OUT\\A.TXT", "d/OUT/A.TXT"},
                      // Without a target the volumes' directory is the target.
                      RedirectCase{"EmptyTargetIsBackupOn", "", false, "C:\\DATA\\A.TXT",
                                   "V:\\DATA\\A.TXT", "vol/DATA/A.TXT"},
                      // "/" separates levels of a stored path as "\\" does.
                      RedirectCase{"SlashesInTheStoredPath", "D:\\NEW\\", false,
                                   "C:/DATA/SUB/A.TXT", "D:\\NEW\\SUB/A.TXT", "d/NEW/SUB/A.TXT"},
                      RedirectCase{"MixedSeparators", "D:\\NEW\\", false, "C:/DATA\\SUB/A.TXT",
                                   "D:\\NEW\\SUB/A.TXT", "d/NEW/SUB/A.TXT"},
                      RedirectCase{"SlashesInTheTarget", "D:/NEW/", false, "C:\\DATA\\SUB\\A.TXT",
                                   "D:/NEW/SUB\\A.TXT", "d/NEW/SUB/A.TXT"},
                      RedirectCase{"SlashesFewerLevelsUnchanged", "D:\\A\\B\\C\\", false,
                                   "C:/X/Y.TXT", "C:/X/Y.TXT", "c/X/Y.TXT"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RestoreTest, HostTargetHoldsPathsWrittenWithSlashes) {
    // A host directory as target counts one level: every stored path keeps
    // its whole path below it, whichever separator it is written with. A
    // path written with "/" once had "fewer levels" and kept its own place,
    // on any drive.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:/DATA/A.TXT", "out/DATA/A.TXT"},
        {"Z:/" + tmp.path().substr(1) + "/ESCAPED.TXT",
         "out/" + tmp.path().substr(1) + "/ESCAPED.TXT"},
        {"C:\\MIXED/B.TXT", "out/MIXED/B.TXT"},
    };
    // The second stored path spells out the test directory itself below a drive that the fixture
    // does not map. It must still end up below "out", with all its directories repeated there.
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        WriteArchive({stored});
        t->RedirectRestore = true;
        // The target has no closing separator and does not exist before the first pass, so the run
        // has to supply both.
        t->RestoreTo = tmp / "out";
        EXPECT_EQ(t->Restore(), 0);
        EXPECT_EQ(Text(ReadHostFile(tmp / expected)), "new " + stored);
    }
    // If only the drive were dropped from the stored path, ESCAPED.TXT would land here, directly
    // in the test directory.
    EXPECT_FALSE(HostFileExists(tmp / "ESCAPED.TXT"));
    EXPECT_FALSE(HostFileExists(OnC("DATA/A.TXT")));
}

// The stored path uses backslashes and the target is a host path. The question must show the
// joined path with "/" throughout, not a mixture of the two.
TEST_F(RestoreTest, OverwriteQuestionShowsAHostPathWithOneSeparator) {
    WriteArchive({"C:\\DATA\\A.TXT"});
    std::filesystem::create_directories(tmp / "out/DATA");
    WriteHostFile(tmp / "out/DATA/A.TXT", "old");
    ui.messageAnswers = {TModalResult::mrNo};
    t->RedirectRestore = true;
    t->RestoreTo = tmp / "out";
    EXPECT_EQ(t->Restore(), 0);
    ASSERT_EQ(ui.calls.size(), 1u);
    EXPECT_EQ(ui.calls[0].text, "The file " + (tmp / "out/DATA/A.TXT") + " exists, overwrite");
}

TEST_F(RestoreTest, KeepBelowTargetHoldsPathsWithFewerLevels) {
    struct Case {
        std::string stored;
        std::string target; // "" = skipped
    };
    // The target has four separators. Paths with fewer, such as "C:\X\Y.TXT" with two, keep
    // everything after the drive and go below the target. "C:\1\2\3\DEEP.TXT" has four and is
    // shortened by the ordinary rule to DEEP.TXT.
    const std::vector<Case> cases = {
        {"C:\\X\\Y.TXT", "D:\\A\\B\\C\\X\\Y.TXT"},
        {"C:/X/Y.TXT", "D:\\A\\B\\C\\X/Y.TXT"},
        {"C:\\TOP.TXT", "D:\\A\\B\\C\\TOP.TXT"},
        {"C:\\1\\2\\3\\DEEP.TXT", "D:\\A\\B\\C\\DEEP.TXT"}, // the rule gives this
        {"\\X.TXT", ""},                                    // names no drive: refused
        {"C:\\..\\X.TXT", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteArchive({c.stored});
        std::size_t refused = 0;
        // The handler refers to the counter of its own pass, so both are set anew for each case.
        t->OnUnsafePath = [&](platform::TComponent*, const std::string&) { ++refused; };
        t->RedirectRestore = true;
        t->KeepBelowTarget = true;
        t->RestoreTo = "D:\\A\\B\\C\\";
        // The first two cases lead to the same file; without this the second one would raise the
        // overwrite question.
        t->Overwrite = true;
        EXPECT_EQ(t->Restore(), 0);
        // A refused path is reported once through the handler and does not fail the run, which
        // still returns 0.
        EXPECT_EQ(refused, c.target.empty() ? 1u : 0u);
        if (!c.target.empty()) {
            EXPECT_EQ(t->FileAtWork, c.target);
        }
    }
    // No case may have fallen back to its own place on C:, although most of the stored paths name
    // that drive.
    EXPECT_TRUE(std::filesystem::is_empty(tmp / "c"));
    // The "/" spelling was restored second, so its content is what remains in the shared file.
    EXPECT_EQ(Text(ReadHostFile(OnD("A/B/C/X/Y.TXT"))), "new C:/X/Y.TXT");
}

TEST_F(RestoreTest, RedirectionNeverClimbsOutOfTheTarget) {
    // Each climbing path is skipped and logged; the file after it is restored.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"C:\\DATA\\..\\..\\ESCAPE.TXT", false},
        {"C:\\DATA\\X/../../ESCAPE.TXT", false},
        {"C:\\DATA\\SUB\\..", false},
        {"C:\\DATA\\..", true},
    };
    for (const auto& [stored, flat] : cases) {
        SCOPED_TRACE(stored);
        TArchiveWriter writer = Writer();
        writer.AddFile(stored, Bytes("bad"), 0x20, Jan2nd1998);
        // This path gives D:\NEW\OK.TXT both with and without RestoreFlat, so one check serves all
        // cases.
        writer.AddFile("C:\\DATA\\OK.TXT", Bytes("ok"), 0x20, Jan2nd1998);
        writer.Write();
        // The log is appended to. Starting each pass without one keeps the first file record at
        // index 3, after the asterisks, the start line and the empty line.
        std::filesystem::remove(LogPath());
        t->UseLogFile = APPEND_LOG;
        t->RedirectRestore = true;
        t->RestoreFlat = flat;
        t->RestoreTo = "D:\\NEW\\";
        t->Overwrite = true;

        EXPECT_EQ(t->Restore(), 0);
        EXPECT_EQ(Text(ReadHostFile(tmp / "d/NEW/OK.TXT")), "ok");
        const std::vector<std::string> lines = LogLines();
        ASSERT_GE(lines.size(), 5u);
        // The skipped line names the redirected path, not the stored one.
        EXPECT_EQ(lines[3].rfind("skipped D:\\NEW\\", 0), 0u) << lines[3];
        // Nothing but the log, the volume and OK.TXT was written.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp.path())) {
            const std::string name = entry.path().filename().string();
            // Directories are passed over: only regular files count as something written outside
            // the allowed set.
            if (entry.is_regular_file()) {
                EXPECT_TRUE(name == "OK.TXT" || name == "TELBX.001" || name == "restore.log")
                    << entry.path();
            }
        }
    }
}

TEST_F(RestoreTest, ReadOnlyFileGetsTimeThenAttribute) {
    // 0x21 is the archive attribute 0x20 together with read-only 0x01.
    WriteArchive({"C:\\RO.TXT"}, 0x21);
    EXPECT_EQ(t->Restore(), 0);
    EXPECT_EQ(Text(ReadHostFile(OnC("RO.TXT"))), "new C:\\RO.TXT");
    // Had read-only been set first, setting the time afterwards could be refused. Checking both
    // shows that neither step got in the way of the other.
    EXPECT_EQ(GetFileDosTime("C:\\RO.TXT"), Jan2nd1998);
    const std::int32_t attr = platform::FileGetAttr("C:\\RO.TXT");
    // A negative value means failure, and -1 has every bit set, so the read-only check below would
    // pass on it.
    ASSERT_GE(attr, 0);
    EXPECT_TRUE(attr & platform::faReadOnly);
}

// The short file record carries no time or attribute to apply. The file keeps the time it got when
// it was written, so the test can only ask that there is one.
TEST_F(RestoreTest, ShortFileRecordGetsNeitherTimeNorAttribute) {
    WriteVolume(TRecordBuilder()
                    .Header(5)
                    .ShortFile("C:\\S.TXT")
                    .Block(Bytes("HELLO"))
                    .EndOfFile()
                    .EndOfSet());
    EXPECT_EQ(t->Restore(), 0);
    EXPECT_EQ(Text(ReadHostFile(OnC("S.TXT"))), "HELLO");
    EXPECT_FALSE(platform::FileGetAttr("C:\\S.TXT") & platform::faReadOnly);
    EXPECT_NE(GetFileDosTime("C:\\S.TXT"), 0);
}

TEST_F(RestoreTest, OutputNeverWritesThroughASymbolicLink) {
    const std::string outside = tmp / "outside.txt";
    WriteHostFile(outside, "secret");
    std::filesystem::create_symlink(outside, OnC("LINK.TXT"));
    // This link points to nothing. A check that follows links would report no file here, and
    // opening the path for writing would then create the link's target.
    std::filesystem::create_symlink(tmp / "nowhere.txt", OnC("DANGLE.TXT"));
    for (const char* stored : {"C:\\LINK.TXT", "C:\\DANGLE.TXT"}) {
        SCOPED_TRACE(stored);
        WriteArchive({stored});
        t->Overwrite = true;
        std::vector<std::string> named;
        t->OnCannotWrite = [&](platform::TComponent*, const std::string& path,
                               const std::string& reason) {
            named.push_back(path);
            EXPECT_NE(reason.find("a symbolic link stands there"), std::string::npos) << reason;
        };
        // Skipped and named; the run ends normally.
        EXPECT_EQ(t->Restore(), 0);
        // The handler receives the path of the file that was skipped, once, even though Overwrite
        // is set.
        EXPECT_EQ(named, std::vector<std::string>{stored});
        EXPECT_EQ(t->Cipher(), nullptr);
        // Adding 3 skips "C:\" and leaves the name for OnC. The link itself must survive, not be
        // replaced by a regular file.
        EXPECT_TRUE(std::filesystem::is_symlink(OnC(stored + 3)));
    }
    EXPECT_EQ(Text(ReadHostFile(outside)), "secret");
    EXPECT_FALSE(HostFileExists(tmp / "nowhere.txt"));
}

} // namespace
} // namespace telbrix::testing
