// Unit mainstub: the extractor window TForm1 of pakrun32.exe. When shown it
// examines its own executable for the self-extractor trailer and shows the
// title, comment and destination of the settings record; Start Extraction
// copies the embedded archive into a temporary volume in a private directory
// (with more than one processor on a second thread, ahead of the restore),
// restores every file with the backup component Telbrix, removes the
// temporary data, optionally runs the configured command line and reports how
// the run ended.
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

// Bytes read from the own file per copied piece.
inline constexpr std::size_t StubReadSize = 16384;
// The archive is copied to the temporary volume in steps of this many pieces
// of StubReadSize bytes (4 MiB).
inline constexpr std::int64_t StubCopyPiecesPerStep = 256;

// Name of the temporary volume; it matches Telbrix's ArchiveBaseName.
inline constexpr const char* TempVolumeName = "TELBX.001";

// Copy progress in whole percent: copied * 100 / payload, rounded to the
// nearest integer with an exact half going to the even neighbour. 0 for an
// empty payload.
int CopyPercent(std::int64_t copied, std::int64_t payloadSize);

class TTempVolume;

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
    enum class TExamination { NotYet, OpenFailed, NoTrailer, Ready };
    TExamination Examination() const { return examination_; }
    // The settings as read (DifferentLocation as changed since).
    const TSfxSettings& Settings() const { return trailer_.Settings; }
    const TSfxTrailer& Trailer() const { return trailer_; }
    // File size minus offset word; 0 until the examination has read it.
    std::int64_t PayloadSize() const { return trailer_.PayloadSize; }
    // The file examined (Windows form).
    const std::string& OwnFile() const { return ownFile_; }

    // The destination as if the user had typed it into the change dialog,
    // with restoring to the original locations switched off (cut to 255
    // characters like every text of the settings record).
    void ChangeDestination(const std::string& location);
    // The destination typed on the command line (--target): as
    // ChangeDestination, and every file then lands below it (see
    // TTelbrix::KeepBelowTarget), which the stored destination and the
    // change dialog do not promise.
    void SetCommandLineTarget(const std::string& location);

    // --- Pieces of the extraction run ---------------------------------------
    // The temporary directory by the environment: "TMP"; else "windir" +
    // "temp" when it can be made current; else "C:\". A path whose second
    // character is not ":" gets "C:" in front.
    std::string ChooseTempDirectory() const;
    // Makes a private directory inside tempDir and copies the archive bytes
    // of the own file into the volume TELBX.001 there (created exclusively),
    // calling progress after each piece. Raises platform::EInOutError when the
    // directory, the volume or the copy fails; nothing is left behind then.
    std::unique_ptr<TTempVolume>
    CopyToTempVolume(const std::string& tempDir, const std::function<void(std::int64_t)>& progress);

    // --- How the last extraction run ended ---------------------------------
    enum class TRunOutcome {
        None,           // no run yet
        Done,           // every file restored ("Data extracted completly")
        NoArchive,      // nothing to extract: the own file is no self-extractor
        SpaceCancelled, // the free-space question was cancelled
        RestoreFailed,  // Restore returned LastRestoreResult() (not 0)
        Failed,         // an error was raised; LastError() tells it
    };
    TRunOutcome LastRun() const { return lastRun_; }
    std::int32_t LastRestoreResult() const { return lastRestoreResult_; }
    const std::string& LastError() const { return lastError_; }
    // Temporary directory and volume of the last run (Windows form).
    const std::string& LastTempDirectory() const { return lastTempDir_; }
    const std::string& LastTempVolume() const { return lastTempVolume_; }

    // The message that tells the user how a restore with a result other than
    // 0 ended.
    static std::string RestoreFailureText(std::int32_t result);
    // The status while the configured command line runs.
    static constexpr const char* RunCommandStatus = "Step 4 : Wait to complete external program";

    // --- Settings of the surroundings (tests and the command-line modes) ---
    // The file to examine; empty: the running program (ModuleFileName).
    std::string OwnFileName;
    // Environment lookup ("TMP", "windir"); platform::GetEnvironmentVariable.
    std::function<std::string(const std::string&)> EnvironmentVariable;
    // Free bytes of a drive, -1 when unknown; platform::DiskFree.
    std::function<std::int64_t(char)> DiskFree;
    // Start the configured command line after a successful extraction.
    bool RunCommandLine = true;
    // How a step of the copy into the temporary volume moves its bytes;
    // platform::CopyFileRange.
    using TCopyRange =
        std::function<std::int64_t(platform::THandleFile&, platform::TByteFile&, std::int64_t)>;
    TCopyRange CopyRange;
    // Bytes per step of that copy.
    std::int64_t CopyStep = static_cast<std::int64_t>(StubReadSize) * StubCopyPiecesPerStep;
    // The extraction run copies the archive on a second thread ahead of the
    // restore, which starts once the first step is copied and reads only
    // what has been copied (waiting for the rest); otherwise the whole copy
    // comes first. Either way the run copies, restores, deletes the copy,
    // and reports the same outcome. At creation: whether the process may
    // run on more than one processor.
    bool CopyAhead = false;

  private:
    void SetStatus(const std::string& text);
    void ExtractionRun();
    void Fail(const std::string& message);
    // Positions the own file at the first archive byte.
    void SeekToArchive();
    // Copies the archive bytes from there into volume, CopyStep bytes at a
    // time, and calls stepDone with the count copied after each step; stops
    // early when it returns false.
    void CopySteps(TTempVolume& volume, const std::function<bool(std::int64_t)>& stepDone);
    // The copy of an extraction run that runs ahead of the restore.
    class AheadCopy;

    platform::THandleFile ownHandle_;
    std::string ownFile_;
    TExamination examination_ = TExamination::NotYet;
    TSfxTrailer trailer_;

    bool running_ = false;
    bool belowTarget_ = false; // the destination came from the command line
    TRunOutcome lastRun_ = TRunOutcome::None;
    std::int32_t lastRestoreResult_ = 0;
    std::string lastError_;
    std::string lastTempDir_;
    std::string lastTempVolume_;
};

// A private directory (mode 0700, named "TELBX-" and six random characters)
// inside a temporary directory, holding the temporary volume. Removes the
// volume and then the directory (only when empty: files restored below it
// stay) when destroyed, unless removed before.
class TTempVolume {
  public:
    // Creates the directory inside tempDir (ending in a backslash) and the
    // volume file in it, exclusively. Raises platform::EInOutError naming the
    // directory when no private directory can be made there.
    explicit TTempVolume(const std::string& tempDir);
    ~TTempVolume();
    TTempVolume(const TTempVolume&) = delete;
    TTempVolume& operator=(const TTempVolume&) = delete;

    // The private directory, ending in a backslash.
    const std::string& Directory() const { return directory_; }
    const std::string& VolumePath() const { return volumePath_; }
    platform::TByteFile& File() { return file_; }

    // Closes the volume (raises on a failed close).
    void Close();
    // Closes and deletes the volume and removes the directory when it is
    // empty. Never raises; failures are ignored.
    void Remove();

  private:
    std::string directory_;
    std::string volumePath_;
    platform::TByteFile file_;
    bool removed_ = false;
    // An interrupted run (Ctrl-C) does not leave the copy behind.
    std::unique_ptr<platform::TRemoveOnInterrupt> removeOnInterrupt_;
};

} // namespace telbrix
