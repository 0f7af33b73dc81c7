/*
 * Builds the generator window, keeps its controls consistent with each other, turns them into a
 * settings record and finds the stub to copy. The constructor creates the controls step by step,
 * sets their initial state and connects the events last. From then on the handlers decide when the
 * start button is enabled and which option fields can be edited. The generation run calls
 * LocateStub, Settings and SettingsProblem in that order; LocateStub tries its places through
 * FitsAsStub, which collects the reasons for refusals in stubsPassedOver_ for later messages.
 */
#include "generator/mainfo1.h"

#include "common/helpers.h"
#include "platform/errors.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "sfx/sfx.h"
#include "telbrix/version.h"

namespace telbrix {

using namespace platform;

namespace {

// A byte that a terminal may take for the start of a control sequence: the
// C0 controls, DEL, and the C1 controls Windows-1252 leaves without a
// character.
bool IsControl(unsigned char c) {
    // The parameter is unsigned on purpose: as a signed char, a letter such as 0xE4 would be -28
    // and count as below 0x20. Tabs are controls here too.
    return c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

// With lineBreaks set, a CR LF pair is accepted and skipped as a whole, while a CR or LF on its
// own is still reported: "a\r\nb" passes, "a\nb" does not.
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

// True for an empty text as well as for one made of spaces.
bool IsBlank(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

} // namespace

// Returns the first problem found, without a closing full stop, because StartButtonClick appends
// its own ending. The directory and the command line are examined even when their check boxes are
// off, since Settings passes their texts on regardless.
std::string SettingsProblem(const TSfxSettings& settings) {
    if (!settings.OrgLocations && IsBlank(settings.DifferentLocation))
        return "Restoring to a different location needs a directory";
    // The entries refer to the texts in settings instead of copying them, so the table must not
    // outlive the call.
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
    // The default target is read from the running program itself; FillForm replaces it when
    // --platform is given.
    TargetSystem = ProgramSystemOf(ModuleFileName());
    SetCaption("Generate selfextracting archive from backup file");
    // 481 x 448 with the frame of the Windows of its time.
    SetClientSize(473, 421);

    BuildNameSteps();
    BuildOptionsStep();
    BuildStartStep();
    SetUpDialogs();
    // The events are connected once the design state stands, so that it
    // does not run the handlers.
    ConnectEvents();
}

// The controls, in the order of the window's tab stops; bounds as the form
// was designed.
void TmainForm::BuildNameSteps() {
    // A null parent places a control on the form itself, other bounds are relative to the parent.
    // The panel and the four groups are stacked without gaps: 61 + 56 + 56 + 188 + 60 = 421, the
    // client height set in the constructor, so a changed height means moving everything below it.
    Panel1 = new TPanel(*this, "Panel1", nullptr);
    Panel1->SetBounds(0, 0, 473, 61);
    Label1 = new TLabel(*this, "Label1", Panel1);
    Label1->SetBounds(8, 6, 457, 49);
    Label1->Centred = true;
    Label1->SetCaption(
        "This program generates a self extracting archive from any backup file made with "
        "TELBRIX. The backup archive will be compiled to a windows 32bit executable which can "
        "be run under Windows 95 (R) and Windows-NT. No other file is needed to extract the "
        "backup.");

    GroupBox1 = new TGroupBox(*this, "GroupBox1", nullptr);
    GroupBox1->SetBounds(0, 61, 473, 56);
    GroupBox1->SetCaption("Step &1 : Locate the backup archive to convert");
    LocateArchiveFile = new TEdit(*this, "LocateArchiveFile", GroupBox1);
    LocateArchiveFile->SetBounds(8, 22, 361, 21);
    LocateArchiveFile->SetHint(
        "Enter the path and filename of the backup archive you want to be converted to self "
        "extracting file or pick one using the Search button");
    SearchButton = new TButton(*this, "SearchButton", GroupBox1);
    SearchButton->SetBounds(377, 19, 88, 27);
    SearchButton->SetCaption("&Search...");
    SearchButton->SetHint("Picks one file to convert to self extractor and enters location and "
                          "filename into editbox to the left");

    GroupBox2 = new TGroupBox(*this, "GroupBox2", nullptr);
    GroupBox2->SetBounds(0, 117, 473, 56);
    GroupBox2->SetCaption("Step &2: What should the executable archive be called ?");
    SaveExeTo = new TEdit(*this, "SaveExeTo", GroupBox2);
    SaveExeTo->SetBounds(8, 22, 361, 21);
    SaveExeTo->SetHint("Enter path and filename of the selfextractor you want to generate. Note: "
                       "Any extension other then .EXE will be ignored.");
    BitBtn1 = new TButton(*this, "BitBtn1", GroupBox2);
    BitBtn1->SetBounds(377, 19, 88, 27);
    BitBtn1->SetCaption("S&earch...");
    BitBtn1->SetHint("Pick a directory and filename to save to the selfextractor");
}

void TmainForm::BuildOptionsStep() {
    GroupBox4 = new TGroupBox(*this, "GroupBox4", nullptr);
    GroupBox4->SetBounds(0, 173, 473, 188);
    GroupBox4->SetCaption("Step &3: Specify options for extraction");
    Label2 = new TLabel(*this, "Label2", GroupBox4);
    Label2->SetBounds(8, 20, 140, 15);
    Label2->SetCaption("&Title of selfextractor");
    SFXTitle = new TEdit(*this, "SFXTitle", GroupBox4);
    SFXTitle->SetBounds(150, 17, 315, 21);
    SFXTitle->SetHint("You can specify a titel presented to the user when starting to extract");
    // The access key in the label's caption moves the focus to this control, as a label cannot
    // take it.
    Label2->FocusControl = SFXTitle;
    Label3 = new TLabel(*this, "Label3", GroupBox4);
    Label3->SetBounds(8, 44, 140, 15);
    Label3->SetCaption("&Comment to user");
    UserComment = new TMemo(*this, "UserComment", GroupBox4);
    UserComment->SetBounds(150, 42, 315, 49);
    // FillForm checks --comment against this value. It counts a line break as two characters, CR
    // and LF.
    UserComment->MaxLength = 255;
    UserComment->SetHint("This text will be presented to the user before extraction. Use it for "
                         "copyright information or a small readme");
    Label3->FocusControl = UserComment;
    OrgLocations = new TCheckBox(*this, "OrgLocations", GroupBox4);
    OrgLocations->SetBounds(8, 96, 300, 17);
    OrgLocations->SetCaption("Restore to &original locations");
    // Were the handler already connected, it would use DiffLocations, DifferentLocation and
    // PromptUser, which are not created yet. The disabled states set below are therefore written
    // by hand and must match what OrgLocationsClick would set for a checked box.
    OrgLocations->SetChecked(true);
    OrgLocations->SetHint(
        "When checked, extraction will go to the same drive/directory when archived.");
    DiffLocations = new TCheckBox(*this, "DiffLocations", GroupBox4);
    DiffLocations->SetBounds(8, 118, 196, 17);
    DiffLocations->SetCaption("&Restore to different location");
    DiffLocations->SetHint(
        "When checked, a different base location for extraction can be provided");
    DifferentLocation = new TEdit(*this, "DifferentLocation", GroupBox4);
    DifferentLocation->SetBounds(206, 116, 259, 21);
    DifferentLocation->MaxLength = 128;
    DifferentLocation->SetEnabled(false);
    DifferentLocation->SetHint("Base location for extraction of files");
    PromptUser = new TCheckBox(*this, "PromptUser", GroupBox4);
    PromptUser->SetBounds(8, 140, 440, 17);
    PromptUser->SetCaption("&Prompt user to confirm / change location before extraction");
    PromptUser->SetEnabled(false);
    PromptUser->SetHint("When checked, the user will given opportunity to confirm and/or change "
                        "the location where extracted files will be put to");
    RunPrgAfter = new TCheckBox(*this, "RunPrgAfter", GroupBox4);
    RunPrgAfter->SetBounds(8, 162, 196, 17);
    RunPrgAfter->SetCaption("R&un program after extraction");
    RunPrgAfter->SetHint("When checked, a program with given command line will be started after "
                         "extraction of all files");
    CommandLineToRun = new TEdit(*this, "CommandLineToRun", GroupBox4);
    CommandLineToRun->SetBounds(206, 160, 259, 21);
    CommandLineToRun->MaxLength = 255;
    CommandLineToRun->SetEnabled(false);
    CommandLineToRun->SetHint("Commandline to run after extraction of all files");
}

void TmainForm::BuildStartStep() {
    GroupBox3 = new TGroupBox(*this, "GroupBox3", nullptr);
    GroupBox3->SetBounds(0, 361, 473, 60);
    GroupBox3->SetCaption("Step &4: Start generation");
    NameProgress = new TLabel(*this, "NameProgress", GroupBox3);
    NameProgress->SetBounds(8, 16, 321, 15);
    ProgressBar = new TProgressBar(*this, "ProgressBar", GroupBox3);
    ProgressBar->SetBounds(8, 33, 321, 18);
    StartButton = new TButton(*this, "StartButton", GroupBox3);
    StartButton->SetBounds(345, 17, 120, 34);
    StartButton->SetCaption("St&art !");
    // Both names are empty at first, so this agrees with UpdateStartButton, which takes over with
    // the first change.
    StartButton->SetEnabled(false);
    StartButton->SetHint("Press to start generation of the specified self extractor. Progress of "
                         "work will be displayed during processing takes place");
}

// These are starting values: the button handlers set InitialDir before each use and replace
// FileName when the edit field offers a suitable one.
void TmainForm::SetUpDialogs() {
    OpenDialog1.Title = "Pick a backup archive to convert";
    OpenDialog1.Filter = "Telbrix Archives|*.001";
    OpenDialog1.DefaultExt = "001";
    OpenDialog1.FileName = "telbx.001";
    OpenDialog1.Options = ofPathMustExist | ofFileMustExist | ofShareAware;

    SaveDialog1.Title = "Pick location and filename for selfextractor";
    SaveDialog1.Filter = "Executable Archive|*.exe";
    SaveDialog1.DefaultExt = "EXE";
    SaveDialog1.FileName = "test.exe";
    // Unlike the archive, the output need not exist yet; if it does, the dialog asks before it is
    // chosen.
    SaveDialog1.Options = ofOverwritePrompt | ofHideReadOnly | ofPathMustExist;
}

// The lambdas hold a pointer to this form, so it must stay at its address as long as the controls
// can raise events.
void TmainForm::ConnectEvents() {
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
    // The file is looked up last, so the disk is not touched while either name is empty. The
    // output is not tested for existence, because an existing one may be replaced.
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
    // A name that leads to no file is not offered to the dialog, which then opens in the
    // generator's own folder.
    if (FileExists(current)) {
        OpenDialog1.FileName = current;
        OpenDialog1.InitialDir = ExtractFilePath(current);
    }
    // Cancelling leaves the edit field and the button as they were.
    if (Ui().ExecuteOpenDialog(OpenDialog1)) {
        LocateArchiveFile->SetText(OpenDialog1.FileName);
        UpdateStartButton();
    }
}

void TmainForm::BitBtn1Click(TComponent*) {
    SaveDialog1.InitialDir = ExeDir();
    const std::string current = SaveExeTo->Text();
    // Any name typed so far is offered, whether or not the file exists, since the output is
    // usually still to be written.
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
    // When the user checks DiffLocations, its handler clears this box, which leads here;
    // DiffLocations is then set to the value it already has, and the exchange ends. That end
    // depends on SetChecked not raising the event for an unchanged value.
    DiffLocations->SetChecked(!OrgLocations->Checked());
    DifferentLocation->SetEnabled(!OrgLocations->Checked());
    if (OrgLocations->Checked()) {
        // Confirming a directory makes no sense for original locations, so the tick is removed and
        // not merely disabled.
        PromptUser->SetChecked(false);
        PromptUser->SetEnabled(false);
    }
}

void TmainForm::DiffLocationsClick(TComponent*) {
    OrgLocations->SetChecked(!DiffLocations->Checked());
    DifferentLocation->SetEnabled(DiffLocations->Checked());
    // When the box is cleared, PromptUser has already lost its tick through the handler of
    // OrgLocations, started two lines above. The text of DifferentLocation stays, so checking the
    // box again brings it back.
    PromptUser->SetEnabled(DiffLocations->Checked());
}

void TmainForm::RunPrgAfterClick(TComponent*) {
    CommandLineToRun->SetEnabled(RunPrgAfter->Checked());
    // Unlike the directory, the command is erased when its box is cleared, so no disabled text can
    // reach the settings.
    if (!RunPrgAfter->Checked()) CommandLineToRun->SetText("");
}

// Reads the controls anew on each call. StartButtonClick takes one record before it generates, so
// later edits to these options do not affect that run.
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
    // The second value is the processor code from the program's header: 62 is x86-64 in ELF, 0x14C
    // is i386 and 0x8664 is x86-64 in PE. The names must match StubPlatforms.
    if (platform == "linux") return {TFormat::Elf, 62};
    if (platform == "windows") return {TFormat::Pe, 0x14C};
    if (platform == "windows-x64") return {TFormat::Pe, 0x8664};
    return {};
}

// The tests run from system to place to content, and the first that fails gives the reason noted.
// The place is tested just for finds of the drive search, where searched is true.
bool TmainForm::FitsAsStub(const std::string& path, bool searched) {
    std::string why;
    const TProgramSystem system = ProgramSystemOf(path);
    // Format and processor must both agree: a 32-bit Windows stub is refused for windows-x64. An
    // Unknown target switches this comparison off.
    if (TargetSystem.Format != TProgramSystem::TFormat::Unknown && system != TargetSystem) {
        why = "a program for " + SystemName(system) + ", not for " + SystemName(TargetSystem);
    } else if (searched && !OnlyOwnerMayChange(path)) {
        // Anyone who may write there could have put any program there.
        why = "it lies in a folder that others may write to, or belongs to another user";
    } else {
        // A file that cannot be opened or read becomes a noted reason instead of an error, so one
        // bad candidate does not end the whole run.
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
    // A stub named by the user is returned without FitsAsStub, so its system is not compared. The
    // run itself still tests that it exists and is a stub image.
    if (!StubFile.empty()) return StubFile;
    const std::string ownDir = ExeDir(); // ends in a backslash
    const std::string parent =
        ownDir.size() > 1 ? ExtractFilePath(ownDir.substr(0, ownDir.size() - 1)) : std::string();
    if (!StubPlatform.empty() && StubPlatform != TelbrixStubPlatform) {
        // Another system's stub: in its folder beside the generator (the
        // Windows zip), or below the installed stub (the Linux package).
        const std::string folder = StubPlatform + "\\";
        // For windows-x64 this is windows-x64\pakrun32.exe below the generator's directory.
        const std::string beside = ownDir + folder + StubFileName;
        if (FileExists(beside) && FitsAsStub(beside, false)) return beside;
        const std::string installed = parent + "lib\\telbrix\\" + folder + StubFileName;
        if (!parent.empty() && FileExists(installed) && FitsAsStub(installed, false))
            return installed;
        // The drives are not searched for another system's stub; the empty result makes the run
        // end in FailNoStub.
        return "";
    }
    const std::string besideUs = ExeDir() + StubFileName;
    if (FileExists(besideUs) && FitsAsStub(besideUs, false)) return besideUs;
    // Where the package installs it: lib/telbrix/ beside the directory of
    // the generator (/usr/bin/pakmak32 -> /usr/lib/telbrix/pakrun32.exe).
    if (ownDir.size() > 1) {
        // An unsuitable stub beside the generator does not stop the search: its reason is noted
        // and this place is tried next.
        const std::string installed = parent + "lib\\telbrix\\" + StubFileName;
        if (!parent.empty() && FileExists(installed) && FitsAsStub(installed, false))
            return installed;
    }
    // The drives, as a last resort: only a stub for the self-extractor's
    // system, in a place no other user can change.
    return FindFileOnDrives(StubFileName, false, true, false,
                            [this](const std::string& path) { return FitsAsStub(path, true); });
}

} // namespace telbrix
