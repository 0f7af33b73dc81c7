/*
 * Builds the extraction window, finds out what the program's own file holds, and keeps the
 * destination that a run will use. Showing the window posts a message, whose handler opens the
 * file and looks for the trailer; the open handle, the trailer and the examination's verdict then
 * stay in the form. The extraction run and the command-line modes read that state, so the
 * examination must come before either. Changes of the destination alter only the trailer's copy in
 * memory, and during a restore the engine reports its progress back into the controls.
 */
#include "stub/mainstub.h"

#include "common/helpers.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "window_texts.h"

namespace telbrix {

using namespace platform;

namespace {

const char* const ReadyText = "Start extraction or close";
const char* const EmptyLocationText = "The location for extraction cannot be empty";

// Counts bytes: a text of 255 passes unchanged, one of 300 loses its last 45. The label is set
// from the cut text, so it shows what the run will use.
std::string Cut255(const std::string& text) {
    return text.size() > 255 ? text.substr(0, 255) : text;
}

} // namespace

TForm1::TForm1(UiServices* ui) : TForm(ui) {
    SetCaption("Selfextracting TELBRIX Archive");
    // 436 x 244 with the frame of the Windows of its time.
    SetClientSize(428, 217);

    // The top-level blocks stack without a gap, and their heights add up to the client height: 69
    // + 40 + 40 + 49 + 19 = 217. Whoever changes one height must move each block below it.
    Panel1 = new TPanel(*this, "Panel1", nullptr);
    Panel1->SetBounds(0, 0, 428, 69);
    Memo1 = new TMemo(*this, "Memo1", Panel1);
    Memo1->SetBounds(2, 2, 424, 65);
    Memo1->ReadOnly = true;

    GroupBox1 = new TGroupBox(*this, "GroupBox1", nullptr);
    GroupBox1->SetBounds(0, 69, 428, 40);
    GroupBox1->SetCaption("&Restore to ...");
    RestoreMessage = new TLabel(*this, "RestoreMessage", GroupBox1);
    RestoreMessage->SetBounds(8, 18, 413, 15);

    GroupBox2 = new TGroupBox(*this, "GroupBox2", nullptr);
    GroupBox2->SetBounds(0, 109, 428, 40);
    GroupBox2->SetCaption("Progress");
    ProgressPercent = new TProgressBar(*this, "ProgressPercent", GroupBox2);
    ProgressPercent->SetBounds(8, 17, 349, 16);
    RemainingTime = new TLabel(*this, "RemainingTime", GroupBox2);
    RemainingTime->SetBounds(365, 18, 56, 15);
    RemainingTime->SetCaption("0:00:00");

    Panel2 = new TPanel(*this, "Panel2", nullptr);
    Panel2->SetBounds(0, 149, 428, 49);
    Button2 = new TButton(*this, "Button2", Panel2);
    Button2->SetBounds(8, 12, 206, 25);
    Button2->SetCaption("&Change destination directory");
    // Stays disabled until the examination finds a trailer whose settings let the user change the
    // destination.
    Button2->SetEnabled(false);
    Button1 = new TButton(*this, "Button1", Panel2);
    Button1->SetBounds(290, 12, 130, 25);
    Button1->SetCaption("&Start Extraction");
    Button1->Default = true;

    StatusBar = new TStatusBar(*this, "StatusBar", nullptr);
    StatusBar->SetBounds(0, 198, 428, 19);
    StatusBar->SetSimpleText("Welcome to TELBRIX self extractor !");

    // The stored values of the backup component.
    Telbrix = new TTelbrix(this);
    // Starting values only: the restore step sets Language and RedirectRestore anew for each run,
    // and the command line may turn on Overwrite and Encryption before it.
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

    OnShow = [this](TComponent* s) { FormShow(s); };
    Button2->OnClick = [this](TComponent* s) { Button2Click(s); };
    Button1->OnClick = [this](TComponent* s) { Button1Click(s); };
}

TForm1::~TForm1() {
    FormDestroy(this);
}

// Descriptions handed out by Archive() point at this handle, so none of them may be used for
// reading after this.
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
    // A repeated examination starts afresh: the old handle is closed before the new opening, and
    // the old trailer cannot outlive a failure.
    ownHandle_.Close();
    trailer_ = TSfxTrailer{};
    const bool opened = OwnFileName.empty() ? ownHandle_.OpenOwnProgram()
                                            : ownHandle_.Open(OwnFileName, THandleFile::AccessRead,
                                                              THandleFile::ShareRead);
    // The window stays open here, unlike in the case without a trailer. A later Start is turned
    // away by the prepare step, since the examination is not Ready.
    if (!opened) {
        examination_ = TExamination::OpenFailed;
        Ui().MessageBox(TMsgDlgType::mtError, AccessFailedText, TMsgDlgButtons::OK);
    } else if (auto trailer = ReadSfxTrailer(ownHandle_)) {
        // The handle is left open from here on, because the restore reads the archive through it.
        examination_ = TExamination::Ready;
        trailer_ = *trailer;
        SetCaption(trailer_.Settings.SFXTitle);
        Memo1->SetText(trailer_.Settings.UserComment);
        RestoreMessage->SetCaption(trailer_.Settings.OrgLocations
                                       ? std::string("Original locations")
                                       : trailer_.Settings.DifferentLocation);
        Button2->SetEnabled(trailer_.Settings.PromptUser);
    } else {
        // Bytes beyond the program's own image with no trailer at the end:
        // what was appended is cut or changed, which a bare stub is not.
        const std::optional<std::int64_t> imageEnd = ExecutableImageEnd(ownHandle_);
        // With an image end of 200000, a file of 200000 bytes is a bare stub and one of 250000 is
        // damaged. If the image end cannot be told, the file counts as having no trailer.
        examination_ = imageEnd && ownHandle_.Size() > *imageEnd ? TExamination::Damaged
                                                                 : TExamination::NoTrailer;
        Ui().MessageBox(TMsgDlgType::mtError,
                        examination_ == TExamination::Damaged ? DamagedFileText : OnlyAStubText,
                        TMsgDlgButtons::OK);
        Ui().CloseMainWindow();
    }
    SetStatus(ReadyText);
}

// Meaningful only once the examination is Ready. Positions inside the archive count from Offset:
// byte 100 of the archive is byte Offset + 100 of the file.
TEmbeddedArchive TForm1::Archive() const {
    TEmbeddedArchive archive;
    archive.File = &ownHandle_;
    archive.Name = ownFile_;
    archive.Offset = trailer_.ArchivePosition;
    archive.Size = trailer_.ArchiveSize;
    return archive;
}

// --- Change of the destination ----------------------------------------------

void TForm1::Button2Click(TComponent*) {
    // Cancel returns the preset, which keeps the destination.
    const std::string location = Ui().InputBox("Change location for extraction", "New location",
                                               trailer_.Settings.DifferentLocation);
    if (IsBlank(location)) {
        // Nothing is no place: the files would land below the engine's stored
        // volume directory, nowhere the user chose. The destination stays.
        Ui().MessageBox(TMsgDlgType::mtError, EmptyLocationText, TMsgDlgButtons::OK);
        return;
    }
    trailer_.Settings.DifferentLocation = Cut255(location);
    RestoreMessage->SetCaption(trailer_.Settings.DifferentLocation);
    // A place chosen in the window counts as an ordinary destination, even after a command-line
    // target: the restore is no longer kept below it, and the stored command line may run.
    belowTarget_ = false;
}

// OrgLocations must be cleared, or the restore step would pass over the new location. A blank one
// is not refused here but in the prepare step, when the run starts.
void TForm1::ChangeDestination(const std::string& location) {
    trailer_.Settings.OrgLocations = false;
    trailer_.Settings.DifferentLocation = Cut255(location);
    RestoreMessage->SetCaption(trailer_.Settings.DifferentLocation);
    belowTarget_ = false;
}

void TForm1::SetCommandLineTarget(const std::string& location) {
    ChangeDestination(location);
    // Must follow ChangeDestination, which clears the flag.
    belowTarget_ = true;
}

// --- Progress ---------------------------------------------------------------

void TForm1::TelbrixPercent(TComponent*) {
    // In the command-line modes the progress line follows changes of these controls. Handling
    // messages here keeps the window alive during a restore, and lets clicks in, which is why
    // Start guards against a second run.
    ProgressPercent->SetPosition(Telbrix->Percent);
    RemainingTime->SetCaption(FormatDateTime("h:nn:ss", Telbrix->RemainingTime));
    Ui().ProcessMessages();
}

} // namespace telbrix
