// The self-extractor's command-line modes: --info, --list, --test and the
// extraction. Each fills the extractor window's controls and presses its
// buttons through the same handlers as the window on the terminal; a
// console policy answers the questions.
#include "common/command_line.h"
#include "common/exit_status.h"
#include "common/progress_line.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/terminal.h"
#include "platform/text_stream.h"
#include "restore/archive_reader.h"
#include "restore/kept_files.h"
#include "restore/key_check.h"
#include "restore/listing.h"
#include "restore/results.h"
#include "restore/volume_set.h"
#include "stub/command_line.h"
#include "stub/mainstub.h"
#include "telbrix/version.h"

namespace telbrix {

using namespace platform;

int StubRunStatus(const TForm1& form) {
    switch (form.LastRun()) {
    case TForm1::TRunOutcome::Done:
        return ExitDone;
    case TForm1::TRunOutcome::RestoreFailed:
        return form.LastRestoreResult();
    case TForm1::TRunOutcome::NoArchive:
        return form.Examination() == TForm1::TExamination::Damaged ? ExitDamagedSelfExtractor
                                                                   : ExitNoArchive;
    case TForm1::TRunOutcome::Failed:
    case TForm1::TRunOutcome::None:
        break;
    }
    return ExitError;
}

namespace {

constexpr const char* NoTerminalText = "no terminal: start it with --target DIR --yes, or --help";

// A text from the archive or the settings as the terminal may show it.
std::string Shown(const std::string& cp1252) {
    return TerminalText(cp1252);
}

// --- --info ------------------------------------------------------------------

// How many volumes of the set went into the archive bytes (0: unknown): the
// generator puts a marking filler record between two joined volumes.
std::uint32_t JoinedVolumes(const TForm1& form) {
    // Read where the archive lies, through the window's handle of the own file.
    const TEmbeddedArchive archive = form.Archive();
    return CountJoinedVolumes(
        [&](std::int64_t offset, void* dest, std::size_t count) -> std::size_t {
            const std::int64_t n = archive.File->ReadAt(archive.Offset + offset, dest, count);
            return n < 0 ? 0 : static_cast<std::size_t>(n);
        },
        archive.Size);
}

std::string VolumesText(std::uint32_t volumes) {
    if (volumes == 0) return "volumes unknown (its records do not end where it ends: damaged)";
    return std::to_string(volumes) + (volumes == 1 ? " volume" : " volumes");
}

void PrintInfo(const TForm1& form, TextOut& out) {
    const TSfxSettings& s = form.Settings();
    out << "Title:        " << Shown(s.SFXTitle) << '\n';
    out << "Comment:      ";
    const std::vector<std::string> lines = form.Memo1->Lines();
    if (lines.empty()) out << '\n';
    for (std::size_t i = 0; i < lines.size(); ++i)
        out << (i == 0 ? "" : "              ") << Shown(lines[i]) << '\n';
    out << "Destination:  "
        << (s.OrgLocations ? std::string("Original locations") : Shown(s.DifferentLocation));
    if (s.PromptUser) out << " (may be changed)";
    out << '\n';
    out << "Command line: ";
    if (s.RunPrgAfter)
        out << Shown(s.CommandLineToRun) << " (run after extraction)";
    else
        out << "(none)";
    out << '\n';
    out << "Archive:      " << form.Trailer().ArchiveSize << " bytes, "
        << VolumesText(JoinedVolumes(form)) << '\n';
}

// The same as one JSON object on one line.
void PrintInfoJson(const TForm1& form, TextOut& out) {
    const TSfxSettings& s = form.Settings();
    const auto text = [](const std::string& cp1252) { return JsonString(Cp1252ToUtf8(cp1252)); };
    std::string comment;
    for (const std::string& line : form.Memo1->Lines())
        comment += (comment.empty() ? "" : "\n") + line;
    const std::uint32_t volumes = JoinedVolumes(form);
    out << "{\"title\":" << text(s.SFXTitle) << ",\"comment\":" << text(comment)
        << ",\"destination\":" << (s.OrgLocations ? "null" : text(s.DifferentLocation))
        << ",\"destination_may_change\":" << (s.PromptUser ? "true" : "false")
        << ",\"command_line\":" << (s.RunPrgAfter ? text(s.CommandLineToRun) : "null")
        << ",\"archive_bytes\":" << form.Trailer().ArchiveSize << ",\"volumes\":";
    if (volumes == 0)
        out << "null";
    else
        out << volumes;
    out << "}\n";
}

// --- --list and --test ---------------------------------------------------------

// Why a scan stopped, in the words of the extraction's messages.
std::string ScanFailureText(const TArchiveScan& scan, bool haveKey) {
    std::string text = CheckFailureText(scan.Result, haveKey);
    if (!scan.Detail.empty()) text += " (" + scan.Detail + ")";
    return text;
}

int ScanFailed(const TArchiveScan& scan, const TStubOptions& options, TextOut& out, TextOut& err) {
    out << flush;
    err << ScanFailureText(scan, options.Key.has_value()) << '\n';
    return scan.Result;
}

int ListOrTest(TForm1& form, const TStubOptions& options, ConsoleUi& ui, TextOut& out,
               TextOut& err) {
    // The archive is read where it lies, in the self-extractor's own file.
    const TEmbeddedArchive archive = form.Archive();
    TArchiveSource source;
    source.Embedded = &archive;
    source.Encryption = options.Key.has_value();
    source.EncryptionKey = options.Key.value_or("");

    // A test checks the first block before all others, and asks for the key
    // that it needs where a person can answer; a list needs the key only
    // for the framing of the blocks, and asks only where a person can answer.
    const bool listing = options.Mode == TStubOptions::TMode::List;
    if ((!listing || (!options.Key && ui.Interactive())) && !EnsureKey(source, Ui())) {
        TArchiveScan mismatch;
        mismatch.Result = rrCheckMismatch;
        return ScanFailed(mismatch, options, out, err);
    }

    TArchiveScan scan;
    if (listing) {
        scan = ListArchive(source);
        if (!options.Json) out << ListingHeader();
        for (const TArchiveEntry& entry : scan.Entries)
            out << (options.Json ? EntryJson(entry) : ListingLine(entry));
        if (!options.Json) out << ListingTotal(scan.Entries.size(), scan.DataBytes);
    } else {
        scan = TestArchive(source, [&](const TArchiveEntry& entry) {
            if (options.Json)
                out << EntryJson(entry, "ok");
            else if (!options.Quiet)
                out << TestedLine(entry);
        });
        if (scan.Result == rrDone && !options.Quiet && !options.Json)
            out << TestedTotal(scan.Entries.size(), scan.DataBytes);
    }
    if (scan.Result != rrDone) return ScanFailed(scan, options, out, err);
    return ExitDone;
}

// --- Extraction ------------------------------------------------------------------

// What an extraction tells on the command line besides the window's own
// messages: the files it skipped or kept, and with --verbose every file.
class TExtractionReport {
  public:
    TExtractionReport(TForm1& form, const TStubOptions& options, TProgressLine& line, TextOut& out,
                      TextOut& err)
        : form_(form), options_(options), line_(line), out_(out), err_(err) {
        TTelbrix& run = *form.Telbrix;
        run.OnUnsafePath = [this](TComponent*, const std::string& stored) {
            Skipped(unsafe_, stored, TTelbrix::UnsafePathText);
        };
        run.OnOwnVolume = [this](TComponent*, const std::string& stored) {
            Skipped(unsafe_, stored, TTelbrix::OwnVolumeText);
        };
        run.OnCannotWrite = [this](TComponent*, const std::string& stored,
                                   const std::string& reason) {
            Skipped(notWritten_, stored, Shown(MessagePath(reason)));
        };
        run.OnReady = [this](TComponent*) { NameRestored(); };
        run.OnNextFile = [this](TComponent*) {
            NameRestored();
            pending_ = form_.Telbrix->FileAtWork;
        };
    }
    ~TExtractionReport() {
        TTelbrix& run = *form_.Telbrix;
        run.OnUnsafePath = nullptr;
        run.OnOwnVolume = nullptr;
        run.OnCannotWrite = nullptr;
        run.OnNextFile = nullptr;
        run.OnReady = nullptr;
    }
    TExtractionReport(const TExtractionReport&) = delete;
    TExtractionReport& operator=(const TExtractionReport&) = delete;

    // An existing file kept (named with --verbose only).
    void Kept(const std::string& target) {
        pending_.clear();
        if (!options_.Verbose) return;
        Note("Kept " + ShownHostPath(target) + ": it exists");
    }
    // The run ended with status: the last file is named, the skipped ones
    // counted.
    void Finish(int status) {
        if (status == ExitDone) NameRestored();
        if (unsafe_ != 0) Note(CountOf(unsafe_, "file") + " skipped for unsafe stored paths");
        if (notWritten_ != 0)
            Note(CountOf(notWritten_, "file") + " skipped: " + (notWritten_ == 1 ? "it" : "they") +
                 " could not be written");
    }
    std::size_t Skipped() const { return unsafe_ + notWritten_; }

  private:
    void Note(const std::string& text) {
        line_.Break();
        out_ << flush;
        err_ << text << '\n';
    }
    void Skipped(std::size_t& count, const std::string& stored, const std::string& why) {
        ++count;
        pending_.clear();
        Note("Skipped " + Shown(stored) + ": " + why);
    }
    // The file before the one now read was written whole.
    void NameRestored() {
        if (options_.Verbose && !pending_.empty()) {
            line_.Break();
            out_ << "Restored " << Shown(pending_) << '\n';
        }
        pending_.clear();
    }

    TForm1& form_;
    const TStubOptions& options_;
    TProgressLine& line_;
    TextOut& out_;
    TextOut& err_;
    std::size_t unsafe_ = 0;
    std::size_t notWritten_ = 0;
    std::string pending_; // stored path of the file being written
};

// Shows the run's progress on the line, and names the command line before it
// runs: what runs after an extraction is never a surprise, also without a
// terminal.
std::size_t FollowProgress(TForm1& form, TProgressLine& line, TextOut& out) {
    return form.OnChanged.Add([&form, &line, &out](TControl* sender) {
        if (sender == form.StatusBar && form.StatusBar->SimpleText() == TForm1::RunCommandStatus) {
            line.Break();
            out << "Running the command line \"" << Shown(form.Settings().CommandLineToRun)
                << "\"\n"
                << flush;
        }
        if (sender == form.ProgressPercent || sender == form.RemainingTime ||
            sender == form.StatusBar) {
            if (form.StatusBar->SimpleText().empty()) return;
            line.Show(form.StatusBar->SimpleText(), form.ProgressPercent->Position(),
                      form.RemainingTime->Caption());
        }
    });
}

int Extract(TForm1& form, const TStubOptions& options, ConsoleUi& ui, TProgressLine& line,
            TextOut& out, TextOut& err) {
    if (options.Target) form.SetCommandLineTarget(Utf8ToCp1252(*options.Target));
    if (options.Key) {
        form.Telbrix->Encryption = true;
        form.Telbrix->EncryptionKey = *options.Key;
    }
    ui.SetAssumeYes(options.Yes);
    // --yes replaces existing files without a question each.
    if (options.Yes) form.Telbrix->Overwrite = true;
    form.RunCommandLine = !options.NoRun;
    TExtractionReport report(form, options, line, out, err);
    // An existing file is kept where nobody can be asked; the count is told
    // at the end, each file only when asked for.
    TKeptFiles kept(
        *form.Telbrix, [&ui] { return ui.Interactive(); },
        [&report](const std::string& target) { report.Kept(target); });
    const std::size_t progress = FollowProgress(form, line, out);
    form.Button1->Click();
    form.OnChanged.Remove(progress);
    line.Break();
    const int status = StubRunStatus(form);
    report.Finish(status);
    if (kept.Count() != 0 && !options.Quiet) {
        out << flush;
        err << TKeptFiles::Summary(kept.Count(), "--yes") << '\n';
    }
    // Everything else was restored: the status says that some files were not.
    if (status == ExitDone && report.Skipped() + kept.Count() != 0) return ExitIncomplete;
    return status;
}

// The examination of the own file, as the window starts it: ExitDone when
// it holds an archive, else the status of what it holds.
int Examine(TForm1& form, ConsoleUi& ui, const TStubOptions& options, TextOut& err) {
    form.Show();
    for (std::uint32_t message : ui.TakePostedMessages())
        form.HandleMessage(message);
    switch (form.Examination()) {
    case TForm1::TExamination::Ready:
        return ExitDone;
    case TForm1::TExamination::NoTrailer:
        return ExitNoArchive;
    case TForm1::TExamination::Damaged:
        return ExitDamagedSelfExtractor;
    case TForm1::TExamination::OpenFailed:
    case TForm1::TExamination::NotYet:
        break;
    }
    err << options.Name << ": cannot read " << ShownHostPath(form.OwnFile()) << '\n';
    return ExitError;
}

int RunMode(TForm1& form, const TStubOptions& options, ConsoleUi& ui, TProgressLine& line,
            TextOut& out, TextOut& err) {
    using TMode = TStubOptions::TMode;
    switch (options.Mode) {
    case TMode::Info:
        if (options.Json)
            PrintInfoJson(form, out);
        else
            PrintInfo(form, out);
        return ExitDone;
    case TMode::List:
    case TMode::Test:
        return ListOrTest(form, options, ui, out, err);
    case TMode::Extract:
        return Extract(form, options, ui, line, out, err);
    case TMode::Window:
        // The window was asked for where it cannot run: the file was
        // examined (a bare stub says so), nothing more is done.
        err << options.Name << ": " << NoTerminalText << '\n';
        return ExitUsage;
    case TMode::Help:
    case TMode::Version:
        break;
    }
    return ExitUsage;
}

} // namespace

int RunStubCommandLine(const TStubOptions& options, ConsoleUi& ui, TextOut& out, TextOut& err,
                       const std::string& ownFile) {
    using TMode = TStubOptions::TMode;
    if (options.Mode == TMode::Help) {
        out << StubUsage(options.Name);
        return ExitDone;
    }
    if (options.Mode == TMode::Version) {
        out << "pakrun32 " << TelbrixVersion << " (" << TelbrixPlatform << ")\n";
        return ExitDone;
    }

    // A box with only OK is a notice here: printed, and the run goes on.
    ui.SetNoticesWait(false);
    ui.SetQuiet(options.Quiet);
    // Progress only on a terminal, on standard error.
    TProgressLine line(err, ErrorIsTerminal() && options.Mode == TMode::Extract && !options.Quiet);
    TLineAwareUi front(ui, &line);
    ScopedUi scoped(front);
    try {
        TForm1 form(&front);
        form.OwnFileName = ownFile;
        if (const int examined = Examine(form, ui, options, err); examined != ExitDone)
            return examined;
        return RunMode(form, options, ui, line, out, err);
    } catch (const EInOutError& error) {
        line.Break();
        out << flush;
        err << HostErrorText(error) << '\n';
        return ExitError;
    } catch (const std::exception& error) {
        line.Break();
        out << flush;
        err << Shown(error.what()) << '\n';
        return ExitError;
    }
}

} // namespace telbrix
