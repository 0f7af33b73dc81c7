#include "generator/mainfo1.h"

#include "common/helpers.h"
#include "common/percent.h"
#include "platform/errors.h"
#include "platform/exec_bits.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "restore/archive_format.h"
#include "restore/volume_set.h"
#include "sfx/sfx.h"
#include "telbrix/version.h"

#include <exception>
#include <memory>

namespace telbrix {

using namespace platform;

namespace {

// A self-extractor keeps all sizes and offsets in 32 bits (signed for the
// stub's payload size), so it must stay below 2 GiB.
constexpr std::int64_t MaxSfxSize = std::int64_t{1} << 31;

const char* const RunFailedText =
    "During generation a file or i/o error occurred. Process terminated";

// Sets the cursor to busy and back to normal however the scope is left.
class BusyCursor {
  public:
    explicit BusyCursor(UiServices& ui) : ui_(ui) { ui_.SetBusyCursor(true); }
    ~BusyCursor() { ui_.SetBusyCursor(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

  private:
    UiServices& ui_;
};

// A byte that a terminal may take for the start of a control sequence: the
// C0 controls, DEL, and the C1 controls Windows-1252 leaves without a
// character.
bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 ||
           c == 0x9D;
}

bool HasControlCharacters(const std::string& text, bool lineBreaks) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lineBreaks && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (IsControl(static_cast<unsigned char>(text[i]))) return true;
    }
    return false;
}

bool IsBlank(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

// The new self-extractor beside the output: created exclusively under a
// name nobody can foresee, removed unless Commit put it in the output's place
// (also when a signal ends the program).
class TNewOutput {
  public:
    explicit TNewOutput(const std::string& outputName) : outputName_(outputName) {
        // What Rewrite refused stays refused: a directory or a read-only file
        // in the output's place.
        const std::int32_t attr = FileGetAttr(outputName);
        if (attr >= 0 && (attr & (faDirectory | faReadOnly)) != 0)
            throw EInOutError(ioAccessDenied, outputName);
        Randomize();
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int attempt = 0;; ++attempt) {
            std::string suffix = "-";
            for (int i = 0; i < 6; ++i)
                suffix += alphabet[Random(sizeof alphabet - 1)];
            name_ = outputName + suffix + ".new";
            file_.Assign(name_);
            removeOnSignal_ = std::make_unique<TRemoveOnInterrupt>(name_, std::string());
            try {
                file_.Rewrite(CreateMode::Exclusive);
                return;
            } catch (const EInOutError& error) {
                removeOnSignal_.reset();
                // A name that is taken: another one; anything else is the
                // output's own failure.
                // The user named the output, not the file beside it.
                if (attempt == 15 || !PathEntryExists(name_))
                    throw EInOutError(error.ErrorCode(), outputName, error.Cause());
            }
        }
    }
    ~TNewOutput() {
        if (committed_) return;
        try {
            if (file_.IsOpen()) file_.Close();
        } catch (...) {
            // The file goes anyway.
        }
        DeleteFile(name_);
    }
    TNewOutput(const TNewOutput&) = delete;
    TNewOutput& operator=(const TNewOutput&) = delete;

    TByteFile& File() { return file_; }

    // Closes the new file and puts it in the output's place in one step.
    void Commit() {
        file_.Close();
        // The output runs as a program on hosts with executable bits; where
        // they cannot be set it is still a valid self-extractor.
        MakeExecutable(name_);
        if (!ReplaceFile(name_, outputName_)) throw EInOutError(ioAccessDenied, outputName_);
        committed_ = true;
        removeOnSignal_.reset();
    }

  private:
    std::string outputName_;
    std::string name_;
    TByteFile file_;
    std::unique_ptr<TRemoveOnInterrupt> removeOnSignal_;
    bool committed_ = false;
};

} // namespace

std::string SettingsProblem(const TSfxSettings& settings) {
    if (!settings.OrgLocations && IsBlank(settings.DifferentLocation))
        return "Restoring to a different location needs a directory";
    const struct {
        const char* name;
        const std::string& text;
        bool lineBreaks;
    } texts[] = {
        {"title", settings.SFXTitle, false},
        {"comment", settings.UserComment, true},
        {"different location", settings.DifferentLocation, false},
        {"command line", settings.CommandLineToRun, false},
    };
    for (const auto& text : texts)
        if (HasControlCharacters(text.text, text.lineBreaks))
            return std::string("The ") + text.name + " holds control characters" +
                   (text.lineBreaks ? " other than line breaks" : "");
    return "";
}

TmainForm::TmainForm(UiServices* ui) : TForm(ui) {
    TargetSystem = ProgramSystemOf(ModuleFileName());
    SetCaption("Generate selfextracting archive from backup file");

    Panel1 = new TPanel(*this, "Panel1", nullptr);
    Label1 = new TLabel(*this, "Label1", Panel1);
    Label1->SetCaption(
        "This program generates a self extracting archive from any backup file made with "
        "TELBRIX. The backup archive will be compiled to a windows 32bit executable which can "
        "be run under Windows 95 (R) and Windows-NT. No other file is needed to extract the "
        "backup.");

    GroupBox1 = new TGroupBox(*this, "GroupBox1", nullptr);
    GroupBox1->SetCaption("Step &1 : Locate the backup archive to convert");
    LocateArchiveFile = new TEdit(*this, "LocateArchiveFile", GroupBox1);
    LocateArchiveFile->SetHint(
        "Enter the path and filename of the backup archive you want to be converted to self "
        "extracting file or pick one using the Search button");
    SearchButton = new TButton(*this, "SearchButton", GroupBox1);
    SearchButton->SetCaption("&Search...");
    SearchButton->SetHint("Picks one file to convert to self extractor and enters location and "
                          "filename into editbox to the left");

    GroupBox2 = new TGroupBox(*this, "GroupBox2", nullptr);
    GroupBox2->SetCaption("Step &2: What should the executable archive be called ?");
    SaveExeTo = new TEdit(*this, "SaveExeTo", GroupBox2);
    SaveExeTo->SetHint("Enter path and filename of the selfextractor you want to generate. Note: "
                       "Any extension other then .EXE will be ignored.");
    BitBtn1 = new TButton(*this, "BitBtn1", GroupBox2);
    BitBtn1->SetCaption("S&earch...");
    BitBtn1->SetHint("Pick a directory and filename to save to the selfextractor");

    GroupBox4 = new TGroupBox(*this, "GroupBox4", nullptr);
    GroupBox4->SetCaption("Step &3: Specify options for extraction");
    Label2 = new TLabel(*this, "Label2", GroupBox4);
    Label2->SetCaption("&Title of selfextractor");
    SFXTitle = new TEdit(*this, "SFXTitle", GroupBox4);
    SFXTitle->SetHint("You can specify a titel presented to the user when starting to extract");
    Label2->FocusControl = SFXTitle;
    Label3 = new TLabel(*this, "Label3", GroupBox4);
    Label3->SetCaption("&Comment to user");
    UserComment = new TMemo(*this, "UserComment", GroupBox4);
    UserComment->MaxLength = 255;
    UserComment->SetHint("This text will be presented to the user before extraction. Use it for "
                         "copyright information or a small readme");
    Label3->FocusControl = UserComment;
    OrgLocations = new TCheckBox(*this, "OrgLocations", GroupBox4);
    OrgLocations->SetCaption("Restore to &original locations");
    OrgLocations->SetChecked(true);
    OrgLocations->SetHint(
        "When checked, extraction will go to the same drive/directory when archived.");
    DiffLocations = new TCheckBox(*this, "DiffLocations", GroupBox4);
    DiffLocations->SetCaption("&Restore to different location");
    DiffLocations->SetHint(
        "When checked, a different base location for extraction can be provided");
    DifferentLocation = new TEdit(*this, "DifferentLocation", GroupBox4);
    DifferentLocation->MaxLength = 128;
    DifferentLocation->SetEnabled(false);
    DifferentLocation->SetHint("Base location for extraction of files");
    PromptUser = new TCheckBox(*this, "PromptUser", GroupBox4);
    PromptUser->SetCaption("&Prompt user to confirm / change location before extraction");
    PromptUser->SetEnabled(false);
    PromptUser->SetHint("When checked, the user will given opportunity to confirm and/or change "
                        "the location where extracted files will be put to");
    RunPrgAfter = new TCheckBox(*this, "RunPrgAfter", GroupBox4);
    RunPrgAfter->SetCaption("R&un program after extraction");
    RunPrgAfter->SetHint("When checked, a program with given command line will be started after "
                         "extraction of all files");
    CommandLineToRun = new TEdit(*this, "CommandLineToRun", GroupBox4);
    CommandLineToRun->MaxLength = 255;
    CommandLineToRun->SetEnabled(false);
    CommandLineToRun->SetHint("Commandline to run after extraction of all files");

    GroupBox3 = new TGroupBox(*this, "GroupBox3", nullptr);
    GroupBox3->SetCaption("Step &4: Start generation");
    NameProgress = new TLabel(*this, "NameProgress", GroupBox3);
    ProgressBar = new TProgressBar(*this, "ProgressBar", GroupBox3);
    StartButton = new TButton(*this, "StartButton", GroupBox3);
    StartButton->SetCaption("St&art !");
    StartButton->SetEnabled(false);
    StartButton->SetHint("Press to start generation of the specified self extractor. Progress of "
                         "work will be displayed during processing takes place");

    OpenDialog1.Title = "Pick a backup archive to convert";
    OpenDialog1.Filter = "Telbrix Archives|*.001";
    OpenDialog1.DefaultExt = "001";
    OpenDialog1.FileName = "telbx.001";
    OpenDialog1.Options = ofPathMustExist | ofFileMustExist | ofShareAware;

    SaveDialog1.Title = "Pick location and filename for selfextractor";
    SaveDialog1.Filter = "Executable Archive|*.exe";
    SaveDialog1.DefaultExt = "EXE";
    SaveDialog1.FileName = "test.exe";
    SaveDialog1.Options = ofOverwritePrompt | ofHideReadOnly | ofPathMustExist;

    // The events are connected once the design state stands, so that it
    // does not run the handlers.
    LocateArchiveFile->OnChange = [this](TComponent* s) { LocateArchiveFileChange(s); };
    SaveExeTo->OnChange = [this](TComponent* s) { SaveExeToChange(s); };
    SearchButton->OnClick = [this](TComponent* s) { SearchButtonClick(s); };
    BitBtn1->OnClick = [this](TComponent* s) { BitBtn1Click(s); };
    OrgLocations->OnClick = [this](TComponent* s) { OrgLocationsClick(s); };
    DiffLocations->OnClick = [this](TComponent* s) { DiffLocationsClick(s); };
    RunPrgAfter->OnClick = [this](TComponent* s) { RunPrgAfterClick(s); };
    StartButton->OnClick = [this](TComponent* s) { StartButtonClick(s); };
}

// --- The first two steps: the names ------------------------------------------

void TmainForm::UpdateStartButton() {
    StartButton->SetEnabled(!LocateArchiveFile->Text().empty() && !SaveExeTo->Text().empty() &&
                            FileExists(LocateArchiveFile->Text()));
}

void TmainForm::LocateArchiveFileChange(TComponent*) {
    UpdateStartButton();
}

void TmainForm::SaveExeToChange(TComponent*) {
    UpdateStartButton();
}

void TmainForm::SearchButtonClick(TComponent*) {
    OpenDialog1.InitialDir = ExeDir();
    const std::string current = LocateArchiveFile->Text();
    if (FileExists(current)) {
        OpenDialog1.FileName = current;
        OpenDialog1.InitialDir = ExtractFilePath(current);
    }
    if (Ui().ExecuteOpenDialog(OpenDialog1)) {
        LocateArchiveFile->SetText(OpenDialog1.FileName);
        UpdateStartButton();
    }
}

void TmainForm::BitBtn1Click(TComponent*) {
    SaveDialog1.InitialDir = ExeDir();
    const std::string current = SaveExeTo->Text();
    if (!current.empty()) {
        SaveDialog1.FileName = current;
        SaveDialog1.InitialDir = ExtractFilePath(current);
    }
    if (Ui().ExecuteSaveDialog(SaveDialog1)) {
        SaveExeTo->SetText(SaveDialog1.FileName);
        UpdateStartButton();
    }
}

// --- The third step: the options --------------------------------------------

// Setting a check box from code runs its handler, so each handler also runs
// the other's; together they keep exactly one of the two boxes checked.
void TmainForm::OrgLocationsClick(TComponent*) {
    DiffLocations->SetChecked(!OrgLocations->Checked());
    DifferentLocation->SetEnabled(!OrgLocations->Checked());
    if (OrgLocations->Checked()) {
        PromptUser->SetChecked(false);
        PromptUser->SetEnabled(false);
    }
}

void TmainForm::DiffLocationsClick(TComponent*) {
    OrgLocations->SetChecked(!DiffLocations->Checked());
    DifferentLocation->SetEnabled(DiffLocations->Checked());
    PromptUser->SetEnabled(DiffLocations->Checked());
}

void TmainForm::RunPrgAfterClick(TComponent*) {
    CommandLineToRun->SetEnabled(RunPrgAfter->Checked());
    if (!RunPrgAfter->Checked()) CommandLineToRun->SetText("");
}

TSfxSettings TmainForm::Settings() const {
    TSfxSettings settings;
    settings.SFXTitle = SFXTitle->Text();
    settings.UserComment = UserComment->Text();
    settings.OrgLocations = OrgLocations->Checked();
    settings.DifferentLocation = DifferentLocation->Text();
    settings.PromptUser = PromptUser->Checked();
    settings.RunPrgAfter = RunPrgAfter->Checked();
    settings.CommandLineToRun = CommandLineToRun->Text();
    return settings; // EncodeSfxRecord cuts each text to 255 characters
}

// --- The fourth step: the generation run ------------------------------------

TProgramSystem StubPlatformSystem(const std::string& platform) {
    using TFormat = TProgramSystem::TFormat;
    if (platform == "linux") return {TFormat::Elf, 62};
    if (platform == "windows") return {TFormat::Pe, 0x14C};
    if (platform == "windows-x64") return {TFormat::Pe, 0x8664};
    return {};
}

bool TmainForm::FitsAsStub(const std::string& path, bool searched) {
    std::string why;
    const TProgramSystem system = ProgramSystemOf(path);
    if (TargetSystem.Format != TProgramSystem::TFormat::Unknown && system != TargetSystem) {
        why = "a program for " + SystemName(system) + ", not for " + SystemName(TargetSystem);
    } else if (searched && !OnlyOwnerMayChange(path)) {
        // Anyone who may write there could have put any program there.
        why = "it lies in a folder that others may write to, or belongs to another user";
    } else {
        try {
            TByteFile file(path);
            file.Reset(OpenKind::RegularFile);
            if (!IsStubImage(file)) why = "no TELBRIX self-extractor stub";
        } catch (const EInOutError& error) {
            why = error.Describe();
        }
    }
    if (why.empty()) return true;
    stubsPassedOver_.push_back(MessagePath(path) + ": " + why);
    return false;
}

std::string TmainForm::LocateStub() {
    stubsPassedOver_.clear();
    if (!StubFile.empty()) return StubFile;
    const std::string ownDir = ExeDir(); // ends in a backslash
    const std::string parent =
        ownDir.size() > 1 ? ExtractFilePath(ownDir.substr(0, ownDir.size() - 1)) : std::string();
    if (!StubPlatform.empty() && StubPlatform != TelbrixStubPlatform) {
        // Another system's stub: in its folder beside the generator (the
        // Windows zip), or below the installed stub (the Linux package).
        const std::string folder = StubPlatform + "\\";
        const std::string beside = ownDir + folder + StubFileName;
        if (FileExists(beside) && FitsAsStub(beside, false)) return beside;
        const std::string installed = parent + "lib\\telbrix\\" + folder + StubFileName;
        if (!parent.empty() && FileExists(installed) && FitsAsStub(installed, false))
            return installed;
        return "";
    }
    const std::string besideUs = ExeDir() + StubFileName;
    if (FileExists(besideUs) && FitsAsStub(besideUs, false)) return besideUs;
    // Where the package installs it: lib/telbrix/ beside the directory of
    // the generator (/usr/bin/pakmak32 -> /usr/lib/telbrix/pakrun32.exe).
    if (ownDir.size() > 1) {
        const std::string installed = parent + "lib\\telbrix\\" + StubFileName;
        if (!parent.empty() && FileExists(installed) && FitsAsStub(installed, false))
            return installed;
    }
    // The drives, as a last resort: only a stub for the self-extractor's
    // system, in a place no other user can change.
    return FindFileOnDrives(StubFileName, false, true, false,
                            [this](const std::string& path) { return FitsAsStub(path, true); });
}

void TmainForm::ShowStep(int position, const std::string& text) {
    if (position >= 0) ProgressBar->SetPosition(position);
    NameProgress->SetCaption(text);
    Ui().ProcessMessages();
}

void TmainForm::ShowProgress(std::int64_t copied, std::int64_t total) {
    // Whole percent, an exact half to the even neighbour.
    const double value = static_cast<double>(copied) * 70.0 / static_cast<double>(total) + 25.0;
    ProgressBar->SetPosition(RoundHalfEven(value));
    Ui().ProcessMessages();
}

void TmainForm::Fail(const std::string& message, const std::string& detail) {
    lastRun_ = TRunResult::Failed;
    lastErrorDetail_ = detail;
    Ui().MessageBox(TMsgDlgType::mtError, message, TMsgDlgButtons::OK);
}

void TmainForm::StartButtonClick(TComponent*) {
    // Messages are processed during the run, so the button can be pressed
    // again meanwhile; one run at a time.
    if (running_) return;
    running_ = true;
    struct RunningFlag {
        bool& flag;
        ~RunningFlag() { flag = false; }
    } runningFlag{running_};
    lastRun_ = TRunResult::None;
    lastErrorDetail_.clear();

    ShowStep(0, "Locate 32bit generator...");
    BusyCursor busy(Ui());

    usedStub_.clear();
    const std::string stubName = LocateStub();
    if (stubName.empty() || !FileExists(stubName)) {
        std::string passedOver;
        for (const std::string& note : stubsPassedOver_)
            passedOver += (passedOver.empty() ? "passed over " : "; passed over ") + note;
        Fail("The file pakrun32.exe is needed for generation of self extractor. It cannot be found",
             passedOver.empty() && !StubPlatform.empty() && StubPlatform != TelbrixStubPlatform
                 ? "no stub for " + StubPlatform + " in the folder " + StubPlatform +
                       " beside pakmak32 or in lib\\telbrix\\" + StubPlatform + " beside its folder"
                 : passedOver);
        return;
    }
    const TSfxSettings settings = Settings();
    if (const std::string problem = SettingsProblem(settings); !problem.empty()) {
        Fail(problem + ". Process terminated", problem);
        return;
    }
    ShowStep(15, "Open files needed");

    const std::string archiveName = LocateArchiveFile->Text();
    const std::string outputName = SaveExeTo->Text();
    std::size_t generatedVolumes = 0;
    try {
        // The inputs are opened (read-only) before the output is created, so
        // that an output naming one of them, or one too large, is refused
        // before anything is written.
        TByteFile stub(stubName);
        stub.Reset(OpenKind::RegularFile);
        // Any other program (or a text) would give a "self-extractor" that
        // extracts nothing.
        if (!IsStubImage(stub)) {
            Fail("The file " + stubName +
                     " is no TELBRIX self-extractor stub (pakrun32.exe). Process terminated",
                 "");
            return;
        }
        stub.Seek(0);
        const std::int64_t stubSize = stub.Size();
        const TProgramSystem stubSystem = ProgramSystemOf(stub);
        stub.Seek(0);
        // The archive's volumes, up to the one that ends the set, are read
        // for their record framing before anything is written: a set that
        // could not be restored from the self-extractor is refused here.
        TVolumeSet set;
        try {
            set = CollectVolumeSet(archiveName, MaxSfxSize - stubSize - std::int64_t{SfxOverhead});
        } catch (const TVolumeSetError& error) {
            if (error.TooLarge() >= 0) {
                // Counted up to the volume that reaches the bound.
                Fail("The self extractor would be at least " +
                         IntToStr(stubSize + error.TooLarge() + std::int64_t{SfxOverhead}) +
                         " bytes long (" + error.Message() +
                         "); it must stay below 2 GiB (2147483648 bytes). Process terminated",
                     "");
            } else {
                Fail(error.Message() + ". Process terminated", "");
            }
            return;
        }
        const std::size_t volumes = set.Volumes.size();
        generatedVolumes = volumes;
        if (volumes > 1) {
            ShowStep(-1, "Open files needed: " + IntToStr(static_cast<std::int64_t>(volumes)) +
                             " volumes");
        }
        const std::int64_t archiveSize = set.JoinedSize();

        for (const std::string& volume : set.Volumes) {
            if (SameFile(outputName, volume)) {
                Fail("The self extractor " + outputName +
                         " would replace the backup archive it is made from. Process terminated",
                     "");
                return;
            }
        }
        if (SameFile(outputName, stubName)) {
            Fail("The self extractor " + outputName + " would replace the stub program " +
                     stubName + ". Process terminated",
                 "");
            return;
        }

        // The self-extractor is written beside the output under a name of
        // its own and takes the output's place only when complete: a failed
        // generation (a full disk, a file-size limit, a signal) leaves an
        // existing self-extractor as it was.
        TNewOutput fresh(outputName);
        TByteFile& output = fresh.File();

        ShowStep(25, "Generate extraction program");
        const std::int64_t total = stubSize + archiveSize;
        std::int64_t copied = 0;
        // Exactly the sizes measured above: the offset word and the set's
        // framing were worked out from them.
        CopyExactly(output, stub, stubSize,
                    [&](std::int64_t n) { ShowProgress(copied + n, total); });
        copied += stubSize;

        ShowStep(-1, "Adding magic number");
        WriteSfxHeader(output, settings);

        // The volumes joined read as one volume: a volume holds whole
        // records, and the reader goes on across the boundaries. A filler
        // record between two volumes lets the self-extractor count them.
        for (std::size_t i = 0; i < volumes; ++i) {
            ShowStep(-1, volumes == 1 ? std::string("Append backup data")
                                      : "Append backup data: volume " +
                                            IntToStr(static_cast<std::int64_t>(i + 1)) + " of " +
                                            IntToStr(static_cast<std::int64_t>(volumes)));
            if (i > 0) {
                std::uint8_t tag[2] = {archive::TagFiller, 0};
                output.BlockWrite(tag, sizeof tag);
                output.BlockWrite(VolumeMarkFiller(), archive::FillerSize);
                copied += sizeof tag + archive::FillerSize;
            }
            TByteFile volume(set.Volumes[i]);
            volume.Reset(OpenKind::RegularFile);
            if (volume.Size() != set.Sizes[i]) {
                throw Exception("the volume " + set.Volumes[i] + " changed during the generation");
            }
            CopyExactly(output, volume, set.Sizes[i],
                        [&](std::int64_t n) { ShowProgress(copied + n, total); });
            copied += set.Sizes[i];
            volume.Close();
        }

        NameProgress->SetCaption("Closing files");
        ProgressBar->SetPosition(100);
        WriteSfxOffsetWord(output, static_cast<std::uint32_t>(stubSize));
        stub.Close();
        fresh.Commit();
        // Named as the host names it (/usr/lib/telbrix/pakrun32.exe).
        const std::optional<std::string> stubHost = HostPath(stubName);
        usedStub_ = (stubHost ? Utf8ToCp1252(*stubHost) : stubName) + ", for " +
                    SystemName(stubSystem);
    } catch (const EInOutError& error) {
        // Every file opened so far has been closed on the way here, and a
        // partly written output removed.
        Fail(RunFailedText, error.Describe());
        return;
    } catch (const std::exception& error) {
        Fail(RunFailedText, error.what());
        return;
    }

    NameProgress->SetCaption("Ready!");
    lastRun_ = TRunResult::Generated;
    Ui().MessageBox(
        TMsgDlgType::mtConfirmation,
        "Selfextractor " + outputName + " successfully generated" +
            (generatedVolumes > 1
                 ? " from " + IntToStr(static_cast<std::int64_t>(generatedVolumes)) + " volumes"
                 : std::string()) +
            "\r\nStub: " + usedStub_,
        TMsgDlgButtons::OK);
}

} // namespace telbrix
