// The extraction run of the window TForm1 (Start Extraction): named steps,
// one after the other, each of which ends the run by setting its outcome at
// one place when it cannot go on. The examination of the own file and the
// window's controls are in mainstub.cpp.
#include "common/helpers.h"
#include "platform/errors.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "restore/results.h"
#include "stub/mainstub.h"
#include "window_texts.h"

#include <exception>

namespace telbrix {

using namespace platform;

namespace {

// Shows at most ten of the files a run could not write, so that the box fits
// on a screen.
std::string NotWrittenText(const std::vector<std::string>& notWritten) {
    std::string text = IntToStr(static_cast<std::int64_t>(notWritten.size())) +
                       " file(s) could not be written and were skipped:";
    for (std::size_t i = 0; i < notWritten.size() && i < 10; ++i)
        text += "\n" + notWritten[i];
    if (notWritten.size() > 10) text += "\n...";
    return text;
}

} // namespace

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
    const SingleRun run(running_);
    if (!run) return;

    BusyCursor busy(Ui());
    lastRun_ = TRunOutcome::None;
    lastRestoreResult_ = 0;
    lastError_.clear();
    ExtractionRun();
}

void TForm1::ExtractionRun() {
    if (!PrepareStep()) return;
    if (!RestoreStep()) return;
    CommandLineStep();
    lastRun_ = TRunOutcome::Done;
    SetStatus("");
    Ui().MessageBox(TMsgDlgType::mtConfirmation, "Data extracted completly", TMsgDlgButtons::OK);
}

bool TForm1::PrepareStep() {
    // Nothing is to prepare (the archive is read where it lies): the step
    // passes at once, and the bar starts from nothing for the restore.
    SetStatus("Step 1 : Prepare extraction");
    ProgressPercent->SetPosition(0);
    Ui().ProcessMessages();

    if (examination_ != TExamination::Ready) {
        // Nothing was found to extract: the own file could not be read or
        // holds no archive.
        lastRun_ = TRunOutcome::NoArchive;
        Ui().MessageBox(TMsgDlgType::mtError,
                        examination_ == TExamination::NoTrailer ? OnlyAStubText
                        : examination_ == TExamination::Damaged ? DamagedFileText
                                                                : AccessFailedText,
                        TMsgDlgButtons::OK);
        return false;
    }
    if (!trailer_.Settings.OrgLocations && IsBlank(trailer_.Settings.DifferentLocation)) {
        // A record with an empty destination: restoring "below" it would
        // put the files below the engine's stored volume directory, a place
        // nobody chose.
        Fail(NoDestinationText);
        return false;
    }
    return true;
}

bool TForm1::RestoreStep() {
    // The archive is read where it lies, in the own file, through the handle
    // kept since the examination: nothing is copied, nothing is written
    // anywhere but the restored files.
    const TEmbeddedArchive archive = Archive();
    std::vector<std::string> notWritten;
    const auto callerHandler = Telbrix->OnCannotWrite;
    std::int32_t result = rrDone;
    try {
        SetStatus("Step 2 : Restoring files");
        Ui().ProcessMessages();
        Telbrix->Language = English;
        Telbrix->EmbeddedArchive = &archive;
        Telbrix->RedirectRestore = !trailer_.Settings.OrgLocations;
        if (!trailer_.Settings.OrgLocations)
            Telbrix->RestoreTo = trailer_.Settings.DifferentLocation;
        Telbrix->KeepBelowTarget = belowTarget_ && !trailer_.Settings.OrgLocations;
        // Clean up: whichever way the restore ends, the engine forgets this
        // run's archive and gets its caller's handler back.
        struct EngineOfThisRun {
            TTelbrix& telbrix;
            const std::function<void(TComponent*, const std::string&, const std::string&)>& saved;
            ~EngineOfThisRun() {
                telbrix.OnCannotWrite = saved;
                telbrix.EmbeddedArchive = nullptr;
            }
        } engineOfThisRun{*Telbrix, callerHandler};
        // The engine asks its questions through the current front end.
        ScopedUi engineUi(Ui());
        // Files that cannot be written are skipped by the run; without a
        // caller that names them as they come (the command line), the window
        // lists them at the end.
        Telbrix->OnCannotWrite = [&](TComponent* sender, const std::string& stored,
                                     const std::string& reason) {
            notWritten.push_back(stored + ": " + reason);
            if (callerHandler) callerHandler(sender, stored, reason);
        };
        result = Telbrix->Restore();
    } catch (const EInOutError& error) {
        Fail(error.Describe());
        return false;
    } catch (const std::exception& error) {
        Fail(error.what());
        return false;
    }

    lastRestoreResult_ = result;
    if (!callerHandler && !notWritten.empty())
        Ui().MessageBox(TMsgDlgType::mtError, NotWrittenText(notWritten), TMsgDlgButtons::OK);
    if (result != rrDone) {
        // The files are incomplete: the command line is not run on them.
        lastRun_ = TRunOutcome::RestoreFailed;
        SetStatus("");
        Ui().MessageBox(TMsgDlgType::mtError, RestoreFailureText(result), TMsgDlgButtons::OK);
        return false;
    }
    return true;
}

void TForm1::CommandLineStep() {
    if (!trailer_.Settings.RunPrgAfter || !RunCommandLine) return;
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
        return;
    }
    SetStatus(RunCommandStatus);
    // The files are complete whatever the program does: its exit code and a
    // failure to start it are told, not taken as the run's result.
    std::string whyNotStarted;
    const std::int32_t code = RunAndWait(command, 5, &whyNotStarted);
    if (code < 0) {
        Ui().MessageBox(TMsgDlgType::mtError,
                        "The command line \"" + command +
                            "\" could not be started: " + whyNotStarted,
                        TMsgDlgButtons::OK);
    } else if (code != 0) {
        Ui().MessageBox(TMsgDlgType::mtInformation,
                        "The command line \"" + command + "\" ended with exit code " +
                            IntToStr(code),
                        TMsgDlgButtons::OK);
    }
}

} // namespace telbrix
