// Unit mainstub: the extractor window TForm1 of pakrun32.exe. When shown it
// examines its own executable for the self-extractor trailer and shows the
// title, comment and destination of the settings record; Start Extraction
// restores every file with the backup component Telbrix, which reads the
// embedded archive where it lies, in the own file (nothing is copied and no
// temporary file is made), optionally runs the configured command line and
// reports how the run ended.
//
// The window never asks how it is shown: a front end (terminal, scripted
// tests, the command-line modes) renders the controls and calls the handlers.
#pragma once

#include "platform/files.h"
#include "platform/forms.h"
#include "platform/system.h"
#include "restore/telbrix.h"
#include "sfx/sfx.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace telbrix {

// The private message that starts the examination of the own file.
inline constexpr std::uint32_t WM_EXAMINE = platform::WM_USER + 77; // 1101

class TForm1 : public platform::TForm {
  public:
    // ui: the services to talk to the user through (null: platform::Ui()).
    explicit TForm1(platform::UiServices* ui = nullptr);
    // Runs FormDestroy.
    ~TForm1() override;

    // --- Controls, from top to bottom -------------------------------------
    platform::TPanel* Panel1;
    platform::TMemo* Memo1;
    platform::TGroupBox* GroupBox1;
    platform::TLabel* RestoreMessage;
    platform::TGroupBox* GroupBox2;
    platform::TProgressBar* ProgressPercent;
    platform::TLabel* RemainingTime;
    platform::TPanel* Panel2;
    platform::TButton* Button2;
    platform::TButton* Button1;
    platform::TStatusBar* StatusBar;

    // The backup component, owned by the window.
    TTelbrix* Telbrix;

    // --- Handlers ---------------------------------------------------------
    void FormShow(platform::TComponent* sender);
    void ExamineOwnFile();
    void Button2Click(platform::TComponent* sender);
    void Button1Click(platform::TComponent* sender);
    void TelbrixPercent(platform::TComponent* sender);
    void FormDestroy(platform::TComponent* sender);
    // Message WM_EXAMINE runs ExamineOwnFile.
    void HandleMessage(std::uint32_t message) override;

    // --- Examination ------------------------------------------------------
    // NoTrailer: a bare stub (or no self-extractor at all). Damaged: more
    // bytes than the stub program's image but no valid trailer at the end,
    // a self-extractor cut short or changed.
    enum class TExamination { NotYet, OpenFailed, NoTrailer, Damaged, Ready };
    TExamination Examination() const { return examination_; }
    // The settings as read (DifferentLocation as changed since).
    const TSfxSettings& Settings() const { return trailer_.Settings; }
    const TSfxTrailer& Trailer() const { return trailer_; }
    // File size minus offset word; 0 until the examination has read it.
    std::int64_t PayloadSize() const { return trailer_.PayloadSize; }
    // The file examined (Windows form).
    const std::string& OwnFile() const { return ownFile_; }
    // The embedded archive where it lies in the own file, read through the
    // handle the window keeps (valid while the window lives; after an
    // examination that found the trailer).
    TEmbeddedArchive Archive() const;

    // The destination as if the user had typed it into the change dialog,
    // with restoring to the original locations switched off (cut to 255
    // characters like every text of the settings record).
    void ChangeDestination(const std::string& location);
    // The destination typed on the command line (--target): as
    // ChangeDestination, and every file then lands below it (see
    // TTelbrix::KeepBelowTarget), which the stored destination and the
    // change dialog do not promise.
    void SetCommandLineTarget(const std::string& location);

    // --- How the last extraction run ended ---------------------------------
    enum class TRunOutcome {
        None,          // no run yet
        Done,          // every file restored ("Data extracted completly")
        NoArchive,     // nothing to extract: the own file is no self-extractor
        RestoreFailed, // Restore returned LastRestoreResult() (not 0)
        Failed,        // an error was raised; LastError() tells it
    };
    TRunOutcome LastRun() const { return lastRun_; }
    std::int32_t LastRestoreResult() const { return lastRestoreResult_; }
    const std::string& LastError() const { return lastError_; }

    // What the examination says of a cut or changed self-extractor.
    static constexpr const char* DamagedFileText =
        "This self extractor is incomplete or damaged: it is longer than the extractor program "
        "but its archive data does not end as it should (a download that stopped early, or a "
        "changed file). Get the self extractor again";
    // The message that tells the user how a restore with a result other than
    // 0 ended.
    static std::string RestoreFailureText(std::int32_t result);
    // The status while the configured command line runs.
    static constexpr const char* RunCommandStatus = "Step 4 : Wait to complete external program";

    // --- Settings of the surroundings (tests and the command-line modes) ---
    // The file to examine; empty: the running program (ModuleFileName).
    std::string OwnFileName;
    // Start the configured command line after a successful extraction.
    bool RunCommandLine = true;

  private:
    void SetStatus(const std::string& text);
    // The extraction run (extraction_run.cpp): prepare, restore (the engine
    // set up for this run and cleaned up after it), run the configured
    // command line. A step that cannot go on sets the run's outcome, tells
    // the user and returns false.
    void ExtractionRun();
    bool PrepareStep();
    bool RestoreStep();
    void CommandLineStep();
    void Fail(const std::string& message);

    platform::THandleFile ownHandle_;
    std::string ownFile_;
    TExamination examination_ = TExamination::NotYet;
    TSfxTrailer trailer_;

    bool running_ = false;
    bool belowTarget_ = false; // the destination came from the command line
    TRunOutcome lastRun_ = TRunOutcome::None;
    std::int32_t lastRestoreResult_ = 0;
    std::string lastError_;
};

} // namespace telbrix
