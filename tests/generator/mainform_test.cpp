// The generator window: the rules between its controls, the dialogs, and the
// generation run with its progress, texts, output layout and failure paths.
#include "drawn_window.h"
#include "fake_stub.h"
#include "generator/mainfo1.h"
#include "platform/file_identity.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "recording_ui.h"
#include "restore/archive_writer.h"
#include "restore/volume_set.h"
#include "sfx/sfx.h"
#include "test_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace telbrix;
using namespace telbrix::platform;
using telbrix::testing::Bytes;
using telbrix::testing::FakeStub;
using telbrix::testing::FileSizeLimit;
using telbrix::testing::FramedVolumeBytes;
using telbrix::testing::HostFileExists;
using telbrix::testing::RandomBytes;
using telbrix::testing::ReadHostFile;
using telbrix::testing::RecordingUi;
using telbrix::testing::ScopedEnv;
using telbrix::testing::TempDir;
using telbrix::testing::WriteHostFile;

namespace {

// The general text shown when reading or writing fails during a run. It names no cause, so the
// tests that expect it in a message box look for the reason in form.LastErrorDetail().
const std::string RunFailed = "During generation a file or i/o error occurred. Process terminated";

// Counts the entries of /proc/self/fd. The iterator's own descriptor is among them, which does no
// harm as long as two counts taken this way are compared with each other and not with a fixed
// number.
std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Joins the parts in the order given; an empty part, such as a zero-size archive, adds nothing.
std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Lowest byte first, whatever the byte order of the host: 5000 is 0x1388 and becomes 88 13 00 00.
std::vector<std::uint8_t> Le32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// The last message box shown.
RecordingUi::Call LastBox(const RecordingUi& ui) {
    // Searched from the back, because other recorded calls, such as a cursor change, can follow
    // the box.
    for (auto it = ui.calls.rbegin(); it != ui.calls.rend(); ++it)
        if (it->kind == "MessageBox") return *it;
    // With no box shown, a default Call comes back. A check of its type or buttons alone therefore
    // does not prove that a box appeared; check ui.Messages() as well.
    return {};
}

// Drives the real window against a recording user interface and files in a temporary folder. A
// test calls Prepare, sets the controls, clicks Start and then compares three things: the messages
// in ui, the order of progress values and captions gathered by the OnChanged handler, and the
// output file against Expected. The run happens inside Click(), so its results can be read on the
// next line.
class GeneratorForm : public ::testing::Test {
  protected:
    GeneratorForm() : scoped(ui), form(&ui) {
        // Added in the constructor body, so both vectors exist before the first change arrives.
        // Changes made while the form itself was being built are not recorded.
        form.OnChanged.Add([this](TControl* sender) {
            if (sender == form.ProgressBar) positions.push_back(form.ProgressBar->Position());
            if (sender == form.NameProgress) steps.push_back(form.NameProgress->Caption());
        });
    }

    // Stub and archive of the given sizes, named in the window.
    void Prepare(std::size_t stubSize, std::size_t archiveSize) {
        stub = FakeStub(stubSize, 7);
        // Size 0 gives a truly empty file with no record framing. The 2 GiB test starts from that
        // and then stretches the file.
        archive =
            archiveSize == 0 ? std::vector<std::uint8_t>{} : FramedVolumeBytes(archiveSize, 11);
        WriteHostFile(dir / "pakrun32.exe", stub);
        WriteHostFile(dir / "TELBX.001", archive);
        // Naming the stub directly keeps the run from searching the drives for one. The files are
        // written before they are named in the window, because Start is enabled only when the
        // archive exists.
        form.StubFile = dir / "pakrun32.exe";
        form.LocateArchiveFile->SetText(dir / "TELBX.001");
        form.SaveExeTo->SetText(dir / "SETUP.EXE");
    }

    // The output byte for byte: stub, 16 bytes of magic, the 1028-byte record, the archive, and a
    // 4-byte word with the stub's size, which is also the offset where the magic begins. The parts
    // around stub and archive thus add 1048 bytes. It reads the members stub and archive, not the
    // files, so a test that puts other bytes on disk must update these members first.
    std::vector<std::uint8_t> Expected(const TSfxSettings& settings) const {
        auto record = EncodeSfxRecord(settings);
        return Concat({stub, std::vector<std::uint8_t>(SfxMagic.begin(), SfxMagic.end()),
                       std::vector<std::uint8_t>(record.begin(), record.end()), archive,
                       Le32(static_cast<std::uint32_t>(stub.size()))});
    }

    TempDir dir;
    // Must stay above scoped and form: members are built in the order of declaration and destroyed
    // in reverse, so the interface both of them refer to exists before them and outlives them.
    RecordingUi ui;
    ScopedUi scoped;
    TmainForm form;
    // Progress values and step captions in the order they changed. They accumulate over several
    // runs in one test until the test clears them.
    std::vector<int> positions;
    std::vector<std::string> steps;
    // The bytes Prepare wrote to disk, kept so that Expected can build the output and tests can
    // show that the inputs were left alone.
    std::vector<std::uint8_t> stub;
    std::vector<std::uint8_t> archive;
};

TEST_F(GeneratorForm, StartsInTheDesignState) {
    // Captions, check boxes, edits and what is enabled: as drawn.
    telbrix::testing::ExpectGolden("window-generator.txt", telbrix::testing::DrawnWindow(form));
    for (TControl* disabled : std::vector<TControl*>{form.DifferentLocation, form.PromptUser,
                                                     form.CommandLineToRun, form.StartButton})
        EXPECT_FALSE(disabled->Enabled()) << disabled->Name();
    EXPECT_EQ(form.OpenDialog1.FileName, "telbx.001");
    EXPECT_EQ(form.SaveDialog1.DefaultExt, "EXE");
    EXPECT_EQ(form.FindControl("GroupBox4"), form.GroupBox4);
}

// Start depends on both names and on the archive being a regular file. The output is judged later,
// by the run itself, so a name in a missing folder or a bare relative name still enables the
// button.
TEST_F(GeneratorForm, StartButtonNeedsBothNamesAndAnExistingArchive) {
    WriteHostFile(dir / "a.001", "x");
    struct Case {
        std::string archive, output;
        bool enabled;
    } cases[] = {
        {"", "", false},
        {dir / "a.001", "", false},
        {"", dir / "o.exe", false},
        {dir / "missing.001", dir / "o.exe", false},
        {dir.path(), dir / "o.exe", false},               // a directory is no archive
        {dir / "a.001", dir / "missing-dir/o.exe", true}, // the output is not tested
        {dir / "a.001", "o", true},
    };
    for (const Case& c : cases) {
        // Both edits are set before the check, since the state between the two calls still belongs
        // partly to the previous case.
        form.LocateArchiveFile->SetText(c.archive);
        form.SaveExeTo->SetText(c.output);
        EXPECT_EQ(form.StartButton->Enabled(), c.enabled) << c.archive << " -> " << c.output;
    }
}

TEST_F(GeneratorForm, LocationBoxesKeepExactlyOneChecked) {
    form.DifferentLocation->SetText("D:\\OUT"); // kept while disabled

    form.DiffLocations->Click();
    EXPECT_TRUE(form.DiffLocations->Checked());
    EXPECT_FALSE(form.OrgLocations->Checked());
    EXPECT_TRUE(form.DifferentLocation->Enabled());
    EXPECT_TRUE(form.PromptUser->Enabled());
    EXPECT_FALSE(form.PromptUser->Checked());
    // Ticks PromptUser so that the switch back to the original locations has something to clear.
    // Without this click the unchecked state tested below would prove nothing.
    form.PromptUser->Click();

    form.OrgLocations->SetChecked(true); // from code: runs the same handler
    EXPECT_FALSE(form.DiffLocations->Checked());
    EXPECT_FALSE(form.DifferentLocation->Enabled());
    EXPECT_FALSE(form.PromptUser->Checked());
    EXPECT_FALSE(form.PromptUser->Enabled());
    EXPECT_EQ(form.DifferentLocation->Text(), "D:\\OUT");

    // Unchecking either box checks the other.
    form.OrgLocations->Click();
    EXPECT_TRUE(form.DiffLocations->Checked());
    EXPECT_TRUE(form.DifferentLocation->Enabled());
    form.DiffLocations->Click();
    EXPECT_TRUE(form.OrgLocations->Checked());
    EXPECT_FALSE(form.DifferentLocation->Enabled());
}

// Unlike the different location, whose text survives being disabled, the command line is erased.
// Otherwise a command typed earlier could still end up in the record although its box is no longer
// checked.
TEST_F(GeneratorForm, UncheckingRunProgramEmptiesTheCommandLine) {
    form.RunPrgAfter->Click();
    EXPECT_TRUE(form.CommandLineToRun->Enabled());
    form.CommandLineToRun->SetText("C:\\SETUP\\RUN.EXE /Q");
    form.RunPrgAfter->Click();
    EXPECT_FALSE(form.CommandLineToRun->Enabled());
    EXPECT_EQ(form.CommandLineToRun->Text(), "");
}

TEST_F(GeneratorForm, ArchiveDialogPresetsAnExistingNameAndTakesThePick) {
    WriteHostFile(dir / "a.001", "x");
    WriteHostFile(dir / "b.001", "y");
    // The output name is set first, so that picking an archive is the last thing missing and the
    // dialog's answer alone must enable Start.
    form.SaveExeTo->SetText(dir / "o.exe");

    ui.dialogAnswers.push_back(std::nullopt); // cancelled: nothing changes
    form.SearchButton->Click();
    EXPECT_EQ(form.OpenDialog1.FileName, "telbx.001");
    EXPECT_EQ(form.LocateArchiveFile->Text(), "");

    // An existing archive name decides where the dialog opens: its folder, with the trailing
    // slash, becomes InitialDir. The pick then replaces the whole text.
    form.LocateArchiveFile->SetText(dir / "a.001");
    ui.dialogAnswers.push_back(dir / "b.001");
    form.SearchButton->Click();
    EXPECT_EQ(form.OpenDialog1.InitialDir, dir.path() + "/");
    EXPECT_EQ(form.LocateArchiveFile->Text(), dir / "b.001");
    EXPECT_TRUE(form.StartButton->Enabled());
    ASSERT_EQ(ui.Count("OpenDialog"), 2u);
    EXPECT_EQ(ui.calls.back().text, "Pick a backup archive to convert");
}

TEST_F(GeneratorForm, OutputDialogAppendsTheDefaultExtension) {
    form.SaveExeTo->SetText("setup.exe");
    // The pick has no extension, so DefaultExt "EXE" is added with a dot: NEW becomes NEW.EXE.
    ui.dialogAnswers.push_back(dir / "NEW");
    form.BitBtn1->Click();
    EXPECT_EQ(form.SaveDialog1.InitialDir, ""); // the name held no directory
    EXPECT_EQ(form.SaveExeTo->Text(), dir / "NEW.EXE");
}

// A full run with each kind of setting filled in, compared byte for byte. The total is 5000 +
// 10000 + 1048 = 16048 bytes.
TEST_F(GeneratorForm, WritesStubMagicRecordArchiveAndOffsetWord) {
    Prepare(5000, 10000);
    form.SFXTitle->SetText("Setup");
    form.UserComment->SetLines({"ab", "cd"});
    form.DiffLocations->Click();
    form.DifferentLocation->SetText("D:\\OUT");
    form.RunPrgAfter->Click();
    form.CommandLineToRun->SetText("D:\\OUT\\GO.EXE");

    form.StartButton->Click();

    EXPECT_EQ(form.LastRun(), TmainForm::TRunResult::Generated);
    const auto written = ReadHostFile(dir / "SETUP.EXE");
    EXPECT_EQ(written.size(), 5000u + 10000u + 1048u);
    // The expected record is encoded from what the form itself reports, so a wrong reading of the
    // controls would appear on both sides and go unnoticed. The two checks that follow pin down
    // values that are easy to get wrong: comment lines are joined by CR LF, and the unchecked
    // location box reads as false.
    const TSfxSettings settings = form.Settings();
    EXPECT_EQ(settings.UserComment, "ab\r\ncd");
    EXPECT_FALSE(settings.OrgLocations);
    EXPECT_EQ(written, Expected(settings));
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0], "Selfextractor " + (dir / "SETUP.EXE") +
                                    " successfully generated\r\nStub: " + (dir / "pakrun32.exe") +
                                    ", for " + SystemName(ProgramSystemOf(dir / "pakrun32.exe")));
    EXPECT_EQ(LastBox(ui).type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(LastBox(ui).buttons, TMsgDlgButtons::OK);
    EXPECT_FALSE(ui.busy);

    // A self-extractor has to be runnable by its owner right after generation, so the execute
    // permission is part of the result.
    const auto perms = std::filesystem::status(dir / "SETUP.EXE").permissions();
    EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
}

// Messages are processed during a run, so Start can be pressed again
// meanwhile: that press does nothing.
TEST_F(GeneratorForm, StartPressedDuringARunIsIgnored) {
    Prepare(4096, 4096);
    int pressedDuringRun = 0;
    form.OnChanged.Add([&](TControl* sender) {
        // The counter lets the handler press Start once, at the first progress change, when the
        // run has certainly begun. If that press started a nested run, there would be a second
        // message, more cursor changes and extra progress values, and the checks below would fail.
        if (sender == form.ProgressBar && pressedDuringRun == 0) {
            ++pressedDuringRun;
            form.StartButton->Click();
        }
    });
    form.StartButton->Click();
    EXPECT_EQ(pressedDuringRun, 1);
    EXPECT_EQ(form.LastRun(), TmainForm::TRunResult::Generated);
    EXPECT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Count("BusyCursor"), 2u); // on and off, once
    EXPECT_EQ(positions, (std::vector<int>{15, 25, 60, 95, 100}));
}

TEST_F(GeneratorForm, ShowsEachStepAndTheProgressOfFourKilobytePieces) {
    // One 4096-byte piece for the stub and one for the archive, so each file adds exactly one
    // progress value.
    Prepare(4096, 4096);
    form.StartButton->Click();
    EXPECT_EQ(steps, (std::vector<std::string>{"Locate 32bit generator...", "Open files needed",
                                               "Generate extraction program", "Adding magic number",
                                               "Append backup data", "Closing files", "Ready!"}));
    // 4096 * 70 / 8192 + 25 = 60 after the stub, 95 after the archive.
    EXPECT_EQ(positions, (std::vector<int>{15, 25, 60, 95, 100}));

    // A second run starts again from 0; the bar was not reset in between.
    positions.clear();
    // The first run records no 0 because the bar already stood there and setting it again changes
    // nothing. Now it stands at 100, so the reset is seen as a change.
    form.StartButton->Click();
    EXPECT_EQ(positions, (std::vector<int>{0, 15, 25, 60, 95, 100}));
}

// Copying takes the bar from 25 to 95 in proportion to the bytes done. The two halves tell the
// rounding rules apart: always rounding up would give 43 instead of 42, and cutting off the
// fraction would give 77 instead of 78.
TEST_F(GeneratorForm, RoundsAnExactHalfToTheEvenNeighbour) {
    // Total 16384: 4096 -> 42.5 -> 42, 8192 -> 60, 12288 -> 77.5 -> 78.
    Prepare(4096, 12288);
    form.StartButton->Click();
    EXPECT_EQ(positions, (std::vector<int>{15, 25, 42, 60, 78, 95, 100}));
}

// The record stores the title's length in one byte, so 255 is the largest it can express. A title
// of 300 characters has to be cut before encoding; otherwise the length would wrap to 44.
TEST_F(GeneratorForm, CutsLongTextsTo255Characters) {
    Prepare(100, 300);
    form.SFXTitle->SetText(std::string(300, 'T'));
    form.StartButton->Click();
    const auto written = ReadHostFile(dir / "SETUP.EXE");
    std::array<std::uint8_t, SfxRecordSize> record{};
    // The record begins after the 100 bytes of stub and the 16 bytes of magic.
    std::copy_n(written.begin() + 100 + 16, SfxRecordSize, record.begin());
    // The title's length byte. It is checked raw as well as through the decoder, so that an error
    // shared by encoder and decoder cannot hide.
    EXPECT_EQ(record[1], 255);
    EXPECT_EQ(DecodeSfxRecord(record).SFXTitle, std::string(255, 'T'));
}

// The settings are checked before anything is written. A location of blanks counts as empty.
// Control characters are refused in the title, the location and the comment, including bytes from
// 0x80 upwards such as 0x9D, but the comment may keep its CR LF line breaks.
TEST_F(GeneratorForm, RefusesAnEmptyDestinationAndControlCharacters) {
    Prepare(100, 300);
    const auto fill = [this](const std::string& title, const std::string& comment,
                             const std::string& location) {
        form.SFXTitle->SetText(title);
        form.UserComment->SetText(comment);
        // The title "empty" is also a switch: it checks the box although the location is empty,
        // which a rule based on the location text alone could not express. The other cases with an
        // empty location keep the original locations, where no directory is needed.
        form.DiffLocations->SetChecked(!location.empty() || title == "empty");
        form.DifferentLocation->SetText(location);
    };
    struct Case {
        std::string title, comment, location;
        std::string refusal; // "" = generated
    };
    const std::vector<Case> cases = {
        {"empty", "", "", "Restoring to a different location needs a directory"},
        {"blank", "", "   ", "Restoring to a different location needs a directory"},
        {"Setup\x1B]0;HIJACKED\x07", "", "", "The title holds control characters"},
        {"ok", "clear\x1B[2J", "", "The comment holds control characters other than line breaks"},
        {"ok", "", "D:\\OUT\x9D", "The different location holds control characters"},
        {"ok", "line one\r\nline two", "D:\\OUT", ""},
    };
    for (const Case& c : cases) {
        ui.calls.clear();
        // The form and folder are shared by the cases, so an output left by an earlier one would
        // spoil the check that nothing was written.
        std::filesystem::remove(dir / "SETUP.EXE");
        fill(c.title, c.comment, c.location);
        form.StartButton->Click();
        if (c.refusal.empty()) {
            EXPECT_EQ(form.LastRun(), TmainForm::TRunResult::Generated) << c.title;
            continue;
        }
        EXPECT_EQ(form.LastRun(), TmainForm::TRunResult::Failed) << c.title;
        EXPECT_EQ(ui.Messages(), std::vector<std::string>{c.refusal + ". Process terminated"});
        EXPECT_FALSE(HostFileExists(dir / "SETUP.EXE")) << c.title;
    }
}

// The message gives the bare file name, not the folder that was tried. The run stops at its first
// step, so the caption still shows that step, and the busy cursor is switched off on this path
// too.
TEST_F(GeneratorForm, MissingStubIsReportedAndNothingIsWritten) {
    Prepare(100, 300);
    form.StubFile = dir / "nowhere/pakrun32.exe";
    form.StartButton->Click();
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{"The file pakrun32.exe is needed for "
                                                      "generation of self extractor. It cannot "
                                                      "be found"});
    EXPECT_EQ(LastBox(ui).type, TMsgDlgType::mtError);
    EXPECT_FALSE(HostFileExists(dir / "SETUP.EXE"));
    EXPECT_EQ(form.LastRun(), TmainForm::TRunResult::Failed);
    EXPECT_EQ(form.NameProgress->Caption(), "Locate 32bit generator...");
    EXPECT_FALSE(ui.busy);
}

// A stand-in stub for the system the tests run on: a fake stub whose first
// bytes are the test program's own header (format and processor).
std::vector<std::uint8_t> HostFakeStub(std::size_t count) {
    std::vector<std::uint8_t> bytes = FakeStub(count, 7);
    const std::vector<std::uint8_t> own = ReadHostFile(*HostPath(ModuleFileName()));
    // 64 bytes cover the header fields that identify the system. Both the test program and the
    // requested stub must be at least that long, and the rest of the fake stub, with its mark,
    // stays as it was.
    std::copy(own.begin(), own.begin() + 64, bytes.begin());
    return bytes;
}

// The same with a PE header for another system than this one.
std::vector<std::uint8_t> PeFakeStub(std::size_t count, std::uint16_t machine) {
    std::vector<std::uint8_t> bytes = FakeStub(count, 7);
    const std::vector<std::uint8_t> header = {'P',
                                              'E',
                                              0,
                                              0,
                                              static_cast<std::uint8_t>(machine),
                                              static_cast<std::uint8_t>(machine >> 8)};
    // In the PE format the 4 bytes at 0x3C hold the offset of the PE header, lowest byte first,
    // here 0x80. The signature and the machine number follow at that offset; 0x14C is stored as 4C
    // 01. The stub must therefore have at least 0x86 bytes.
    bytes[0x3C] = 0x80;
    bytes[0x3D] = bytes[0x3E] = bytes[0x3F] = 0;
    std::copy(header.begin(), header.end(), bytes.begin() + 0x80);
    return bytes;
}

TEST_F(GeneratorForm, SearchesTheDrivesForAStubItMayTrust) {
    // The drives lie in a folder that only this user may change (below the
    // build folder), so that the search sees nothing else of the host; C:
    // holds one candidate per case.
    std::string base = std::string(TELBRIX_BIN_DIR) + "/../search-XXXXXX";
    if (::mkdtemp(base.data()) == nullptr) GTEST_SKIP() << "the build folder is not writable";
    // Removes the folder when the test ends in whatever way, including an early return by the skip
    // below or a failed assertion.
    struct Remove {
        std::string path;
        ~Remove() { std::filesystem::remove_all(path); }
    } remove{base};
    if (!OnlyOwnerMayChange(base))
        GTEST_SKIP() << base << " can be changed by other users: no stub there is trusted";
    std::filesystem::create_directories(base + "/z");
    std::filesystem::create_directories(base + "/t");
    ScopedEnv tmp("TMP", base + "/t");
    Prepare(4096, 300);
    // Undoes the name set by Prepare: with an empty StubFile the run has to search the drives.
    form.StubFile.clear();
    const std::string self = SystemName(ProgramSystemOf(ModuleFileName()));
    const std::vector<std::uint8_t> good = HostFakeStub(4096);
    const std::vector<std::uint8_t> windows32 = PeFakeStub(4096, 0x14C);
    // Keeps the first 64 bytes, so the system check passes, and clears the rest along with the
    // mark. The refusal can then come only from the missing mark.
    std::vector<std::uint8_t> noMark = good;
    std::fill(noMark.begin() + 64, noMark.end(), 0);

    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> make; // folder of C:\tools\pakrun32.exe
        // Empty has two meanings, told apart by whether the file is there: a stub that is taken,
        // or no candidate at all, in which case the run fails with nothing passed over.
        std::string passedOver;                              // the reason, "" when taken
    };
    const std::vector<Case> cases = {
        {"nothing there", [](const std::string&) {}, ""},
        {"a stub for another system",
         [&](const std::string& f) { WriteHostFile(f + "/pakrun32.exe", windows32); },
         "a program for Windows i386 (PE), not for " + self},
        {"a program that is no stub",
         [&](const std::string& f) { WriteHostFile(f + "/pakrun32.exe", noMark); },
         "no TELBRIX self-extractor stub"},
        {"in a folder everybody may write to",
         [&](const std::string& f) {
             WriteHostFile(f + "/pakrun32.exe", good);
             std::filesystem::permissions(f, std::filesystem::perms::all);
         },
         "it lies in a folder that others may write to, or belongs to another user"},
        {"owned by another user",
         [&](const std::string& f) {
             WriteHostFile(f + "/pakrun32.exe", good);
             // Without root rights chown fails. The file is then removed, and the case falls back
             // to "nothing there" instead of offering a good stub that would rightly be taken.
             if (::chown((f + "/pakrun32.exe").c_str(), 4242, 4242) != 0)
                 std::filesystem::remove(f + "/pakrun32.exe"); // only root may give it away
         },
         "it lies in a folder that others may write to, or belongs to another user"},
        {"a stub for this system",
         [&](const std::string& f) { WriteHostFile(f + "/pakrun32.exe", good); }, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new folder per case, because one case opens its folder to everybody and a leftover
        // stub would be found by the next search.
        const std::string drive = base + "/c" + std::to_string(++n);
        std::filesystem::create_directories(drive + "/tools");
        c.make(drive + "/tools");
        // Maps C: to this case's folder and Z: to an empty one. It must live until the end of the
        // pass, since HostPath below resolves the same C: path.
        ScopedEnv drives("TELBRIX_DRIVES", "C=" + drive + ";Z=" + base + "/z");
        std::filesystem::remove(dir / "SETUP.EXE");
        ui.calls.clear();
        form.StartButton->Click();
        // Asked after the run and on the disk, because the chown case may or may not have left its
        // file.
        const bool there = HostFileExists(drive + "/tools/pakrun32.exe");
        if (c.passedOver.empty() && there) {
            EXPECT_EQ(form.LastRun(), TmainForm::TRunResult::Generated) << c.name;
            // Named as the host names it.
            const std::string host = *platform::HostPath("C:\\tools\\pakrun32.exe");
            EXPECT_EQ(form.UsedStub(), host + ", for " + self) << c.name;
            EXPECT_TRUE(form.StubsPassedOver().empty()) << c.name;
            EXPECT_NE(ui.Messages().back().find("\r\nStub: " + host), std::string::npos) << c.name;
            // Expected builds on the member, which still holds the stub from Prepare; the run used
            // the one found on C:.
            stub = good;
            EXPECT_EQ(ReadHostFile(dir / "SETUP.EXE"), Expected(form.Settings())) << c.name;
            continue;
        }
        EXPECT_EQ(form.LastRun(), TmainForm::TRunResult::Failed) << c.name;
        EXPECT_FALSE(HostFileExists(dir / "SETUP.EXE")) << c.name;
        EXPECT_TRUE(form.UsedStub().empty()) << c.name;
        // With no candidate on the drive there is no reason to look for, so the checks on the
        // passed-over list do not apply.
        if (!there) continue;
        EXPECT_EQ(form.StubsPassedOver(),
                  std::vector<std::string>{"C:\\tools\\pakrun32.exe: " + c.passedOver})
            << c.name;
        EXPECT_NE(form.LastErrorDetail().find(c.passedOver), std::string::npos) << c.name;
    }
}

// A volume that grows or is cut while it is copied: the run fails, writes
// no self-extractor and keeps the one there was.
TEST_F(GeneratorForm, AVolumeChangedDuringTheCopyFailsTheRun) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"grown",
         [&] { std::ofstream(dir / "TELBX.001", std::ios::app) << std::string(100, 'x'); }},
        {"cut", [&] { std::filesystem::resize_file(dir / "TELBX.001", 3000); }},
        {"cut to nothing", [&] { std::filesystem::resize_file(dir / "TELBX.001", 0); }},
    };
    for (const Case& c : cases) {
        // Restores stub and archive for each case, since the previous one damaged the archive.
        Prepare(5000, 5000);
        WriteHostFile(dir / "SETUP.EXE", "the old self-extractor");
        // A failed run leaves "Append backup data" as the last step. Without clearing, the next
        // run's first progress change could set off the hook before any copying.
        steps.clear();
        bool changed = false;
        const auto hook = form.OnChanged.Add([&](TControl* sender) {
            // Waits for the first progress change of the archive step. By then 4096 of the 5000
            // bytes have been copied, so the change falls in the middle of the file: 3000 cuts
            // into what was already read, and the 100 added bytes lie past the size noted at the
            // start.
            if (sender == form.ProgressBar && !changed && !steps.empty() &&
                steps.back() == "Append backup data") {
                changed = true;
                c.change();
            }
        });
        ui.calls.clear();
        form.StartButton->Click();
        // The hook refers to variables of this pass and must be gone before they are.
        form.OnChanged.Remove(hook);
        EXPECT_TRUE(changed) << c.name;
        EXPECT_EQ(form.LastRun(), TmainForm::TRunResult::Failed) << c.name;
        EXPECT_EQ(ui.Messages(), std::vector<std::string>{RunFailed}) << c.name;
        EXPECT_NE(form.LastErrorDetail().find("changed while it was copied"), std::string::npos)
            << c.name << ": " << form.LastErrorDetail();
        EXPECT_EQ(ReadHostFile(dir / "SETUP.EXE"), Bytes("the old self-extractor")) << c.name;
    }
}

TEST_F(GeneratorForm, FileErrorEndsTheRunWithOneMessageAndClosesItsFiles) {
    Prepare(5000, 5000);
    struct Case {
        std::string output;
        const char* why;
    } cases[] = {
        {dir / "no-such-dir/SETUP.EXE", "the output cannot be created"},
        {"/dev/full", "writing fails"},
    };
    for (const Case& c : cases) {
        if (c.output == "/dev/full" && !HostFileExists("/dev/full")) continue;
        ui.calls.clear();
        form.SaveExeTo->SetText(c.output);
        // Taken before the run so that a file left open on the failure path shows as a difference.
        const std::size_t before = OpenDescriptors();
        form.StartButton->Click();
        EXPECT_EQ(OpenDescriptors(), before) << c.why;
        EXPECT_EQ(ui.Messages(), std::vector<std::string>{RunFailed}) << c.why;
        EXPECT_EQ(form.LastRun(), TmainForm::TRunResult::Failed);
        EXPECT_NE(form.LastErrorDetail(), "") << c.why;
        EXPECT_FALSE(ui.busy);
    }
    // The step of the failure stays visible: the new file is complete, and
    // a device is never replaced by it.
    EXPECT_EQ(form.NameProgress->Caption(), "Closing files");
    EXPECT_FALSE(std::filesystem::is_regular_file("/dev/full"));
}

TEST_F(GeneratorForm, WriteFailureKeepsTheOldOutputAndLeavesNoPart) {
    Prepare(5000, 5000);
    WriteHostFile(dir / "SETUP.EXE", "the old self-extractor");
    {
        // The stub and magic end at 5016 and the record would end at 6044, so a limit of 6000
        // bytes stops the output inside the record. The inner block keeps the limit to the run
        // alone, away from the checks that follow.
        FileSizeLimit limit(6000); // the output ends inside the record
        form.StartButton->Click();
    }
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{RunFailed});
    EXPECT_EQ(form.NameProgress->Caption(), "Adding magic number");
    EXPECT_EQ(ReadHostFile(dir / "SETUP.EXE"), Bytes("the old self-extractor"));
    // Nothing beside it: the part written is removed.
    std::size_t names = 0;
    // The output is first written under another name in the same folder, so a part that was not
    // cleaned up would show here as a fourth entry.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        static_cast<void>(entry);
        ++names;
    }
    EXPECT_EQ(names, 3u); // pakrun32.exe, TELBX.001, SETUP.EXE
}

// Comparing names would catch just the first two outputs. The hard link, the symbolic link and the
// path with "/./" spell the same files differently, so the run has to compare the files' identity.
// The last two checks show that neither input was touched.
TEST_F(GeneratorForm, RefusesAnOutputThatIsTheArchiveOrTheStub) {
    Prepare(700, 900);
    std::filesystem::create_hard_link(dir / "TELBX.001", dir / "hardlink.exe");
    std::filesystem::create_symlink(dir / "pakrun32.exe", dir / "symlink.exe");
    const std::string outputs[] = {dir / "TELBX.001", dir / "pakrun32.exe", dir / "hardlink.exe",
                                   dir / "symlink.exe", dir.path() + "/./TELBX.001"};
    for (const std::string& output : outputs) {
        ui.calls.clear();
        form.SaveExeTo->SetText(output);
        form.StartButton->Click();
        ASSERT_EQ(ui.Messages().size(), 1u) << output;
        EXPECT_NE(ui.Messages()[0].find("would replace"), std::string::npos) << ui.Messages()[0];
        EXPECT_EQ(form.LastRun(), TmainForm::TRunResult::Failed);
    }
    EXPECT_EQ(ReadHostFile(dir / "TELBX.001"), archive);
    EXPECT_EQ(ReadHostFile(dir / "pakrun32.exe"), stub);
}

TEST_F(GeneratorForm, RefusesAnOutputOfTwoGibibytes) {
    Prepare(1000, 0);
    // A sparse archive that brings the output to exactly 2^31 bytes.
    std::filesystem::resize_file(dir / "TELBX.001", (std::uint64_t{1} << 31) - 1000 - 1048);
    WriteHostFile(dir / "SETUP.EXE", "old");
    form.StartButton->Click();
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_NE(ui.Messages()[0].find("2 GiB"), std::string::npos) << ui.Messages()[0];
    EXPECT_EQ(form.LastRun(), TmainForm::TRunResult::Failed);
    EXPECT_EQ(ReadHostFile(dir / "SETUP.EXE"), Bytes("old"));
}

// --- Volume sets ---------------------------------------------------------------

class GeneratorVolumeSet : public GeneratorForm {
  protected:
    // A set of files split into volumes of at most volumeSize bytes; returns
    // the volumes' host paths.
    std::vector<std::string> WriteSet(const std::string& key, std::int64_t volumeSize) {
        TWriterOptions options;
        options.Key = key;
        options.VolumeSize = volumeSize;
        TArchiveWriter writer(dir.path(), "TELBX", options);
        writer.AddFile("C:\\DATA\\ONE.BIN", RandomBytes(15000, 21));
        writer.AddFile("C:\\DATA\\TWO.BIN", RandomBytes(9000, 22));
        std::vector<std::string> volumes;
        // Write() runs once, in the loop's initialiser, and its result gives the number of
        // volumes. The names are built with a fixed "00", which holds for up to nine volumes.
        for (std::size_t n = writer.Write().size(); volumes.size() < n;)
            volumes.push_back(dir / ("TELBX.00" + std::to_string(volumes.size() + 1)));
        stub = FakeStub(3000, 7);
        WriteHostFile(dir / "pakrun32.exe", stub);
        form.StubFile = dir / "pakrun32.exe";
        form.LocateArchiveFile->SetText(dir / "TELBX.001");
        form.SaveExeTo->SetText(dir / "SETUP.EXE");
        return volumes;
    }
};

TEST_F(GeneratorVolumeSet, EmbedsEveryVolumeWithAMarkBetweenTwo) {
    struct Case {
        const char* name;
        std::string key;
    } cases[] = {{"stored", ""}, {"encrypted, payloads padded to 8", "a key of the set"}};
    for (const Case& c : cases) {
        ui.calls.clear();
        steps.clear();
        const std::vector<std::string> volumes = WriteSet(c.key, 10000);
        ASSERT_EQ(volumes.size(), 3u) << c.name;

        form.StartButton->Click();

        ASSERT_EQ(form.LastRun(), TmainForm::TRunResult::Generated) << c.name << ui.Messages()[0];
        std::vector<std::uint8_t> joined;
        for (std::size_t i = 0; i < volumes.size(); ++i) {
            // A mark goes between two volumes, not before the first or after the last: 2 bytes and
            // 81 filler bytes, 83 in all. Three volumes thus carry two marks, 166 bytes more than
            // the volumes themselves.
            if (i > 0) {
                joined.insert(joined.end(), {6, 0});
                joined.insert(joined.end(), VolumeMarkFiller(), VolumeMarkFiller() + 81);
            }
            const auto bytes = ReadHostFile(volumes[i]);
            joined.insert(joined.end(), bytes.begin(), bytes.end());
        }
        // Hands the joined bytes to Expected, which treats them like the bytes of a single
        // archive.
        archive = joined;
        EXPECT_EQ(ReadHostFile(dir / "SETUP.EXE"), Expected(form.Settings())) << c.name;
        EXPECT_EQ(ui.Messages().back().substr(0, ui.Messages().back().find('\r')),
                  "Selfextractor " + (dir / "SETUP.EXE") +
                      " successfully generated from 3 volumes");
        for (const char* step :
             {"Open files needed: 3 volumes", "Append backup data: volume 1 of 3",
              "Append backup data: volume 3 of 3"})
            EXPECT_NE(std::find(steps.begin(), steps.end(), step), steps.end()) << step;
        // The self-extractor's archive bytes count their volumes again.
        const auto written = ReadHostFile(dir / "SETUP.EXE");
        // 3000 + 16 + 1028 = 4044, where the archive bytes begin.
        const std::size_t start = stub.size() + 16 + SfxRecordSize;
        // Reads from the generated file, with offsets counted from the start of the archive part.
        // The count is cut at the end of that part, so the final offset word is never handed over
        // as archive data.
        const TRangeReader read = [&](std::int64_t offset, void* dest, std::size_t count) {
            const std::size_t n = std::min<std::size_t>(count, joined.size() - offset);
            std::copy_n(written.begin() + start + offset, n, static_cast<std::uint8_t*>(dest));
            return n;
        };
        EXPECT_EQ(CountJoinedVolumes(read, joined.size()), 3u) << c.name;
    }
}

// Damages a fresh set in one place per case. The message must name the volume at fault by its full
// path, so that the user knows which file to replace, and no output may appear.
TEST_F(GeneratorVolumeSet, RefusesASetItCannotEmbedAndWritesNothing) {
    struct Case {
        const char* name;
        std::function<void(const std::vector<std::string>&)> damage;
        std::string named; // the volume the message names
        std::string words; // and what it says
    } cases[] = {
        {"a volume before the end is missing",
         [](const std::vector<std::string>& v) { std::filesystem::remove(v[1]); }, "TELBX.002",
         "is missing"},
        {"the last volume is cut inside a record",
         [](const std::vector<std::string>& v) {
             std::filesystem::resize_file(v[2], std::filesystem::file_size(v[2]) - 3);
         },
         "TELBX.003", "ends inside a record"},
        {"the first volume is no archive",
         [this](const std::vector<std::string>& v) { WriteHostFile(v[0], RandomBytes(5000, 3)); },
         "TELBX.001", "no archive records"},
        {"the first volume is empty",
         [this](const std::vector<std::string>& v) { WriteHostFile(v[0], std::string()); },
         "TELBX.001", "does not begin with an archive header"},
    };
    for (const Case& c : cases) {
        ui.calls.clear();
        std::filesystem::remove(dir / "SETUP.EXE");
        // WriteSet runs first and rewrites the volumes, so the damage of the previous case is
        // repaired before this one is applied.
        c.damage(WriteSet("", 10000));
        form.StartButton->Click();
        EXPECT_EQ(form.LastRun(), TmainForm::TRunResult::Failed) << c.name;
        ASSERT_EQ(ui.Messages().size(), 1u) << c.name;
        const std::string message = ui.Messages()[0];
        EXPECT_NE(message.find(dir / c.named), std::string::npos) << c.name << ": " << message;
        EXPECT_NE(message.find(c.words), std::string::npos) << c.name << ": " << message;
        EXPECT_EQ(LastBox(ui).type, TMsgDlgType::mtError);
        EXPECT_FALSE(HostFileExists(dir / "SETUP.EXE")) << c.name;
    }
}

// The set is complete and undamaged here; only the choice is wrong. Starting at volume 2 would
// build a self-extractor without the data of the first volume, so the run refuses instead of going
// back to volume 1 by itself.
TEST_F(GeneratorVolumeSet, ChoosingALaterVolumeIsRefused) {
    WriteSet("", 10000);
    form.LocateArchiveFile->SetText(dir / "TELBX.002");
    form.StartButton->Click();
    EXPECT_EQ(form.LastRun(), TmainForm::TRunResult::Failed);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_NE(ui.Messages()[0].find("not the first volume of its set"), std::string::npos)
        << ui.Messages()[0];
    EXPECT_FALSE(HostFileExists(dir / "SETUP.EXE"));
}

TEST_F(GeneratorVolumeSet, ASetThatWouldReachTwoGibibytesIsRefusedBeforeItIsRead) {
    const std::vector<std::string> volumes = WriteSet("", 10000);
    // A sparse second volume that, with the first, reaches the bound: it is
    // refused on its size, before it is read.
    std::filesystem::resize_file(volumes[1], (std::uint64_t{1} << 31) - 5000);
    form.StartButton->Click();
    EXPECT_EQ(form.LastRun(), TmainForm::TRunResult::Failed);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_NE(ui.Messages()[0].find("2 GiB"), std::string::npos) << ui.Messages()[0];
    EXPECT_NE(ui.Messages()[0].find(dir / "TELBX.002"), std::string::npos) << ui.Messages()[0];
    EXPECT_FALSE(HostFileExists(dir / "SETUP.EXE"));
}

} // namespace
