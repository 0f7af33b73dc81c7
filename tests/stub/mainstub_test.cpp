// The extractor window driven by the scripted front end: examination of the
// own file, destination change, temporary directory, space check, copy,
// restore settings, result handling and the temporary data.
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "stub/mainstub.h"
#include "drawn_window.h"
#include "stub_fixture.h"
#include "test_support.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace telbrix {
namespace {

using platform::RecordingUi;
using platform::TModalResult;
using platform::TMsgDlgType;
using testing::BuildBareStub;
using testing::BuildSfx;
using testing::TBuiltSfx;
using testing::TempDir;
namespace fs = std::filesystem;

const char* const Done = "Data extracted completly";

// The kind of the last message box shown.
TMsgDlgType LastBoxType(const RecordingUi& ui) {
    for (auto it = ui.calls.rbegin(); it != ui.calls.rend(); ++it)
        if (it->kind == "MessageBox") return it->type;
    ADD_FAILURE() << "no message box";
    return TMsgDlgType::mtInformation;
}

// Shows the form and handles what it posted, as the message loop would.
void ShowAndExamine(TForm1& form, RecordingUi& ui) {
    form.Show();
    std::vector<std::uint32_t> posted;
    posted.swap(ui.posted);
    for (std::uint32_t message : posted)
        form.HandleMessage(message);
}

std::vector<std::string> Entries(const std::string& hostDir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(hostDir))
        names.push_back(entry.path().filename().string());
    return names;
}

// A temporary directory (TMP) and a C: drive inside one test directory, an
// archive with two files, and a form that uses them.
class StubRun : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir / "tmp");
        fs::create_directories(dir / "c");
        settings.SFXTitle = "Hello setup";
        settings.UserComment = "line one\r\nline two";
    }

    void Build(const TWriterOptions& options = {}) {
        sfx = BuildSfx(dir.path(), settings,
                       {{"C:\\DATA\\A.TXT", testing::Bytes("alpha")},
                        {"C:\\DATA\\SUB\\B.BIN", testing::RandomBytes(40000, 5)}},
                       options);
    }

    // A form on sfx, with TMP pointing into the test directory and enough
    // free space unless a test says otherwise.
    std::unique_ptr<TForm1> Form() {
        auto form = std::make_unique<TForm1>(&ui);
        form->OwnFileName = sfx.File;
        form->EnvironmentVariable = [this](const std::string& name) {
            if (name == "TMP") return tmpValue;
            return std::string();
        };
        form->DiskFree = [this](char letter) {
            freeAsked = letter;
            return freeSpace;
        };
        ShowAndExamine(*form, ui);
        return form;
    }

    TempDir dir;
    testing::ScopedEnv drives{"TELBRIX_DRIVES", "C=" + dir.path() + "/c"};
    TSfxSettings settings;
    TBuiltSfx sfx;
    RecordingUi ui;
    std::string tmpValue = platform::DrivePath(dir / "tmp");
    std::int64_t freeSpace = std::int64_t{1} << 40;
    char freeAsked = 0;
};

TEST(TForm1Design, ControlsAndComponentStartWithTheirStoredValues) {
    RecordingUi ui;
    TForm1 form(&ui);
    // Captions, texts, what is enabled, the default button: as drawn.
    testing::ExpectGolden("window-extractor.txt", testing::DrawnWindow(form));
    EXPECT_FALSE(form.Button2->Enabled());
    EXPECT_TRUE(form.Button1->Default);

    const TTelbrix& t = *form.Telbrix;
    EXPECT_EQ(t.Owner(), &form);
    EXPECT_EQ(t.Language, English);
    EXPECT_FALSE(t.DeleteTargetDir);
    EXPECT_EQ(t.BackupOn, "A:\\");
    EXPECT_EQ(t.ArchiveBaseName, "TELBX");
    EXPECT_EQ(t.FileList, "FILE.LST");
    EXPECT_EQ(t.UseLogFile, NO_LOG);
    EXPECT_EQ(t.BackupMode, BM_Copy);
    EXPECT_EQ(t.DiskCapacity, CUNKNOWN);
    EXPECT_EQ(t.StopAtMissingFile, Continue);
    EXPECT_EQ(t.Answer, Yes);
    EXPECT_TRUE(t.Compression);
    EXPECT_FALSE(t.Overwrite || t.Encryption || t.RedirectRestore || t.RestoreFlat ||
                 t.SelectiveRestore || t.RestoreNewer || t.FormatDisk || t.ExternFileList);
    EXPECT_TRUE(static_cast<bool>(t.OnPercent));
    EXPECT_TRUE(ui.calls.empty());
}

TEST(TForm1Examination, ShowPostsTheExaminationWhichRunsFromTheLoop) {
    TempDir dir;
    RecordingUi ui;
    TForm1 form(&ui);
    form.OwnFileName = BuildBareStub(dir.path());
    form.Show();
    ASSERT_EQ(ui.posted, std::vector<std::uint32_t>{1101u});
    EXPECT_EQ(form.Examination(), TForm1::TExamination::NotYet);
    form.HandleMessage(1101);
    EXPECT_NE(form.Examination(), TForm1::TExamination::NotYet);
}

TEST(TForm1Examination, BareStubSaysSoAndCloses) {
    TempDir dir;
    RecordingUi ui;
    TForm1 form(&ui);
    form.OwnFileName = BuildBareStub(dir.path());
    ShowAndExamine(form, ui);
    EXPECT_EQ(form.Examination(), TForm1::TExamination::NoTrailer);
    EXPECT_EQ(ui.Messages(),
              std::vector<std::string>{"This is only a stub - it contains no valid backup data. "
                                       "You first must generate a valid self extractor"});
    EXPECT_TRUE(ui.closeRequested);
    EXPECT_EQ(form.ProgressPercent->Position(), 0);
    EXPECT_EQ(form.StatusBar->SimpleText(), "Start extraction or close");
    EXPECT_FALSE(ui.busy);
}

TEST(TForm1Examination, UnreadableOwnFileKeepsTheWindowOpen) {
    TempDir dir;
    RecordingUi ui;
    TForm1 form(&ui);
    form.OwnFileName = platform::DrivePath(dir / "missing.exe");
    ShowAndExamine(form, ui);
    EXPECT_EQ(form.Examination(), TForm1::TExamination::OpenFailed);
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{
                                 "Selfextractor could not be accessed - probably a sharing "
                                 "violation problem or some security management or virus watcher"});
    EXPECT_FALSE(ui.closeRequested);
    EXPECT_EQ(form.Caption(), "Selfextracting TELBRIX Archive");
    EXPECT_FALSE(form.Button2->Enabled());
    EXPECT_EQ(form.StatusBar->SimpleText(), "Start extraction or close");

    // Start then has nothing to extract, and says so.
    ui.calls.clear();
    form.Button1->Click();
    EXPECT_EQ(form.LastRun(), TForm1::TRunOutcome::NoArchive);
    EXPECT_EQ(ui.Count("MessageBox"), 1u);
    EXPECT_FALSE(ui.busy);
}

TEST(TForm1Examination, LongOwnPathIsReadWhole) {
    TempDir dir;
    std::string deep = dir.path();
    while (deep.size() < 300)
        deep += "/a-rather-long-directory-name";
    fs::create_directories(deep);
    const TBuiltSfx sfx = BuildSfx(deep, TSfxSettings{}, {{"C:\\X.TXT", {'x'}}});
    RecordingUi ui;
    TForm1 form(&ui);
    form.OwnFileName = sfx.File;
    ShowAndExamine(form, ui);
    EXPECT_EQ(form.Examination(), TForm1::TExamination::Ready);
}

TEST_F(StubRun, ExaminationShowsTheSettings) {
    struct Case {
        bool orgLocations;
        bool promptUser;
        std::string location;
        std::string shown;
    };
    const Case cases[] = {
        {true, false, "", "Original locations"},
        {false, true, "D:\\OUT", "D:\\OUT"},
        {false, false, "/srv/out", "/srv/out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        settings.OrgLocations = c.orgLocations;
        settings.PromptUser = c.promptUser;
        settings.DifferentLocation = c.location;
        Build();
        ui = RecordingUi{};
        auto form = Form();
        ASSERT_EQ(form->Examination(), TForm1::TExamination::Ready);
        EXPECT_EQ(form->Caption(), "Hello setup");
        EXPECT_EQ(form->Memo1->Text(), "line one\r\nline two");
        EXPECT_EQ(form->RestoreMessage->Caption(), c.shown);
        EXPECT_EQ(form->Button2->Enabled(), c.promptUser);
        EXPECT_TRUE(form->Button1->Enabled());
        EXPECT_EQ(form->PayloadSize(), sfx.PayloadSize());
        EXPECT_EQ(form->StatusBar->SimpleText(), "Start extraction or close");
        EXPECT_TRUE(ui.Messages().empty());
        EXPECT_FALSE(ui.busy);
        ASSERT_GE(ui.calls.size(), 2u);
        EXPECT_EQ(ui.calls[1].kind, "BusyCursor");
        if (c.promptUser)
            testing::ExpectGolden("window-extractor-examined.txt", testing::DrawnWindow(*form));
    }
}

TEST_F(StubRun, EmptyTitleGivesAnEmptyCaption) {
    settings.SFXTitle = "";
    Build();
    auto form = Form();
    EXPECT_EQ(form->Caption(), "");
}

TEST_F(StubRun, ChangingTheDestination) {
    settings.OrgLocations = false;
    settings.PromptUser = true;
    settings.DifferentLocation = "D:\\OLD";
    Build();
    auto form = Form();

    ui.inputAnswers.push_back(std::nullopt); // Cancel keeps the destination
    form->Button2->Click();
    EXPECT_EQ(form->Settings().DifferentLocation, "D:\\OLD");
    EXPECT_EQ(form->RestoreMessage->Caption(), "D:\\OLD");
    ASSERT_EQ(ui.calls.back().kind, "InputBox");
    EXPECT_EQ(ui.calls.back().caption, "Change location for extraction");
    EXPECT_EQ(ui.calls.back().text, "New location");

    ui.inputAnswers.push_back("D:\\OUT");
    form->Button2->Click();
    EXPECT_EQ(form->Settings().DifferentLocation, "D:\\OUT");
    EXPECT_EQ(form->RestoreMessage->Caption(), "D:\\OUT");

    ui.inputAnswers.push_back(std::string(300, 'x'));
    form->Button2->Click();
    EXPECT_EQ(form->Settings().DifferentLocation, std::string(255, 'x'));
}

TEST_F(StubRun, TemporaryDirectoryFollowsTheEnvironment) {
    Build();
    auto form = Form();
    const std::string windows = platform::DrivePath(dir / "win");
    fs::create_directories(dir / "win/temp");
    struct Case {
        std::string tmp;
        std::string windir;
        std::string expected;
    };
    const Case cases[] = {
        {"T:\\", "", "T:\\"},
        {"\\TEMP", "", "C:\\TEMP"},
        {"D:\\WORK", "", "D:\\WORK"},
        {"", "", "C:\\"}, // "temp" below the current directory does not exist
        {"", windows, windows + "\\temp"},
        {"", platform::DrivePath(dir / "nowin"), "C:\\"},
    };
    // The current directory has no "temp" in it.
    const std::string previous = fs::current_path();
    fs::current_path(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE("TMP=" + c.tmp + " windir=" + c.windir);
        form->EnvironmentVariable = [&c](const std::string& name) {
            return name == "TMP" ? c.tmp : (name == "windir" ? c.windir : std::string());
        };
        EXPECT_EQ(form->ChooseTempDirectory(), c.expected);
    }
    fs::current_path(previous);
}

TEST_F(StubRun, SpaceCheckAsksBelowTwiceThePayload) {
    Build();
    const std::int64_t twice = 2 * sfx.PayloadSize();
    struct Case {
        std::int64_t free;
        bool asked;
    };
    const Case cases[] = {{twice, false}, {twice + 1, false}, {twice - 1, true}, {-1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.free);
        ui = RecordingUi{};
        freeSpace = c.free;
        auto form = Form();
        ui.calls.clear();
        form->Button1->Click(); // Cancel when asked
        EXPECT_EQ(freeAsked, tmpValue[0]);
        EXPECT_EQ(ui.Count("InputQuery"), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::SpaceCancelled);
            EXPECT_EQ(form->StatusBar->SimpleText(), "Process cancelled");
            EXPECT_TRUE(ui.Messages().empty());
        } else {
            EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::Done);
        }
        EXPECT_TRUE(Entries(dir / "tmp").empty());
        EXPECT_FALSE(ui.busy);
    }
}

TEST_F(StubRun, SpaceQuestionNamesTheDriveAndTakesTheEntryAsIs) {
    Build();
    tmpValue = "D:\\WORK";
    freeSpace = 0;
    auto form = Form();
    const std::string other = platform::DrivePath(dir / "tmp");
    ui.inputAnswers.push_back(other);
    form->Button1->Click();
    ASSERT_EQ(ui.Count("InputQuery"), 1u);
    for (const auto& call : ui.calls)
        if (call.kind == "InputQuery") {
            EXPECT_EQ(call.caption, "Not enough disk space on D:");
            EXPECT_EQ(call.text, "Provide a new temp. drive or cancel");
        }
    EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::Done);
    EXPECT_EQ(form->LastTempDirectory(), other + "\\");
}

TEST(CopyPercent, RoundsHalfToEven) {
    struct Case {
        std::int64_t copied, payload;
        int expected;
    };
    const Case cases[] = {
        {10000, 11048, 91}, // 90.51...
        {10004, 11048, 91}, // 90.55...
        {1, 40, 2},         // 2.5
        {7, 200, 4},        // 3.5
        {9, 200, 4},        // 4.5
        {0, 11048, 0},      {11048, 11048, 100}, {5, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CopyPercent(c.copied, c.payload), c.expected) << c.copied << "/" << c.payload;
}

TEST_F(StubRun, TemporaryVolumeHoldsExactlyTheArchive) {
    Build();
    auto form = Form();
    std::vector<std::int64_t> progress;
    const std::string tempDir = platform::DrivePath(dir / "tmp") + "\\";
    auto volume = form->CopyToTempVolume(tempDir, [&](std::int64_t n) { progress.push_back(n); });

    const std::string hostDir = *platform::HostPath(volume->Directory());
    EXPECT_EQ(volume->Directory().rfind(tempDir + "TELBX-", 0), 0u) << volume->Directory();
    EXPECT_EQ(volume->Directory().size(), tempDir.size() + 13);
    struct stat st {};
    ASSERT_EQ(::stat(hostDir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    // The archive bytes alone: the offset word stays behind.
    EXPECT_EQ(testing::ReadHostFile(hostDir + "/TELBX.001"), sfx.Archive);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), std::int64_t{StubReadSize});
    EXPECT_EQ(progress.back(), static_cast<std::int64_t>(sfx.Archive.size()));

    volume.reset();
    EXPECT_TRUE(Entries(dir / "tmp").empty());
}

TEST_F(StubRun, RunRestoresToTheOriginalLocations) {
    Build();
    auto form = Form();
    std::vector<int> positions;
    std::vector<std::string> statuses;
    form->OnChanged.Add([&](platform::TControl* sender) {
        if (sender == form->ProgressPercent) positions.push_back(form->ProgressPercent->Position());
        if (sender == form->StatusBar) statuses.push_back(form->StatusBar->SimpleText());
    });
    ui.calls.clear();
    form->Button1->Click();

    EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::Done);
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{Done});
    EXPECT_EQ(LastBoxType(ui), TMsgDlgType::mtConfirmation);
    EXPECT_EQ(testing::ReadHostFile(dir / "c/DATA/A.TXT"), testing::Bytes("alpha"));
    EXPECT_EQ(testing::ReadHostFile(dir / "c/DATA/SUB/B.BIN"), testing::RandomBytes(40000, 5));
    EXPECT_FALSE(form->Telbrix->RedirectRestore);
    EXPECT_EQ(form->Telbrix->Language, English);
    EXPECT_EQ(statuses,
              (std::vector<std::string>{"Step 1 : Prepare extraction", "Step 2 : Restoring files",
                                        "Delete temporary data", ""}));
    // The copy's progress first (ending below 100), then the restore's.
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.front(), CopyPercent(StubReadSize, sfx.PayloadSize()));
    EXPECT_EQ(positions.back(), 100);
    EXPECT_EQ(form->StatusBar->SimpleText(), "");
    // The volume lay in a private directory that is gone again.
    EXPECT_EQ(form->LastTempVolume(), form->Telbrix->BackupOn + "TELBX.001");
    EXPECT_EQ(form->Telbrix->BackupOn.rfind(tmpValue + "\\TELBX-", 0), 0u);
    EXPECT_TRUE(Entries(dir / "tmp").empty());
    EXPECT_FALSE(ui.busy);

    // A second run starts again from the first archive byte (and, asked
    // nothing, keeps the files that are there now).
    form->Button1->Click();
    EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::Done);
}

TEST_F(StubRun, RunRedirectsBelowTheChangedDestination) {
    settings.OrgLocations = false;
    settings.PromptUser = true;
    settings.DifferentLocation = "D:\\UNUSED";
    Build();
    auto form = Form();
    const std::string target = (dir / "out");
    ui.inputAnswers.push_back(target);
    form->Button2->Click();
    form->Button1->Click();
    EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::Done);
    EXPECT_TRUE(form->Telbrix->RedirectRestore);
    EXPECT_EQ(testing::ReadHostFile(target + "/DATA/A.TXT"), testing::Bytes("alpha"));
    EXPECT_FALSE(fs::exists(dir / "c/DATA"));
}

TEST_F(StubRun, EmptyDestinationIsNeverUsed) {
    // An empty destination once restored into the private temporary
    // directory, which was then left behind with the files, and reported
    // success. The change dialog refuses it; a record holding one stops the
    // run before anything is copied.
    settings.OrgLocations = false;
    settings.PromptUser = true;
    settings.DifferentLocation = "D:\\OUT";
    Build();
    auto form = Form();
    for (const std::string& answer : {std::string(), std::string("   ")}) {
        ui.inputAnswers.push_back(answer);
        form->Button2->Click();
        EXPECT_EQ(form->Settings().DifferentLocation, "D:\\OUT");
        EXPECT_EQ(LastBoxType(ui), TMsgDlgType::mtError);
    }
    form.reset();

    for (const std::string& stored : {std::string(), std::string("  ")}) {
        settings.DifferentLocation = stored;
        Build();
        auto empty = Form();
        empty->Button1->Click();
        EXPECT_EQ(empty->LastRun(), TForm1::TRunOutcome::Failed);
        EXPECT_EQ(empty->LastError(),
                  "This self extractor names no destination directory. Nothing was extracted");
        EXPECT_TRUE(Entries(dir / "tmp").empty());
        EXPECT_TRUE(Entries(dir / "c").empty());
    }
}

TEST_F(StubRun, CommandLineTargetKeepsEveryFileBelowIt) {
    // A target typed on the command line holds every file: a stored path
    // with fewer levels than the target goes below it with its whole path.
    // The same target given to the change dialog keeps the redirection rule,
    // which leaves such a path at its own place.
    settings.OrgLocations = false;
    settings.DifferentLocation = "D:\\UNUSED";
    Build();
    const std::string target = platform::DrivePath(dir / "out") + "\\A\\B\\C\\D\\";
    auto form = Form();
    form->SetCommandLineTarget(target);
    form->Button1->Click();
    EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::Done);
    EXPECT_EQ(testing::ReadHostFile(dir / "out/A/B/C/D/DATA/A.TXT"), testing::Bytes("alpha"));
    EXPECT_FALSE(fs::exists(dir / "c/DATA"));

    auto dialog = Form();
    dialog->ChangeDestination(target);
    dialog->Button1->Click();
    EXPECT_EQ(dialog->LastRun(), TForm1::TRunOutcome::Done);
    EXPECT_EQ(testing::ReadHostFile(dir / "c/DATA/A.TXT"), testing::Bytes("alpha"));
}

TEST(TTempVolume, RemovesTheVolumeAndTheDirectoryOnlyWhenEmpty) {
    TempDir dir;
    const std::string tempDir = platform::DrivePath(dir.path()) + "\\";
    {
        TTempVolume volume(tempDir);
        volume.File().BlockWrite("abc", 3);
    }
    EXPECT_TRUE(Entries(dir.path()).empty());

    // Files restored below the directory stay, and so does the directory.
    std::string kept;
    {
        TTempVolume volume(tempDir);
        kept = *platform::HostPath(volume.Directory());
        testing::WriteHostFile(kept + "/RESTORED.TXT", "x");
    }
    EXPECT_EQ(Entries(kept), std::vector<std::string>{"RESTORED.TXT"});
}

TEST_F(StubRun, PlantedVolumeNameIsNeverUsed) {
    Build();
    // Someone else's file and a link named like the volume in the shared
    // temporary directory.
    testing::WriteHostFile(dir / "victim", "keep me");
    fs::create_symlink(dir / "victim", dir / "tmp/TELBX.001");
    auto form = Form();
    form->Button1->Click();
    EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::Done);
    EXPECT_EQ(testing::ReadHostFile(dir / "victim"), testing::Bytes("keep me"));
    EXPECT_TRUE(fs::is_symlink(dir / "tmp/TELBX.001"));
    EXPECT_EQ(Entries(dir / "tmp").size(), 1u);
}

TEST_F(StubRun, CommandLineRunsOnlyAfterASuccessfulRun) {
    const std::string marker = dir / "marker";
    settings.RunPrgAfter = true;
    settings.CommandLineToRun = "touch " + marker;
    Build();

    auto form = Form();
    form->RunCommandLine = false;
    form->Button1->Click();
    EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::Done);
    EXPECT_FALSE(fs::exists(marker));

    std::vector<std::string> statuses;
    form->OnChanged.Add([&](platform::TControl* sender) {
        if (sender == form->StatusBar) statuses.push_back(form->StatusBar->SimpleText());
    });
    form->RunCommandLine = true;
    form->Button1->Click();
    EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::Done);
    EXPECT_TRUE(fs::exists(marker));
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses[statuses.size() - 2], "Step 4 : Wait to complete external program");
}

TEST_F(StubRun, TheCommandLinesOutcomeIsTold) {
    settings.RunPrgAfter = true;
    struct Case {
        const char* name;
        std::string command;
        TMsgDlgType box;
        std::string text;
    };
    // A file that is no program (executable, but neither a binary nor a
    // script), and one that may not be executed.
    testing::WriteHostFile(dir / "noprogram", std::string(64, '\x01'));
    fs::permissions(dir / "noprogram", fs::perms::owner_all);
    testing::WriteHostFile(dir / "noexec", "#!/bin/sh\n");
    fs::permissions(dir / "noexec", fs::perms::owner_read | fs::perms::owner_write);
    const Case cases[] = {
        {"not found", "telbrix-no-such-program-7f3a", TMsgDlgType::mtError,
         "The command line \"telbrix-no-such-program-7f3a\" could not be started: not found"},
        {"not a program", dir / "noprogram", TMsgDlgType::mtError,
         "The command line \"" + (dir / "noprogram") + "\" could not be started: not a program"},
        {"no permission", dir / "noexec", TMsgDlgType::mtError,
         "The command line \"" + (dir / "noexec") + "\" could not be started: no permission"},
        {"fails", "sh -c \"exit 3\"", TMsgDlgType::mtInformation,
         "The command line \"sh -c \"exit 3\"\" ended with exit code 3"},
    };
    for (const Case& c : cases) {
        settings.CommandLineToRun = c.command;
        Build();
        fs::remove_all(dir / "c/DATA");
        ui = RecordingUi{};
        auto form = Form();
        form->Button1->Click();
        // The files are complete: the run is done all the same.
        EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::Done) << c.name;
        ASSERT_EQ(ui.Messages().size(), 2u) << c.name;
        EXPECT_EQ(ui.Messages()[0], c.text) << c.name;
        EXPECT_EQ(ui.Messages()[1], Done) << c.name;
    }
}

TEST_F(StubRun, TheCommandLineIsNotRunBelowATypedTarget) {
    const std::string marker = dir / "marker";
    settings.RunPrgAfter = true;
    settings.CommandLineToRun = "touch " + marker;
    Build();
    auto form = Form();
    form->SetCommandLineTarget(platform::DrivePath(dir / "elsewhere") + "\\");
    form->Button1->Click();
    EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::Done);
    EXPECT_FALSE(fs::exists(marker));
    ASSERT_EQ(ui.Messages().size(), 2u);
    EXPECT_NE(ui.Messages()[0].find("was not run: the files were extracted below the target"),
              std::string::npos)
        << ui.Messages()[0];
}

TEST_F(StubRun, RestoreResultIsReported) {
    const std::string marker = dir / "marker";
    settings.RunPrgAfter = true;
    settings.CommandLineToRun = "touch " + marker;
    TWriterOptions encrypted;
    encrypted.Key = "secret-key-1";
    Build(encrypted);

    auto form = Form();
    form->Button1->Click();
    EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::RestoreFailed);
    EXPECT_EQ(form->LastRestoreResult(), rrCheckMismatch);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0], TForm1::RestoreFailureText(rrCheckMismatch));
    EXPECT_NE(ui.Messages()[0].find("--key"), std::string::npos);
    EXPECT_EQ(LastBoxType(ui), TMsgDlgType::mtError);
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(Entries(dir / "tmp").empty());

    // With the key set on the component the same archive restores (over
    // the empty file the failed run left).
    ui.calls.clear();
    ui.messageAnswers.push_back(TModalResult::mrAll);
    form->Telbrix->Encryption = true;
    form->Telbrix->EncryptionKey = "secret-key-1";
    form->Button1->Click();
    EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::Done);
    EXPECT_EQ(testing::ReadHostFile(dir / "c/DATA/A.TXT"), testing::Bytes("alpha"));
    EXPECT_TRUE(fs::exists(marker));
}

TEST_F(StubRun, DamagedArchivesStopWithTheirResult) {
    Build();
    struct Case {
        const char* name;
        std::int64_t cutTo;  // archive bytes kept (-1: all)
        std::int64_t flipAt; // archive byte flipped (-1: none)
        std::int32_t result;
    };
    const std::int64_t size = static_cast<std::int64_t>(sfx.Archive.size());
    const Case cases[] = {
        {"flipped data byte", -1, size / 2, rrCheckMismatch},
        {"cut inside a block", size / 2, -1, rrShortRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> archive = sfx.Archive;
        if (c.flipAt >= 0) archive[static_cast<std::size_t>(c.flipAt)] ^= 0x5A;
        if (c.cutTo >= 0) archive.resize(static_cast<std::size_t>(c.cutTo));
        testing::WriteHostFile(dir / "arc/TELBX.001", archive);
        const std::string damaged = dir / "damaged.exe";
        testing::WriteHostFile(damaged, std::vector<std::uint8_t>(sfx.StubSize, 'M'));
        platform::TByteFile out(platform::DrivePath(damaged));
        out.ResetReadWrite();
        out.Seek(out.Size());
        platform::TByteFile in(platform::DrivePath(dir / "arc/TELBX.001"));
        in.Reset();
        WriteSfxTrailer(out, sfx.StubSize, settings, in);
        out.Close();

        for (bool ahead : {false, true}) {
            SCOPED_TRACE(ahead ? "copy ahead" : "whole copy first");
            fs::remove_all(dir / "c");
            fs::create_directories(dir / "c");
            ui = RecordingUi{};
            TForm1 form(&ui);
            form.OwnFileName = platform::DrivePath(damaged);
            form.EnvironmentVariable = [this](const std::string&) { return tmpValue; };
            form.CopyAhead = ahead;
            ShowAndExamine(form, ui);
            form.Button1->Click();
            EXPECT_EQ(form.LastRun(), TForm1::TRunOutcome::RestoreFailed);
            EXPECT_EQ(form.LastRestoreResult(), c.result);
            EXPECT_EQ(ui.Messages(),
                      std::vector<std::string>{TForm1::RestoreFailureText(c.result)});
            EXPECT_TRUE(Entries(dir / "tmp").empty());
        }
    }
}

// Files that fill many copy steps of one piece each: text, which
// compresses, and random bytes, which do not; none larger than 64 KiB.
std::vector<testing::TStoredFile> ManyFiles() {
    std::vector<testing::TStoredFile> files;
    for (int i = 0; i < 8; ++i) {
        std::string text;
        while (text.size() < 20000u + 3000u * i)
            text += "line " + std::to_string(text.size()) + " of file " + std::to_string(i) + "\r\n";
        files.push_back({"C:\\DATA\\T" + std::to_string(i) + ".TXT", testing::Bytes(text)});
        files.push_back({"C:\\DATA\\BIN\\R" + std::to_string(i) + ".BIN",
                         testing::RandomBytes(15000u + 4000u * i, 100u + i)});
    }
    return files;
}

// Where a file of ManyFiles lands (the drive C: of the fixture).
std::string Landed(const TempDir& dir, const std::string& storedPath) {
    std::string path = storedPath.substr(3);
    std::replace(path.begin(), path.end(), '\\', '/');
    return dir / ("c/" + path);
}

// Holds a step of the copy until the test releases it; a guard ends the
// wait when the release never comes (the test then fails on Released()).
class CopyGate {
  public:
    void Hold() {
        std::unique_lock<std::mutex> lock(mutex_);
        held_ = true;
        released_ = changed_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    bool Held() {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_;
    }
    bool Released() {
        std::lock_guard<std::mutex> lock(mutex_);
        return released_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool open_ = false;
    bool released_ = false;
};

TEST_F(StubRun, CopyAheadRestoresWhatTheWholeCopyFirstRestores) {
    const auto files = ManyFiles();
    TWriterOptions compressed;
    compressed.Compress = true;
    TWriterOptions encrypted;
    encrypted.Key = "copy-ahead-key";
    struct Case {
        const char* name;
        TWriterOptions options;
    };
    const Case cases[] = {{"stored", {}}, {"compressed", compressed}, {"encrypted", encrypted}};
    const std::thread::id testThread = std::this_thread::get_id();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sfx = BuildSfx(dir.path(), settings, files, c.options);
        for (bool ahead : {false, true}) {
            SCOPED_TRACE(ahead ? "copy ahead" : "whole copy first");
            fs::remove_all(dir / "c");
            fs::create_directories(dir / "c");
            ui = RecordingUi{};
            auto form = Form();
            form->CopyAhead = ahead;
            form->CopyStep = StubReadSize; // the archive takes many steps
            if (!c.options.Key.empty()) {
                form->Telbrix->Encryption = true;
                form->Telbrix->EncryptionKey = c.options.Key;
            }
            // With the copy ahead, its second step waits until the restore
            // has met the first file: the restore reads the volume while the
            // copy is incomplete, and waits for every later step.
            CopyGate gate;
            std::mutex mutex;
            std::set<std::thread::id> copyThreads;
            int steps = 0;
            form->CopyRange = [&](platform::THandleFile& from, platform::TByteFile& to,
                                  std::int64_t count) {
                bool hold = false;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    copyThreads.insert(std::this_thread::get_id());
                    hold = ahead && ++steps == 2;
                }
                if (hold) gate.Hold();
                return platform::CopyFileRange(from, to, count);
            };
            form->Telbrix->OnNextFile = [&](platform::TComponent*) { gate.Open(); };
            std::vector<int> copyPositions;
            bool restoring = false;
            form->OnChanged.Add([&](platform::TControl* sender) {
                if (sender == form->StatusBar &&
                    form->StatusBar->SimpleText() == "Step 2 : Restoring files")
                    restoring = true;
                if (sender == form->ProgressPercent && !restoring)
                    copyPositions.push_back(form->ProgressPercent->Position());
            });
            form->Button1->Click();

            EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::Done);
            EXPECT_EQ(ui.Messages(), std::vector<std::string>{Done});
            for (const auto& file : files)
                EXPECT_EQ(testing::ReadHostFile(Landed(dir, file.StoredPath)), file.Data)
                    << file.StoredPath;
            EXPECT_TRUE(Entries(dir / "tmp").empty());
            ASSERT_EQ(copyThreads.size(), 1u);
            EXPECT_EQ(*copyThreads.begin() == testThread, !ahead);
            ASSERT_FALSE(copyPositions.empty());
            EXPECT_EQ(copyPositions.front(), CopyPercent(StubReadSize, sfx.PayloadSize()));
            if (ahead) {
                EXPECT_TRUE(gate.Held());
                EXPECT_TRUE(gate.Released());
            } else {
                // The whole copy is shown before the restore starts.
                EXPECT_EQ(copyPositions.back(),
                          CopyPercent(static_cast<std::int64_t>(sfx.Archive.size()),
                                      sfx.PayloadSize()));
            }
        }
    }
}

TEST_F(StubRun, CopyAheadIsTheRunOfMoreThanOneProcessor) {
    Build();
    auto form = Form();
    EXPECT_EQ(form->CopyAhead, platform::ProcessorsAvailable() > 1);
}

TEST_F(StubRun, CopyFailingMidwayIsReportedAndLeavesNoCopy) {
    // The copy fails after six pieces, by a failure of its own or at a file
    // size limit; with the copy ahead the restore has begun by then. Either
    // way the run tells the copy's error, as when the whole copy came first.
    sfx = BuildSfx(dir.path(), settings, ManyFiles());
    const std::int64_t failAt = 6 * static_cast<std::int64_t>(StubReadSize);
    struct Case {
        const char* name;
        bool sizeLimit;
    };
    const Case cases[] = {{"injected failure", false}, {"file size limit", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string firstMessage, firstVolume;
        for (bool ahead : {false, true}) {
            SCOPED_TRACE(ahead ? "copy ahead" : "whole copy first");
            fs::remove_all(dir / "c");
            fs::create_directories(dir / "c");
            ui = RecordingUi{};
            auto form = Form();
            form->CopyAhead = ahead;
            form->CopyStep = StubReadSize;
            std::int64_t copied = 0;
            std::string volume;
            form->CopyRange = [&](platform::THandleFile& from, platform::TByteFile& to,
                                  std::int64_t count) -> std::int64_t {
                volume = to.Name();
                if (!c.sizeLimit && copied >= failAt)
                    throw platform::EInOutError(platform::ioDiskFull, to.Name());
                const std::int64_t got = platform::CopyFileRange(from, to, count);
                copied += got;
                return got;
            };
            {
                std::optional<testing::FileSizeLimit> limit;
                if (c.sizeLimit) limit.emplace(failAt);
                form->Button1->Click();
            }
            EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::Failed);
            ASSERT_EQ(ui.Messages().size(), 1u);
            EXPECT_EQ(ui.Messages()[0], form->LastError());
            EXPECT_EQ(LastBoxType(ui), TMsgDlgType::mtError);
            ASSERT_FALSE(volume.empty());
            if (!c.sizeLimit) {
                EXPECT_EQ(form->LastError(),
                          platform::EInOutError(platform::ioDiskFull, volume).Describe());
            }
            if (!ahead) {
                firstMessage = form->LastError();
                firstVolume = volume;
                EXPECT_NE(firstMessage.find(volume), std::string::npos) << firstMessage;
            } else {
                // The same text, but for the private folder's random name.
                std::string expected = firstMessage;
                expected.replace(expected.find(firstVolume), firstVolume.size(), volume);
                EXPECT_EQ(form->LastError(), expected);
            }
            EXPECT_TRUE(Entries(dir / "tmp").empty());
            EXPECT_FALSE(ui.busy);
        }
    }
}

TEST_F(StubRun, RestoreStoppingEarlyEndsTheCopyBeforeTheCopyGoes) {
    // A damaged block a quarter into the archive: the restore stops there
    // while the copy, held a few steps behind it, is still running. The copy
    // is ended and waited for, and only then the volume is deleted.
    auto files = ManyFiles();
    TWriterOptions stored;
    stored.BlockSize = 4096;
    const testing::TBuiltSfx good = BuildSfx(dir.path(), settings, files, stored);
    std::vector<std::uint8_t> archive = good.Archive;
    const std::size_t flipAt = archive.size() / 4;
    archive[flipAt] ^= 0x5A;
    testing::WriteHostFile(dir / "arc/TELBX.001", archive);
    const std::string damaged = dir / "damaged.exe";
    testing::WriteHostFile(damaged, std::vector<std::uint8_t>(good.StubSize, 'M'));
    {
        platform::TByteFile out(platform::DrivePath(damaged));
        out.ResetReadWrite();
        out.Seek(out.Size());
        platform::TByteFile in(platform::DrivePath(dir / "arc/TELBX.001"));
        in.Reset();
        WriteSfxTrailer(out, good.StubSize, settings, in);
        out.Close();
    }
    sfx.File = platform::DrivePath(damaged);
    auto form = Form();
    form->CopyAhead = true;
    form->CopyStep = StubReadSize / 4;
    // The first step that begins two blocks behind the damage waits until
    // the run has left the restore; every step begins and ends while the
    // volume is still there.
    const std::int64_t holdFrom = static_cast<std::int64_t>(flipAt) + 2 * 4200;
    CopyGate gate;
    std::mutex mutex;
    std::int64_t copied = 0;
    int stepsWithoutVolume = 0;
    form->CopyRange = [&](platform::THandleFile& from, platform::TByteFile& to,
                          std::int64_t count) {
        bool hold = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            hold = !gate.Held() && copied >= holdFrom;
        }
        if (hold) gate.Hold();
        const bool before = platform::FileExists(to.Name());
        const std::int64_t got = platform::CopyFileRange(from, to, count);
        std::lock_guard<std::mutex> lock(mutex);
        if (!before || !platform::FileExists(to.Name())) ++stepsWithoutVolume;
        copied += got;
        return got;
    };
    form->OnChanged.Add([&](platform::TControl* sender) {
        if (sender == form->StatusBar && form->StatusBar->SimpleText() == "Delete temporary data")
            gate.Open();
    });
    form->Button1->Click();

    EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::RestoreFailed);
    EXPECT_EQ(form->LastRestoreResult(), rrCheckMismatch);
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{TForm1::RestoreFailureText(rrCheckMismatch)});
    EXPECT_TRUE(gate.Held());
    EXPECT_TRUE(gate.Released());
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(stepsWithoutVolume, 0);
    EXPECT_TRUE(Entries(dir / "tmp").empty());
}

TEST_F(StubRun, FilesThatCannotBeWrittenAreListedAndCleanedUp) {
    // The target directory's place is taken by a file: no restored file can
    // be created. Each is skipped, the window lists them, and the
    // temporary copy is gone.
    settings.OrgLocations = false;
    settings.DifferentLocation = dir / "blocked";
    testing::WriteHostFile(dir / "blocked", "a file");
    Build();
    auto form = Form();
    form->Button1->Click();
    EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::Done);
    ASSERT_EQ(ui.Messages().size(), 2u);
    EXPECT_EQ(ui.Messages()[0].rfind("2 file(s) could not be written and were skipped:\n"
                                     "C:\\DATA\\A.TXT: ",
                                     0),
              0u)
        << ui.Messages()[0];
    EXPECT_NE(ui.Messages()[0].find("blocked is a file, not a folder"), std::string::npos)
        << ui.Messages()[0];
    EXPECT_EQ(ui.Messages()[1], Done);
    EXPECT_EQ(testing::ReadHostFile(dir / "blocked"), testing::Bytes("a file"));
    EXPECT_TRUE(Entries(dir / "tmp").empty());
    EXPECT_FALSE(ui.busy);
}

TEST_F(StubRun, MissingTemporaryDirectoryIsAnError) {
    Build();
    tmpValue = platform::DrivePath(dir / "no-such-dir");
    auto form = Form();
    form->Button1->Click();
    EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::Failed);
    EXPECT_EQ(ui.Messages(),
              std::vector<std::string>{platform::IoErrorMessage(platform::ioPathNotFound) + ": " +
                                       tmpValue + "\\ (no private folder could be created in " +
                                       (dir / "no-such-dir") + "/" +
                                       "; set TMP to a folder you may write in)"});
    EXPECT_EQ(form->StatusBar->SimpleText(), "Step 1 : Prepare extraction");
}

TEST_F(StubRun, StartDuringARunIsIgnored) {
    Build();
    auto form = Form();
    int nested = 0;
    form->OnChanged.Add([&](platform::TControl* sender) {
        if (sender == form->ProgressPercent && nested == 0) {
            ++nested;
            form->Button1->Click(); // the user presses Start again
        }
    });
    form->Button1->Click();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::Done);
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{Done});
}

TEST(TForm1Progress, ShowsPercentAndRemainingTime) {
    RecordingUi ui;
    TForm1 form(&ui);
    struct Case {
        std::uint16_t percent;
        double seconds;
        std::string shown;
    };
    const Case cases[] = {
        {37, 3723, "1:02:03"}, {5, 307, "0:05:07"}, {99, 25 * 3600 + 1, "1:00:01"}};
    for (const Case& c : cases) {
        form.Telbrix->Percent = c.percent;
        form.Telbrix->RemainingTime = c.seconds / 86400.0;
        ui.calls.clear();
        form.Telbrix->OnPercent(form.Telbrix);
        EXPECT_EQ(form.ProgressPercent->Position(), c.percent);
        EXPECT_EQ(form.RemainingTime->Caption(), c.shown);
        EXPECT_EQ(ui.Count("ProcessMessages"), 1u);
    }
}

} // namespace
} // namespace telbrix
