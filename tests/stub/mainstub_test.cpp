// The extractor window driven by the scripted front end: examination of the
// own file, destination change, the restore from the own file where the
// archive lies, restore settings and result handling.
#include "common/le.h"
#include "drawn_window.h"
#include "faulty_files.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "recording_ui.h"
#include "stub/mainstub.h"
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

using platform::TModalResult;
using platform::TMsgDlgType;
using telbrix::testing::RecordingUi;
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

    // A form on sfx, examined.
    std::unique_ptr<TForm1> Form() {
        auto form = std::make_unique<TForm1>(&ui);
        form->OwnFileName = sfx.File;
        ShowAndExamine(*form, ui);
        return form;
    }

    TempDir dir;
    testing::ScopedEnv drives{"TELBRIX_DRIVES", "C=" + dir.path() + "/c"};
    // The temporary folder, which no run uses: it stays empty.
    testing::ScopedEnv tmp{"TMP", dir / "tmp"};
    TSfxSettings settings;
    TBuiltSfx sfx;
    RecordingUi ui;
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
    // Nothing is prepared: the restore reads the archive in the own file.
    EXPECT_EQ(statuses, (std::vector<std::string>{"Step 1 : Prepare extraction",
                                                  "Step 2 : Restoring files", ""}));
    // The bar shows the restore's progress.
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.back(), 100);
    EXPECT_EQ(form->StatusBar->SimpleText(), "");
    EXPECT_EQ(form->Telbrix->EmbeddedArchive, nullptr); // not kept beyond the run
    EXPECT_TRUE(Entries(dir / "tmp").empty());
    EXPECT_FALSE(ui.busy);

    // A second run starts again from the first archive byte, the bar from
    // nothing (and, asked nothing, keeps the files that are there now).
    positions.clear();
    form->Button1->Click();
    EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::Done);
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.front(), 0);
}

// A stub with the headers of a Windows executable (PE32+) as far as the
// trailer reader looks at them, and the same file signed: zero bytes up to
// an 8-byte boundary, then a certificate table that the headers name.
std::vector<std::uint8_t> PeStub() {
    std::vector<std::uint8_t> stub(2000, 0);
    stub[0] = 'M';
    stub[1] = 'Z';
    WriteLE32(stub.data() + 0x3C, 0x80);
    std::copy_n("PE\0\0", 4, stub.begin() + 0x80);
    WriteLE16(stub.data() + 0x80 + 4 + 16, 240);  // optional header size
    WriteLE16(stub.data() + 0x80 + 24, 0x20B);    // PE32+
    WriteLE32(stub.data() + 0x80 + 24 + 108, 16); // data directories
    return stub;
}

void Sign(std::vector<std::uint8_t>& file) {
    file.resize((file.size() + 7) / 8 * 8, 0);
    const auto certificate = testing::RandomBytes(1200, 31);
    const std::size_t directory = 0x80 + 24 + 112 + 4 * 8;
    WriteLE32(file.data() + directory, static_cast<std::uint32_t>(file.size()));
    WriteLE32(file.data() + directory + 4, static_cast<std::uint32_t>(certificate.size()));
    file.insert(file.end(), certificate.begin(), certificate.end());
}

TEST_F(StubRun, RestoresFromTheOwnFileWhereTheArchiveLies) {
    // The archive is read in place, through the window's handle, exactly
    // from the first archive byte to the last: the offset word and a
    // certificate table behind it are never taken for records. The own file
    // stays as it was and the temporary folder is not touched.
    const std::vector<testing::TStoredFile> files = {
        {"C:\\DATA\\T.TXT", testing::Bytes(std::string(30000, 't') + "end")},
        {"C:\\DATA\\BIN\\R.BIN", testing::RandomBytes(70000, 41)},
        {"C:\\DATA\\EMPTY.TXT", {}},
    };
    TWriterOptions compressed;
    compressed.Compress = true;
    TWriterOptions encrypted;
    encrypted.Key = "in-place-key";
    struct Case {
        const char* name;
        TWriterOptions options;
        bool signedFile;
    };
    const Case cases[] = {{"stored", {}, false},
                          {"compressed", compressed, false},
                          {"encrypted", encrypted, false},
                          {"signed after generation", compressed, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "c");
        fs::create_directories(dir / "c");
        sfx = BuildSfx(dir.path(), settings, files, c.options);
        if (c.signedFile) {
            std::vector<std::uint8_t> file = PeStub();
            const auto built = testing::ReadHostFile(sfx.HostFile);
            file.insert(file.end(), built.begin() + sfx.StubSize, built.end());
            WriteLE32(file.data() + file.size() - 4, static_cast<std::uint32_t>(PeStub().size()));
            Sign(file);
            testing::WriteHostFile(sfx.HostFile, file);
        }
        const auto before = testing::ReadHostFile(sfx.HostFile);
        ui = RecordingUi{};
        auto form = Form();
        ASSERT_EQ(form->Examination(), TForm1::TExamination::Ready);
        EXPECT_EQ(form->Trailer().ArchiveSize, static_cast<std::int64_t>(sfx.Archive.size()));
        if (!c.options.Key.empty()) {
            form->Telbrix->Encryption = true;
            form->Telbrix->EncryptionKey = c.options.Key;
        }
        form->Button1->Click();
        EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::Done) << form->LastError();
        EXPECT_EQ(ui.Messages(), std::vector<std::string>{Done});
        for (const auto& file : files) {
            std::string path = file.StoredPath.substr(3);
            std::replace(path.begin(), path.end(), '\\', '/');
            EXPECT_EQ(testing::ReadHostFile(dir / ("c/" + path)), file.Data) << file.StoredPath;
        }
        EXPECT_EQ(testing::ReadHostFile(sfx.HostFile), before);
        EXPECT_TRUE(Entries(dir / "tmp").empty());
    }
}

TEST_F(StubRun, ATargetThatIsTheOwnFileIsSkipped) {
    // A stored path that names the self-extractor itself: writing it would
    // destroy the archive while it is read. It is skipped and named, the
    // other files are restored.
    sfx = BuildSfx(dir / "c", settings,
                   {{"C:\\setup.exe", testing::Bytes("not a program")},
                    {"C:\\DATA\\A.TXT", testing::Bytes("alpha")}});
    const auto before = testing::ReadHostFile(sfx.HostFile);
    auto form = Form();
    std::vector<std::string> skipped;
    form->Telbrix->OnOwnVolume = [&](platform::TComponent*, const std::string& stored) {
        skipped.push_back(stored);
    };
    ui.messageAnswers.push_back(TModalResult::mrAll);
    form->Button1->Click();
    EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::Done) << form->LastError();
    EXPECT_EQ(skipped, std::vector<std::string>{"C:\\setup.exe"});
    EXPECT_EQ(testing::ReadHostFile(sfx.HostFile), before);
    EXPECT_EQ(testing::ReadHostFile(dir / "c/DATA/A.TXT"), testing::Bytes("alpha"));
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
        testing::WriteHostFile(dir / "stub.exe", std::vector<std::uint8_t>(sfx.StubSize, 'M'));
        platform::TByteFile out(platform::DrivePath(damaged));
        out.Rewrite();
        platform::TByteFile stub(platform::DrivePath(dir / "stub.exe"));
        stub.Reset();
        TSfxContent content;
        content.Stub = &stub;
        content.StubSize = sfx.StubSize;
        content.Settings = settings;
        content.Volumes = {{platform::DrivePath(dir / "arc/TELBX.001"),
                            static_cast<std::int64_t>(archive.size())}};
        WriteSelfExtractor(out, content);
        out.Close();

        fs::remove_all(dir / "c");
        fs::create_directories(dir / "c");
        ui = RecordingUi{};
        TForm1 form(&ui);
        form.OwnFileName = platform::DrivePath(damaged);
        ShowAndExamine(form, ui);
        form.Button1->Click();
        EXPECT_EQ(form.LastRun(), TForm1::TRunOutcome::RestoreFailed);
        EXPECT_EQ(form.LastRestoreResult(), c.result);
        EXPECT_EQ(ui.Messages(), std::vector<std::string>{TForm1::RestoreFailureText(c.result)});
        EXPECT_TRUE(Entries(dir / "tmp").empty());
    }
}

TEST_F(StubRun, FileErrorsInTheMiddleOfARunAreToldAndLeaveNoHalfFile) {
    // The archive is read where it lies, by positional reads of the own
    // file: one in the middle of B.BIN fails. Or the disk fills while B.BIN
    // is written.
    sfx = BuildSfx(dir.path(), settings,
                   {{"C:\\DATA\\A.TXT", testing::Bytes("alpha")},
                    {"C:\\DATA\\SUB\\B.BIN", testing::RandomBytes(600000, 5)}});
    struct Case {
        const char* name;
        bool readFails;
        const char* named; // the file the message names
    };
    const Case cases[] = {{"read of the own file", true, "setup.exe"},
                          {"full disk", false, "C:\\DATA\\SUB\\B.BIN"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "c");
        fs::create_directories(dir / "c");
        ui = RecordingUi{};
        auto form = Form();
        testing::TFaultyFiles faults;
        if (c.readFails)
            faults.FailRead(2, platform::ioAccessDenied);
        else
            faults.FailWrite(2, platform::ioDiskFull, "B.BIN");
        form->Button1->Click();
        EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::Failed);
        EXPECT_NE(form->LastError().find(c.named), std::string::npos) << form->LastError();
        ASSERT_EQ(ui.Messages().size(), 1u);
        EXPECT_EQ(ui.Messages()[0], form->LastError());
        // Of B.BIN there is no half file, under no name (A.TXT is there
        // where the failure came after it).
        for (const auto& entry : fs::recursive_directory_iterator(dir / "c")) {
            if (entry.is_regular_file()) {
                EXPECT_EQ(entry.path().filename(), "A.TXT");
            }
        }
        EXPECT_TRUE(Entries(dir / "tmp").empty());
        EXPECT_FALSE(ui.busy);
    }
}

TEST_F(StubRun, FilesThatCannotBeWrittenAreListedAndCleanedUp) {
    // The target directory's place is taken by a file: no restored file can
    // be created. Each is skipped, the window lists them, and nothing is
    // left in the temporary folder.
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
    ui.calls.clear();
    form->Button1->Click();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(form->LastRun(), TForm1::TRunOutcome::Done);
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{Done});
    EXPECT_EQ(ui.Count("BusyCursor"), 2u); // on and off, once
    EXPECT_FALSE(ui.busy);

    // Start works again after the run (asking about the files now there).
    ui.calls.clear();
    form->Button1->Click();
    ASSERT_FALSE(ui.Messages().empty());
    EXPECT_EQ(ui.Messages().back(), Done);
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
