#include "stub/mainstub.h"

#include "common/growing_file.h"
#include "common/helpers.h"
#include "common/percent.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/thread.h"
#include "restore/results.h"

#include <atomic>
#include <exception>

namespace telbrix {

using namespace platform;

namespace {

const char* const AccessFailedText =
    "Selfextractor could not be accessed - probably a sharing violation problem or some security "
    "management or virus watcher";
const char* const OnlyAStubText = "This is only a stub - it contains no valid backup data. You "
                                  "first must generate a valid self extractor";
const char* const ReadyText = "Start extraction or close";
const char* const NoDestinationText =
    "This self extractor names no destination directory. Nothing was extracted";
const char* const EmptyLocationText = "The location for extraction cannot be empty";

bool IsBlank(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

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

std::string Cut255(const std::string& text) {
    return text.size() > 255 ? text.substr(0, 255) : text;
}

// Progress is reported per piece of the stub's read size, as a loop of
// piece-sized reads and writes would report it: every piece after reported
// up to copied.
void ReportPieces(std::int64_t& reported, std::int64_t copied,
                  const std::function<void(std::int64_t)>& progress) {
    const auto piece = static_cast<std::int64_t>(StubReadSize);
    while (reported < copied) {
        reported = std::min(reported + piece, copied);
        if (progress) progress(reported);
    }
}

} // namespace

// The copy into the temporary volume on a thread of its own, ahead of the
// restore that reads the volume meanwhile. What is copied is published
// through a growing file; an error of the copy is kept for the run and
// raised for a reader that waits for a byte the copy never wrote. The
// window's settings of the copy stay as they are while it runs.
class TForm1::AheadCopy {
  public:
    AheadCopy(TForm1& form, TTempVolume& volume)
        : form_(form), volume_(volume),
          growing_(volume.VolumePath(), form.trailer_.ArchiveSize) {
        // No second thread to be had: the copy is done here, before the
        // restore, as without one.
        if (!thread_.Start([this] { Run(); })) Run();
    }
    ~AheadCopy() { End(); }
    AheadCopy(const AheadCopy&) = delete;
    AheadCopy& operator=(const AheadCopy&) = delete;

    TGrowingFile& Growing() { return growing_; }

    // Stops the copy after its current step unless it is done, and waits
    // for its thread: afterwards nothing writes the volume.
    void End() {
        stop_ = true;
        thread_.Join();
    }
    // After End: the copy's own error, null when it copied everything or
    // was stopped before it failed.
    const std::exception_ptr& Failure() const { return failure_; }

  private:
    void Run() {
        try {
            form_.CopySteps(volume_, [this](std::int64_t copied) {
                growing_.Advance(copied);
                return !stop_;
            });
            // A copy that was stopped leaves the rest out; nobody reads it.
            if (growing_.Written() == growing_.FinalSize()) volume_.Close();
        } catch (...) {
            failure_ = std::current_exception();
        }
        growing_.Finish(failure_);
    }

    TForm1& form_;
    TTempVolume& volume_;
    TGrowingFile growing_;
    std::atomic<bool> stop_{false};
    std::exception_ptr failure_;
    platform::TThread thread_; // started once everything above exists
};

int CopyPercent(std::int64_t copied, std::int64_t payloadSize) {
    if (payloadSize <= 0) return 0;
    return WholePercent(copied, payloadSize);
}

TForm1::TForm1(UiServices* ui) : TForm(ui) {
    SetCaption("Selfextracting TELBRIX Archive");

    Panel1 = new TPanel(*this, "Panel1", nullptr);
    Memo1 = new TMemo(*this, "Memo1", Panel1);
    Memo1->ReadOnly = true;

    GroupBox1 = new TGroupBox(*this, "GroupBox1", nullptr);
    GroupBox1->SetCaption("&Restore to ...");
    RestoreMessage = new TLabel(*this, "RestoreMessage", GroupBox1);

    GroupBox2 = new TGroupBox(*this, "GroupBox2", nullptr);
    GroupBox2->SetCaption("Progress");
    ProgressPercent = new TProgressBar(*this, "ProgressPercent", GroupBox2);
    RemainingTime = new TLabel(*this, "RemainingTime", GroupBox2);
    RemainingTime->SetCaption("0:00:00");

    Panel2 = new TPanel(*this, "Panel2", nullptr);
    Button2 = new TButton(*this, "Button2", Panel2);
    Button2->SetCaption("&Change destination directory");
    Button2->SetEnabled(false);
    Button1 = new TButton(*this, "Button1", Panel2);
    Button1->SetCaption("&Start Extraction");
    Button1->Default = true;

    StatusBar = new TStatusBar(*this, "StatusBar", nullptr);
    StatusBar->SetSimpleText("Welcome to TELBRIX self extractor !");

    // The stored values of the backup component.
    Telbrix = new TTelbrix(this);
    Telbrix->Compression = true;
    Telbrix->FileList = "FILE.LST";
    Telbrix->BackupOn = "A:\\";
    Telbrix->Overwrite = false;
    Telbrix->Percent = 0;
    Telbrix->Language = English;
    Telbrix->Answer = Yes;
    Telbrix->ExternFileList = false;
    Telbrix->ArchiveBaseName = "TELBX";
    Telbrix->SelectiveRestore = false;
    Telbrix->DiskNo = 0;
    Telbrix->RestoreNewer = false;
    Telbrix->RedirectRestore = false;
    Telbrix->RestoreFlat = false;
    Telbrix->FormatDisk = false;
    Telbrix->DiskCapacity = CUNKNOWN;
    Telbrix->UseLogFile = NO_LOG;
    Telbrix->BackupMode = BM_Copy;
    Telbrix->DeleteTargetDir = false;
    Telbrix->Encryption = false;
    Telbrix->StopAtMissingFile = Continue;
    Telbrix->OnPercent = [this](TComponent* s) { TelbrixPercent(s); };

    EnvironmentVariable = [](const std::string& name) { return GetEnvironmentVariable(name); };
    DiskFree = [](char letter) { return platform::DiskFree(letter); };
    CopyRange = [](THandleFile& from, TByteFile& to, std::int64_t count) {
        return CopyFileRange(from, to, count);
    };
    CopyAhead = ProcessorsAvailable() > 1;

    OnShow = [this](TComponent* s) { FormShow(s); };
    Button2->OnClick = [this](TComponent* s) { Button2Click(s); };
    Button1->OnClick = [this](TComponent* s) { Button1Click(s); };
}

TForm1::~TForm1() {
    FormDestroy(this);
}

void TForm1::FormDestroy(TComponent*) {
    ownHandle_.Close();
}

void TForm1::SetStatus(const std::string& text) {
    StatusBar->SetSimpleText(text);
}

// --- Examination of the own file ---------------------------------------------

void TForm1::FormShow(TComponent*) {
    // Posted, so that the window is visible while the file is read.
    Ui().PostMessage(WM_EXAMINE);
}

void TForm1::HandleMessage(std::uint32_t message) {
    if (message == WM_EXAMINE) ExamineOwnFile();
}

void TForm1::ExamineOwnFile() {
    BusyCursor busy(Ui());
    SetStatus("Examining Extractor File...");
    Ui().ProcessMessages();

    // The path is taken whole: a self-extractor in a deep directory is
    // still readable. The running program opens itself by what the system
    // says it is; its name (in Windows-1252, where a character outside it
    // reads "?") is only shown.
    ownFile_ = OwnFileName.empty() ? ModuleFileName() : OwnFileName;
    ownHandle_.Close();
    trailer_ = TSfxTrailer{};
    const bool opened = OwnFileName.empty() ? ownHandle_.OpenOwnProgram()
                                            : ownHandle_.Open(OwnFileName, THandleFile::AccessRead,
                                                              THandleFile::ShareRead);
    if (!opened) {
        examination_ = TExamination::OpenFailed;
        Ui().MessageBox(TMsgDlgType::mtError, AccessFailedText, TMsgDlgButtons::OK);
    } else if (auto trailer = ReadSfxTrailer(ownHandle_)) {
        examination_ = TExamination::Ready;
        trailer_ = *trailer;
        SetCaption(trailer_.Settings.SFXTitle);
        Memo1->SetText(trailer_.Settings.UserComment);
        RestoreMessage->SetCaption(trailer_.Settings.OrgLocations
                                       ? std::string("Original locations")
                                       : trailer_.Settings.DifferentLocation);
        Button2->SetEnabled(trailer_.Settings.PromptUser);
    } else {
        examination_ = TExamination::NoTrailer;
        Ui().MessageBox(TMsgDlgType::mtError, OnlyAStubText, TMsgDlgButtons::OK);
        Ui().CloseMainWindow();
    }
    SetStatus(ReadyText);
}

// --- Change of the destination ----------------------------------------------

void TForm1::Button2Click(TComponent*) {
    // Cancel returns the preset, which keeps the destination.
    const std::string location = Ui().InputBox("Change location for extraction", "New location",
                                               trailer_.Settings.DifferentLocation);
    if (IsBlank(location)) {
        // Nothing is no place: the files would land in the private temporary
        // directory and be removed with it. The destination stays.
        Ui().MessageBox(TMsgDlgType::mtError, EmptyLocationText, TMsgDlgButtons::OK);
        return;
    }
    trailer_.Settings.DifferentLocation = Cut255(location);
    RestoreMessage->SetCaption(trailer_.Settings.DifferentLocation);
    belowTarget_ = false;
}

void TForm1::ChangeDestination(const std::string& location) {
    trailer_.Settings.OrgLocations = false;
    trailer_.Settings.DifferentLocation = Cut255(location);
    RestoreMessage->SetCaption(trailer_.Settings.DifferentLocation);
    belowTarget_ = false;
}

void TForm1::SetCommandLineTarget(const std::string& location) {
    ChangeDestination(location);
    belowTarget_ = true;
}

// --- Progress ---------------------------------------------------------------

void TForm1::TelbrixPercent(TComponent*) {
    ProgressPercent->SetPosition(Telbrix->Percent);
    RemainingTime->SetCaption(FormatDateTime("h:nn:ss", Telbrix->RemainingTime));
    Ui().ProcessMessages();
}

// --- Extraction run -----------------------------------------------------------

std::string TForm1::ChooseTempDirectory() const {
    std::string dir = EnvironmentVariable("TMP");
    if (dir.empty()) {
        dir = AddBackslash(EnvironmentVariable("windir")) + "temp";
        if (!CanChangeDir(dir)) dir = "C:\\";
    }
    if (dir.size() < 2 || dir[1] != ':') dir = "C:" + dir;
    return dir;
}

void TForm1::SeekToArchive() {
    if (ownHandle_.Seek(trailer_.ArchivePosition, SeekOrigin::Begin) != trailer_.ArchivePosition)
        throw EInOutError(ioReadPastEnd, ownFile_);
}

void TForm1::CopySteps(TTempVolume& volume, const std::function<bool(std::int64_t)>& stepDone) {
    // Exactly the archive bytes: the offset word behind them belongs to the
    // self-extractor, not to the archive. The bytes move in large steps
    // inside the operating system.
    const std::int64_t size = trailer_.ArchiveSize;
    std::int64_t copied = 0;
    while (copied < size) {
        const std::int64_t got =
            CopyRange(ownHandle_, volume.File(), std::min(CopyStep, size - copied));
        // The own file ending (or failing) inside the archive: the volume
        // would be incomplete.
        if (got <= 0) throw EInOutError(ioReadPastEnd, ownFile_);
        copied += got;
        if (!stepDone(copied)) return;
    }
}

std::unique_ptr<TTempVolume>
TForm1::CopyToTempVolume(const std::string& tempDir,
                         const std::function<void(std::int64_t)>& progress) {
    auto volume = std::make_unique<TTempVolume>(tempDir);
    SeekToArchive();
    std::int64_t reported = 0;
    CopySteps(*volume, [&](std::int64_t copied) {
        ReportPieces(reported, copied, progress);
        return true;
    });
    volume->Close();
    return volume;
}

void TForm1::Fail(const std::string& message) {
    lastRun_ = TRunOutcome::Failed;
    lastError_ = message;
    Ui().MessageBox(TMsgDlgType::mtError, message, TMsgDlgButtons::OK);
}

std::string TForm1::RestoreFailureText(std::int32_t result) {
    return ExtractionFailureText(result);
}

void TForm1::Button1Click(TComponent*) {
    // Messages are processed during the run, so Start can be pressed again
    // meanwhile: one run at a time.
    if (running_) return;
    running_ = true;
    struct RunningFlag {
        bool& flag;
        ~RunningFlag() { flag = false; }
    } runningFlag{running_};

    BusyCursor busy(Ui());
    lastRun_ = TRunOutcome::None;
    lastRestoreResult_ = 0;
    lastError_.clear();
    lastTempDir_.clear();
    lastTempVolume_.clear();
    ExtractionRun();
}

void TForm1::ExtractionRun() {
    SetStatus("Step 1 : Prepare extraction");
    Ui().ProcessMessages();

    if (examination_ != TExamination::Ready) {
        // Nothing was found to extract: the own file could not be read or
        // holds no archive.
        lastRun_ = TRunOutcome::NoArchive;
        Ui().MessageBox(TMsgDlgType::mtError,
                        examination_ == TExamination::NoTrailer ? OnlyAStubText : AccessFailedText,
                        TMsgDlgButtons::OK);
        return;
    }

    if (!trailer_.Settings.OrgLocations && IsBlank(trailer_.Settings.DifferentLocation)) {
        // A record with an empty destination: restoring "below" it would
        // fill the private temporary directory, which is removed afterwards.
        Fail(NoDestinationText);
        return;
    }

    std::string tempDir = ChooseTempDirectory();

    // Twice the payload must be free on the drive, counted in 64 bits; an
    // unknown free space counts as too little.
    const std::int64_t freeSpace = DiskFree(tempDir[0]);
    if (freeSpace < 0 || freeSpace < 2 * trailer_.PayloadSize) {
        std::string entered = tempDir;
        if (!Ui().InputQuery("Not enough disk space on " + std::string(1, tempDir[0]) + ":",
                             "Provide a new temp. drive or cancel", entered)) {
            lastRun_ = TRunOutcome::SpaceCancelled;
            SetStatus("Process cancelled");
            return;
        }
        tempDir = entered; // taken as entered
    }
    tempDir = AddBackslash(tempDir);
    lastTempDir_ = tempDir;

    std::unique_ptr<TTempVolume> volume;
    std::unique_ptr<AheadCopy> ahead;
    std::int32_t result = rrDone;
    // The copy ends before its volume goes (a restore that stopped early
    // leaves it running). A copy that failed is what the run reports, as
    // when the whole copy came first, whatever the restore made of the bytes
    // that never came.
    const auto endCopy = [&] {
        Telbrix->GrowingVolume = nullptr;
        if (!ahead) return;
        ahead->End();
        if (ahead->Failure()) std::rethrow_exception(ahead->Failure());
    };
    try {
        try {
            const auto copyProgress = [this](std::int64_t copied) {
                ProgressPercent->SetPosition(CopyPercent(copied, trailer_.PayloadSize));
                Ui().ProcessMessages();
            };
            if (CopyAhead) {
                volume = std::make_unique<TTempVolume>(tempDir);
                SeekToArchive();
                ahead = std::make_unique<AheadCopy>(*this, *volume);
                // The restore starts once the first step is copied; until
                // then the window shows the copy's progress.
                std::int64_t reported = 0;
                ReportPieces(reported, ahead->Growing().Await(CopyStep), copyProgress);
                Telbrix->GrowingVolume = &ahead->Growing();
            } else {
                volume = CopyToTempVolume(tempDir, copyProgress);
            }
            lastTempVolume_ = volume->VolumePath();
            SetStatus("Step 2 : Restoring files");
            Ui().ProcessMessages();

            Telbrix->Language = English;
            Telbrix->BackupOn = volume->Directory();
            Telbrix->RedirectRestore = !trailer_.Settings.OrgLocations;
            if (!trailer_.Settings.OrgLocations)
                Telbrix->RestoreTo = trailer_.Settings.DifferentLocation;
            Telbrix->KeepBelowTarget = belowTarget_ && !trailer_.Settings.OrgLocations;
            // The engine asks its questions through the current front end.
            ScopedUi engineUi(Ui());
            result = Telbrix->Restore();
        } catch (...) {
            endCopy();
            throw;
        }
        SetStatus("Delete temporary data");
        Ui().ProcessMessages();
        endCopy();
    } catch (const EInOutError& error) {
        if (volume) volume->Remove();
        Fail(error.Describe());
        return;
    } catch (const std::exception& error) {
        if (volume) volume->Remove();
        Fail(error.what());
        return;
    }
    volume->Remove();

    lastRestoreResult_ = result;
    if (result != rrDone) {
        // The files are incomplete: the command line is not run on them.
        lastRun_ = TRunOutcome::RestoreFailed;
        SetStatus("");
        Ui().MessageBox(TMsgDlgType::mtError, RestoreFailureText(result), TMsgDlgButtons::OK);
        return;
    }

    if (trailer_.Settings.RunPrgAfter && RunCommandLine) {
        const std::string& command = trailer_.Settings.CommandLineToRun;
        if (belowTarget_) {
            // The command line names the places it was written for; the files
            // are below a target typed for this run, and a program at the
            // written place would be an older one, or someone else's.
            Ui().MessageBox(TMsgDlgType::mtInformation,
                            "The command line \"" + command +
                                "\" was not run: the files were extracted below the target given "
                                "for this run, not to the places it was written for",
                            TMsgDlgButtons::OK);
        } else {
            SetStatus(RunCommandStatus);
            // The files are complete whatever the program does: its exit code
            // and a failure to start it are told, not taken as the run's result.
            const std::int32_t code = RunAndWait(command, 5);
            if (code < 0) {
                Ui().MessageBox(TMsgDlgType::mtError,
                                "The command line \"" + command + "\" could not be started",
                                TMsgDlgButtons::OK);
            } else if (code != 0) {
                Ui().MessageBox(TMsgDlgType::mtInformation,
                                "The command line \"" + command + "\" ended with exit code " +
                                    IntToStr(code),
                                TMsgDlgButtons::OK);
            }
        }
    }

    lastRun_ = TRunOutcome::Done;
    SetStatus("");
    Ui().MessageBox(TMsgDlgType::mtConfirmation, "Data extracted completly", TMsgDlgButtons::OK);
}

// --- Temporary volume -------------------------------------------------------

namespace {

// A name nobody can foresee: "TELBX-" and six letters or digits.
std::string PrivateDirName() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static bool seeded = false;
    if (!seeded) {
        Randomize();
        seeded = true;
    }
    std::string name = "TELBX-";
    for (int i = 0; i < 6; ++i)
        name += alphabet[Random(sizeof alphabet - 1)];
    return name;
}

} // namespace

TTempVolume::TTempVolume(const std::string& tempDir) {
    // A name that is taken already (by chance or by someone else) is not
    // used: a few fresh names are tried.
    constexpr int attempts = 16;
    for (int i = 0; i < attempts && directory_.empty(); ++i) {
        const std::string candidate = tempDir + PrivateDirName();
        if (CreatePrivateDir(candidate)) directory_ = candidate + "\\";
    }
    if (directory_.empty()) {
        const std::string where = tempDir.empty() ? GetCurrentDir() : tempDir;
        // The temporary drive's letter alone does not tell the user which
        // folder to fix.
        const auto host = HostPath(where);
        const std::string folder = host ? Utf8ToCp1252(*host) : where;
        throw EInOutError(DirectoryExists(where) ? ioAccessDenied : ioPathNotFound, where,
                          "no private folder could be created in " + folder +
                              "; set TMP to a folder you may write in");
    }
    volumePath_ = directory_ + TempVolumeName;
    file_.Assign(volumePath_);
    removeOnInterrupt_ = std::make_unique<TRemoveOnInterrupt>(volumePath_, directory_);
    try {
        file_.Rewrite(CreateMode::Exclusive);
        // Whatever the umask took away, the copy stays deletable (a file
        // without write permission counts as read-only and is not deleted).
        FileSetAttr(volumePath_, 0);
    } catch (...) {
        RemoveDir(directory_);
        removed_ = true;
        removeOnInterrupt_.reset();
        throw;
    }
}

TTempVolume::~TTempVolume() {
    Remove();
}

void TTempVolume::Close() {
    if (file_.IsOpen()) file_.Close();
}

void TTempVolume::Remove() {
    if (removed_) return;
    removed_ = true;
    try {
        if (file_.IsOpen()) file_.Close();
    } catch (...) {
        // The volume goes anyway.
    }
    DeleteFile(volumePath_);
    RemoveDir(directory_);
    removeOnInterrupt_.reset();
}

} // namespace telbrix
