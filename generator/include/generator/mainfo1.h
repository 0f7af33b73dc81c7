// The generator window: four numbered steps (pick the archive volume, name
// the executable, set the extraction options, start) and the generation run,
// which writes the stub pakrun32.exe followed by the self-extractor trailer.
#pragma once

#include "platform/forms.h"
#include "sfx/sfx.h"

#include <cstdint>
#include <string>
#include <vector>

namespace telbrix {

struct TVolumeSet;

// The application title of the generator.
inline constexpr const char* GeneratorTitle = "Generator for SFX Telbrix archives";
// The name of the stub program the generator copies.
inline constexpr const char* StubFileName = "pakrun32.exe";
// The systems a self-extractor can be made for, each the name of the folder
// that holds its stub: Linux, 32-bit Windows (every Windows runs it) and
// 64-bit Windows.
inline constexpr const char* StubPlatforms[] = {"linux", "windows", "windows-x64"};
// The program format and processor of a stub for one of StubPlatforms
// (Unknown for another name): what a stub found for it must be.
TProgramSystem StubPlatformSystem(const std::string& platform);

// Why settings cannot go into a self-extractor, or "" when they can: a
// different location that is empty (the files would land in the
// self-extractor's private temporary directory and be removed with it), or
// control characters in a text (a terminal would take them for escape
// sequences; the comment may hold line breaks, CR LF).
std::string SettingsProblem(const TSfxSettings& settings);

class TmainForm : public platform::TForm {
  public:
    // ui: the services to talk to the user through (null: platform::Ui()).
    explicit TmainForm(platform::UiServices* ui = nullptr);

    // --- Controls, from top to bottom -------------------------------------
    platform::TPanel* Panel1;
    platform::TLabel* Label1;

    platform::TGroupBox* GroupBox1;
    platform::TEdit* LocateArchiveFile;
    platform::TButton* SearchButton;

    platform::TGroupBox* GroupBox2;
    platform::TEdit* SaveExeTo;
    platform::TButton* BitBtn1;

    platform::TGroupBox* GroupBox4;
    platform::TLabel* Label2;
    platform::TEdit* SFXTitle;
    platform::TLabel* Label3;
    platform::TMemo* UserComment;
    platform::TCheckBox* OrgLocations;
    platform::TCheckBox* DiffLocations;
    platform::TEdit* DifferentLocation;
    platform::TCheckBox* PromptUser;
    platform::TCheckBox* RunPrgAfter;
    platform::TEdit* CommandLineToRun;

    platform::TGroupBox* GroupBox3;
    platform::TLabel* NameProgress;
    platform::TProgressBar* ProgressBar;
    platform::TButton* StartButton;

    platform::TFileDialog OpenDialog1;
    platform::TFileDialog SaveDialog1;

    // --- Handlers ---------------------------------------------------------
    void LocateArchiveFileChange(platform::TComponent* sender);
    void SaveExeToChange(platform::TComponent* sender);
    void SearchButtonClick(platform::TComponent* sender);
    void BitBtn1Click(platform::TComponent* sender);
    void OrgLocationsClick(platform::TComponent* sender);
    void DiffLocationsClick(platform::TComponent* sender);
    void RunPrgAfterClick(platform::TComponent* sender);
    void StartButtonClick(platform::TComponent* sender);
    // StartButton is enabled exactly when both names are given and the
    // archive exists.
    void UpdateStartButton();

    // The settings record as the controls describe it.
    TSfxSettings Settings() const;

    // The stub file to copy instead of searching for pakrun32.exe (Windows
    // form or host path); empty: next to the generator, else on the drives.
    std::string StubFile;
    // The system the self-extractor is for (one of StubPlatforms); empty:
    // this one. Another system's stub is looked for in a folder of that
    // name next to the generator, then in the installed lib\telbrix\.
    std::string StubPlatform;
    // The system the self-extractor is for: a stub found beside the
    // generator, in lib/telbrix/ or on the drives is taken only when it is
    // built for it. The generator's own system unless set.
    TProgramSystem TargetSystem;
    // The stub the last run copied (empty when it found none) and the
    // candidates its search passed over, each with the reason ("X: a stub
    // for Windows i386 (PE), not for Linux x86-64 (ELF)").
    const std::string& UsedStub() const { return usedStub_; }
    const std::vector<std::string>& StubsPassedOver() const { return stubsPassedOver_; }

    enum class TRunResult { None, Generated, Failed };
    // How the last generation run ended.
    TRunResult LastRun() const { return lastRun_; }
    // What exactly failed in the last run ("Dateizugriff verweigert: X"), for
    // a report beside the message box; empty after a success.
    const std::string& LastErrorDetail() const { return lastErrorDetail_; }

  private:
    void BuildNameSteps();
    void BuildOptionsStep();
    void BuildStartStep();
    void SetUpDialogs();
    void ConnectEvents();
    // The stub file to copy, or "" when none can be found.
    std::string LocateStub();
    // Whether a stub found by the search may be copied; notes why not.
    bool FitsAsStub(const std::string& path, bool searched);
    void ShowStep(int position, const std::string& text);
    void ShowProgress(std::int64_t copied, std::int64_t total);
    void Fail(const std::string& message, const std::string& detail);
    // The steps of the generation run (generation_run.cpp). Those that
    // refuse call Fail and return false (Generate: 0); file failures are
    // raised.
    void FailNoStub();
    // The number of volumes the self-extractor was made from.
    std::size_t Generate(const std::string& stubName, const TSfxSettings& settings,
                         const std::string& outputName);
    bool CollectVolumes(std::int64_t stubSize, TVolumeSet& set);
    // Whether the output names none of the inputs.
    bool OutputSpared(const std::string& outputName, const TVolumeSet& set,
                      const std::string& stubName);
    void WriteOutput(platform::TByteFile& output, platform::TByteFile& stub, std::int64_t stubSize,
                     const TSfxSettings& settings, const TVolumeSet& set);

    bool running_ = false;
    TRunResult lastRun_ = TRunResult::None;
    std::string lastErrorDetail_;
    std::string usedStub_;
    std::vector<std::string> stubsPassedOver_;
};

} // namespace telbrix
