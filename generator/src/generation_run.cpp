// The generation run of the generator window (the fourth step, Start): find
// the stub, check the settings, measure the inputs and refuse what cannot
// make a sound self-extractor, then write it beside the output and put it in
// the output's place.
#include "common/helpers.h"
#include "common/percent.h"
#include "generator/mainfo1.h"
#include "new_output.h"
#include "platform/errors.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "restore/archive_format.h"
#include "restore/volume_set.h"
#include "telbrix/version.h"

#include <exception>

namespace telbrix {

using namespace platform;

namespace {

// A self-extractor keeps all sizes and offsets in 32 bits (signed for the
// stub's payload size), so it must stay below 2 GiB.
constexpr std::int64_t MaxSfxSize = std::int64_t{1} << 31;

const char* const RunFailedText =
    "During generation a file or i/o error occurred. Process terminated";

std::string Count(std::size_t n) {
    return IntToStr(static_cast<std::int64_t>(n));
}

// The archive format's filler record that marks the boundary of two volumes.
std::vector<std::uint8_t> VolumeMarkRecord() {
    std::vector<std::uint8_t> mark = {archive::TagFiller, 0};
    mark.insert(mark.end(), VolumeMarkFiller(), VolumeMarkFiller() + archive::FillerSize);
    return mark;
}

} // namespace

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
    const SingleRun run(running_);
    if (!run) return;
    lastRun_ = TRunResult::None;
    lastErrorDetail_.clear();

    ShowStep(0, "Locate 32bit generator...");
    BusyCursor busy(Ui());

    usedStub_.clear();
    const std::string stubName = LocateStub();
    if (stubName.empty() || !FileExists(stubName)) {
        FailNoStub();
        return;
    }
    const TSfxSettings settings = Settings();
    if (const std::string problem = SettingsProblem(settings); !problem.empty()) {
        Fail(problem + ". Process terminated", problem);
        return;
    }
    ShowStep(15, "Open files needed");

    const std::string outputName = SaveExeTo->Text();
    std::size_t volumes = 0;
    try {
        volumes = Generate(stubName, settings, outputName);
    } catch (const EInOutError& error) {
        // Every file opened so far has been closed on the way here, and a
        // partly written output removed.
        Fail(RunFailedText, error.Describe());
        return;
    } catch (const std::exception& error) {
        Fail(RunFailedText, error.what());
        return;
    }
    if (volumes == 0) return;

    NameProgress->SetCaption("Ready!");
    lastRun_ = TRunResult::Generated;
    Ui().MessageBox(TMsgDlgType::mtConfirmation,
                    "Selfextractor " + outputName + " successfully generated" +
                        (volumes > 1 ? " from " + Count(volumes) + " volumes" : std::string()) +
                        "\r\nStub: " + usedStub_,
                    TMsgDlgButtons::OK);
}

void TmainForm::FailNoStub() {
    std::string passedOver;
    for (const std::string& note : stubsPassedOver_)
        passedOver += (passedOver.empty() ? "passed over " : "; passed over ") + note;
    Fail("The file pakrun32.exe is needed for generation of self extractor. It cannot be found",
         passedOver.empty() && !StubPlatform.empty() && StubPlatform != TelbrixStubPlatform
             ? "no stub for " + StubPlatform + " in the folder " + StubPlatform +
                   " beside pakmak32 or in lib\\telbrix\\" + StubPlatform + " beside its folder"
             : passedOver);
}

std::size_t TmainForm::Generate(const std::string& stubName, const TSfxSettings& settings,
                                const std::string& outputName) {
    // The inputs are opened (read-only) before the output is created, so
    // that an output naming one of them, or one too large, is refused before
    // anything is written.
    TByteFile stub(stubName);
    stub.Reset(OpenKind::RegularFile);
    // Any other program (or a text) would give a "self-extractor" that
    // extracts nothing.
    if (!IsStubImage(stub)) {
        Fail("The file " + stubName +
                 " is no TELBRIX self-extractor stub (pakrun32.exe). Process terminated",
             "");
        return 0;
    }
    stub.Seek(0);
    const std::int64_t stubSize = stub.Size();
    const TProgramSystem stubSystem = ProgramSystemOf(stub);
    stub.Seek(0);
    TVolumeSet set;
    if (!CollectVolumes(stubSize, set) || !OutputSpared(outputName, set, stubName)) return 0;

    TNewOutput fresh(outputName);
    WriteOutput(fresh.File(), stub, stubSize, settings, set);
    stub.Close();
    fresh.Commit();
    // Named as the host names it (/usr/lib/telbrix/pakrun32.exe).
    const std::optional<std::string> stubHost = HostPath(stubName);
    usedStub_ = (stubHost ? Utf8ToCp1252(*stubHost) : stubName) + ", for " + SystemName(stubSystem);
    return set.Volumes.size();
}

bool TmainForm::CollectVolumes(std::int64_t stubSize, TVolumeSet& set) {
    // The archive's volumes, up to the one that ends the set, are read for
    // their record framing before anything is written: a set that could not
    // be restored from the self-extractor is refused here.
    try {
        set = CollectVolumeSet(LocateArchiveFile->Text(),
                               MaxSfxSize - stubSize - std::int64_t{SfxOverhead});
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
        return false;
    }
    if (set.Volumes.size() > 1)
        ShowStep(-1, "Open files needed: " + Count(set.Volumes.size()) + " volumes");
    return true;
}

bool TmainForm::OutputSpared(const std::string& outputName, const TVolumeSet& set,
                             const std::string& stubName) {
    for (const std::string& volume : set.Volumes) {
        if (SameFile(outputName, volume)) {
            Fail("The self extractor " + outputName +
                     " would replace the backup archive it is made from. Process terminated",
                 "");
            return false;
        }
    }
    if (SameFile(outputName, stubName)) {
        Fail("The self extractor " + outputName + " would replace the stub program " + stubName +
                 ". Process terminated",
             "");
        return false;
    }
    return true;
}

void TmainForm::WriteOutput(TByteFile& output, TByteFile& stub, std::int64_t stubSize,
                            const TSfxSettings& settings, const TVolumeSet& set) {
    TSfxContent content;
    content.Stub = &stub;
    content.StubSize = stubSize;
    content.Settings = settings;
    for (std::size_t i = 0; i < set.Volumes.size(); ++i)
        content.Volumes.push_back({set.Volumes[i], set.Sizes[i]});
    content.VolumeMark = VolumeMarkRecord();

    const std::size_t volumes = set.Volumes.size();
    const std::int64_t total = stubSize + set.JoinedSize();
    TSfxWriteReport report;
    report.Step = [&](TSfxWriteStep step, std::size_t volume) {
        switch (step) {
        case TSfxWriteStep::Stub:
            ShowStep(25, "Generate extraction program");
            break;
        case TSfxWriteStep::Header:
            ShowStep(-1, "Adding magic number");
            break;
        case TSfxWriteStep::Volume:
            ShowStep(-1, volumes == 1 ? std::string("Append backup data")
                                      : "Append backup data: volume " + Count(volume + 1) + " of " +
                                            Count(volumes));
            break;
        case TSfxWriteStep::OffsetWord:
            NameProgress->SetCaption("Closing files");
            ProgressBar->SetPosition(100);
            break;
        }
    };
    report.Progress = [&](std::int64_t written) { ShowProgress(written, total); };
    WriteSelfExtractor(output, content, report);
}

} // namespace telbrix
