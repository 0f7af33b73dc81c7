#include "stub/command_line.h"

#include "common/helpers.h"
#include "common/key_file.h"
#include "common/options.h"
#include "common/progress_line.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/frontend.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/text_stream.h"
#include "platform/utf8_text.h"
#include "restore/archive_reader.h"
#include "restore/kept_files.h"
#include "restore/key_check.h"
#include "restore/results.h"
#include "restore/volume_set.h"
#include "stub/mainstub.h"
#include "telbrix/version.h"

#include <cstdio>
#include <exception>

namespace telbrix {

using namespace platform;

namespace {

// The exit status for how the last extraction run of the window ended.
int RunStatus(const TForm1& form) {
    switch (form.LastRun()) {
    case TForm1::TRunOutcome::Done:
        return StubExitDone;
    case TForm1::TRunOutcome::RestoreFailed:
        return form.LastRestoreResult();
    case TForm1::TRunOutcome::NoArchive:
        return form.Examination() == TForm1::TExamination::Damaged ? StubExitDamagedFile
                                                                   : StubExitNoArchive;
    case TForm1::TRunOutcome::Failed:
    case TForm1::TRunOutcome::None:
        break;
    }
    return StubExitError;
}

// Forwards every service to the console, ending the progress line before
// anything else is written.
class TLineAwareUi : public UiServices {
  public:
    TLineAwareUi(ConsoleUi& console, TProgressLine& line) : console_(console), line_(line) {}

    TModalResult MessageBox(TMsgDlgType type, const std::string& text,
                            TMsgDlgButtons buttons) override {
        line_.Break();
        return console_.MessageBox(type, text, buttons);
    }
    std::string InputBox(const std::string& caption, const std::string& prompt,
                         const std::string& preset) override {
        line_.Break();
        return console_.InputBox(caption, prompt, preset);
    }
    bool InputQuery(const std::string& caption, const std::string& prompt,
                    std::string& text) override {
        line_.Break();
        // The one input box of a run asks for another temporary drive when
        // the space is short. --yes confirms overwriting, not a run that
        // would fail later: a person is asked, else the run stops before
        // anything is written.
        const bool assumeYes = console_.AssumeYes();
        console_.SetAssumeYes(false);
        const bool answered = console_.InputQuery(caption, prompt, text);
        console_.SetAssumeYes(assumeYes);
        return answered;
    }
    bool SecretQuery(const std::string& caption, const std::string& prompt,
                     std::string& text) override {
        line_.Break();
        return console_.SecretQuery(caption, prompt, text);
    }
    bool ExecuteOpenDialog(TFileDialog& dialog) override {
        line_.Break();
        return console_.ExecuteOpenDialog(dialog);
    }
    bool ExecuteSaveDialog(TFileDialog& dialog) override {
        line_.Break();
        return console_.ExecuteSaveDialog(dialog);
    }
    void ProcessMessages() override { console_.ProcessMessages(); }
    void SetBusyCursor(bool busy) override { console_.SetBusyCursor(busy); }
    void PostMessage(std::uint32_t message) override { console_.PostMessage(message); }
    void CloseMainWindow() override { console_.CloseMainWindow(); }

  private:
    ConsoleUi& console_;
    TProgressLine& line_;
};

constexpr const char* NoTerminalText = "no terminal: start it with --target DIR --yes, or --help";

// Text typed as UTF-8 survives the trip to Windows-1252 unchanged.
bool RepresentableInCp1252(const std::string& utf8) {
    return Cp1252ToUtf8(Utf8ToCp1252(utf8)) == utf8;
}

// --- --info ------------------------------------------------------------------

// How many volumes of the set went into the archive bytes: the generator puts
// a marking filler record between two joined volumes.
std::string VolumesText(const TForm1& form) {
    // Read where the archive lies, through the window's handle of the own file.
    const TEmbeddedArchive archive = form.Archive();
    const std::uint32_t volumes = CountJoinedVolumes(
        [&](std::int64_t offset, void* dest, std::size_t count) -> std::size_t {
            const std::int64_t n = archive.File->ReadAt(archive.Offset + offset, dest, count);
            return n < 0 ? 0 : static_cast<std::size_t>(n);
        },
        archive.Size);
    if (volumes == 0) return "volumes unknown (its records do not end where it ends: damaged)";
    return std::to_string(volumes) + (volumes == 1 ? " volume" : " volumes");
}

void PrintInfo(const TForm1& form, platform::TextOut& out) {
    const TSfxSettings& s = form.Settings();
    out << "Title:        " << TerminalText(s.SFXTitle) << '\n';
    out << "Comment:      ";
    const std::vector<std::string> lines = form.Memo1->Lines();
    if (lines.empty()) out << '\n';
    for (std::size_t i = 0; i < lines.size(); ++i)
        out << (i == 0 ? "" : "              ") << TerminalText(lines[i]) << '\n';
    out << "Destination:  "
        << (s.OrgLocations ? std::string("Original locations") : TerminalText(s.DifferentLocation));
    if (s.PromptUser) out << " (may be changed)";
    out << '\n';
    out << "Command line: ";
    if (s.RunPrgAfter)
        out << TerminalText(s.CommandLineToRun) << " (run after extraction)";
    else
        out << "(none)";
    out << '\n';
    out << "Archive:      " << form.Trailer().ArchiveSize << " bytes, " << VolumesText(form)
        << '\n';
}

// --- --list and --test ---------------------------------------------------------

std::string Padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Text in a column of width characters, blanks after it.
std::string LeftAligned(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

void PrintEntry(const TArchiveEntry& entry, platform::TextOut& out) {
    out << Padded(std::to_string(entry.Size), 12) << "  "
        << LeftAligned(entry.HasDetails ? DosDateTimeText(entry.DosDateTime) : "", 19) << "  "
        << (entry.HasDetails ? AttributeText(entry.Attributes) : std::string("    ")) << "  "
        << TUtf8Text::ForTerminal(entry.Path).Utf8() << (entry.Complete ? "" : "  (incomplete)") << '\n';
}

// Why a scan stopped, in the words of the extraction's messages.
std::string ScanFailureText(const TArchiveScan& scan, bool haveKey) {
    std::string text = CheckFailureText(scan.Result, haveKey);
    if (!scan.Detail.empty()) text += " (" + scan.Detail + ")";
    return text;
}

int ListOrTest(TForm1& form, const TStubOptions& options, ConsoleUi& ui, platform::TextOut& out,
               platform::TextOut& err) {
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
        out << platform::flush;
        err << ScanFailureText(mismatch, options.Key.has_value()) << '\n';
        return rrCheckMismatch;
    }

    TArchiveScan scan;
    if (options.Mode == TStubOptions::TMode::List) {
        scan = ListArchive(source);
        out << "        Size  Date       Time      Attr  Path\n";
        for (const TArchiveEntry& entry : scan.Entries)
            PrintEntry(entry, out);
        out << CountOf(scan.Entries.size(), "file") << ", " << scan.DataBytes << " bytes\n";
    } else {
        scan = TestArchive(source, [&](const TArchiveEntry& entry) {
            if (!options.Quiet) out << "OK  " << TerminalText(entry.Path) << '\n';
        });
        if (scan.Result == rrDone && !options.Quiet)
            out << CountOf(scan.Entries.size(), "file") << " tested, " << scan.DataBytes
                << " bytes, no errors\n";
    }
    if (scan.Result != rrDone) {
        out << platform::flush;
        err << ScanFailureText(scan, options.Key.has_value()) << '\n';
        return scan.Result;
    }
    return StubExitDone;
}

// --- Extraction ------------------------------------------------------------------

int Extract(TForm1& form, const TStubOptions& options, ConsoleUi& ui, TProgressLine& line,
            platform::TextOut& out, platform::TextOut& err) {
    if (options.Target) form.SetCommandLineTarget(Utf8ToCp1252(*options.Target));
    if (options.Key) {
        form.Telbrix->Encryption = true;
        form.Telbrix->EncryptionKey = *options.Key;
    }
    ui.SetAssumeYes(options.Yes);
    // --yes replaces existing files without a question each.
    if (options.Yes) form.Telbrix->Overwrite = true;
    form.RunCommandLine = !options.NoRun;
    // An existing file is kept where nobody can be asked; the count is told
    // at the end, each file only when asked for.
    TKeptFiles kept(
        *form.Telbrix, [&ui] { return ui.Interactive(); },
        [&](const std::string& target) {
            if (!options.Verbose) return;
            line.Break();
            out << platform::flush;
            err << "Kept " << TerminalText(MessagePath(target)) << ": it exists\n";
        });
    const std::size_t progress = form.OnChanged.Add([&form, &line, &out](TControl* sender) {
        // The command line is named before it runs: what runs after an
        // extraction is never a surprise, also without a terminal.
        if (sender == form.StatusBar && form.StatusBar->SimpleText() == TForm1::RunCommandStatus) {
            line.Break();
            out << "Running the command line \"" << TerminalText(form.Settings().CommandLineToRun)
                << "\"\n"
                << platform::flush;
        }
        if (sender == form.ProgressPercent || sender == form.RemainingTime ||
            sender == form.StatusBar) {
            if (form.StatusBar->SimpleText().empty()) return;
            line.Show(form.StatusBar->SimpleText(), form.ProgressPercent->Position(),
                      form.RemainingTime->Caption());
        }
    });
    // A file whose stored path names no safe place is skipped by the run;
    // the user hears of it at once.
    std::size_t unsafe = 0;
    form.Telbrix->OnUnsafePath = [&](TComponent*, const std::string& storedPath) {
        ++unsafe;
        line.Break();
        out << platform::flush;
        err << "Skipped " << TerminalText(storedPath) << ": " << TTelbrix::UnsafePathText << '\n';
    };
    form.Telbrix->OnOwnVolume = [&](TComponent*, const std::string& storedPath) {
        ++unsafe;
        line.Break();
        out << platform::flush;
        err << "Skipped " << TerminalText(storedPath) << ": " << TTelbrix::OwnVolumeText << '\n';
    };
    std::size_t notWritten = 0;
    form.Telbrix->OnCannotWrite = [&](TComponent*, const std::string& storedPath,
                                      const std::string& reason) {
        ++notWritten;
        line.Break();
        out << platform::flush;
        err << "Skipped " << TerminalText(storedPath) << ": " << TerminalText(MessagePath(reason)) << '\n';
    };
    form.Button1->Click();
    form.OnChanged.Remove(progress);
    form.Telbrix->OnUnsafePath = nullptr;
    form.Telbrix->OnOwnVolume = nullptr;
    form.Telbrix->OnCannotWrite = nullptr;
    line.Break();
    if (unsafe != 0) {
        out << platform::flush;
        err << CountOf(unsafe, "file") << " skipped for unsafe stored paths\n";
    }
    if (notWritten != 0) {
        out << platform::flush;
        err << CountOf(notWritten, "file") << " skipped: " << (notWritten == 1 ? "it" : "they")
            << " could not be written\n";
    }
    if (kept.Count() != 0 && !options.Quiet) {
        out << platform::flush;
        err << TKeptFiles::Summary(kept.Count(), "--yes") << '\n';
    }
    const int status = RunStatus(form);
    // Everything else was restored: the status says that some files were not.
    if (status == StubExitDone && unsafe + notWritten + kept.Count() != 0) return StubExitSkipped;
    return status;
}

} // namespace

std::string StubUsage(const std::string& name) {
    return "Usage: " + name +
           " [options]\n"
           "\n"
           "Without options the extractor window opens on the terminal.\n"
           "\n"
           "Options:\n"
           "  --info            show title, comment, destination, command line and the\n"
           "                    archive (its size and how many volumes went into it)\n"
           "  --list            list the files of the embedded archive\n"
           "  --test            read and check every block of the archive; writes nothing\n"
           "  --target DIR      extract below DIR instead of the stored destination; every\n"
           "                    file lands below DIR (a stored path with fewer levels than\n"
           "                    DIR keeps its whole path after the drive)\n"
           "  --yes             ask nothing: overwrite existing files, confirm everything\n"
           "  --key KEY         the key of an encrypted archive (extract, --list, --test);\n"
           "                    other users of the machine can see a key given here\n"
           "  --key-file FILE   read the key from the first line of FILE instead\n"
           "  --no-run          do not run the command line after the extraction\n"
           "  --verbose, -v     name each existing file that was kept\n"
           "  --quiet, -q       print errors only (--test: no line per file)\n"
           "  --help            show this text\n"
           "  --version         show the name, version and platform of the stub\n"
           "\n"
           "--target, --yes, --key and --no-run extract at once, without the window.\n"
           "Without a terminal nobody is asked: an existing file is kept (--yes\n"
           "replaces it), and the window needs a terminal.\n"
           "\n"
           "Exit status: 0 done; 1 cancelled; 2 wrong command line, or no terminal for\n"
           "the window; 3 or 5 the archive is damaged or incomplete; 4 the file holds no\n"
           "archive (a bare stub); 6 check value mismatch (damaged, or encrypted and no or\n"
           "a wrong key); 7 file-system or other error; 8 extracted, but files were\n"
           "skipped or kept (each skipped one named on standard error, kept ones counted);\n"
           "9 the self-extractor itself is incomplete or damaged (cut short, as by a\n"
           "download that stopped, or changed): get it again.\n";
}

std::optional<TStubOptions> ParseStubOptions(const std::vector<std::string>& args,
                                             std::string& error) {
    using TMode = TStubOptions::TMode;
    TStubOptions options;
    std::optional<TMode> query; // --info, --list or --test
    std::string queryName;
    bool help = false;
    bool version = false;
    std::optional<std::string> keyFile;

    static constexpr TOptionDefinition Definitions[] = {
        {"--help", false, "-h"}, {"--info", false},          {"--list", false},
        {"--test", false},       {"--target", true},         {"--key", true},
        {"--key-file", true},    {"--yes", false, "-y"},     {"--no-run", false},
        {"--version", false},    {"--verbose", false, "-v"}, {"--quiet", false, "-q"},
    };
    for (const TArgument& argument : ReadArguments(args, Definitions)) {
        using TKind = TArgument::TKind;
        const std::string& arg = argument.Text;
        switch (argument.Kind) {
        case TKind::Operand:
            error = arg.rfind("-", 0) == 0 ? "unknown option " + arg : "unexpected argument " + arg;
            return std::nullopt;
        case TKind::Unknown:
            // "--name=value" of an option the stub does not know.
            error = argument.Value ? arg + " takes no value" : "unknown option " + arg;
            return std::nullopt;
        case TKind::MissingValue:
            error = arg + " needs a value";
            return std::nullopt;
        case TKind::UnexpectedValue:
            error = arg + " takes no value";
            return std::nullopt;
        case TKind::Option:
            break;
        }
        const std::string name = argument.Definition->Name;
        const std::string value = argument.Value.value_or("");
        if (name == "--help") {
            help = true;
        } else if (name == "--version") {
            version = true;
        } else if (name == "--info" || name == "--list" || name == "--test") {
            const TMode mode =
                name == "--info" ? TMode::Info : (name == "--list" ? TMode::List : TMode::Test);
            if (query && *query != mode) {
                error = queryName + " and " + arg + " cannot be combined";
                return std::nullopt;
            }
            query = mode;
            queryName = arg;
        } else if (name == "--target") {
            if (value.empty()) {
                error = "--target needs a directory";
                return std::nullopt;
            }
            // A character that Windows-1252 cannot hold would become "?",
            // and a path over the record's 255 characters would be cut:
            // either would name another directory.
            if (!RepresentableInCp1252(value)) {
                error = "--target: holds characters that a path of the archive cannot hold "
                        "(Windows-1252 only)";
                return std::nullopt;
            }
            if (Utf8ToCp1252(value).size() > 255) {
                error = "--target: the directory is longer than 255 characters";
                return std::nullopt;
            }
            options.Target = value;
        } else if (name == "--key") {
            if (value.empty()) {
                error = "--key needs a key";
                return std::nullopt;
            }
            if (!RepresentableInCp1252(value)) {
                error = "--key: holds characters outside Windows-1252";
                return std::nullopt;
            }
            options.Key = Utf8ToCp1252(value);
        } else if (name == "--key-file") {
            keyFile = value;
        } else if (name == "--yes") {
            options.Yes = true;
        } else if (name == "--no-run") {
            options.NoRun = true;
        } else if (name == "--verbose") {
            options.Verbose = true;
        } else if (name == "--quiet") {
            options.Quiet = true;
        }
    }

    if (help) {
        options.Mode = TMode::Help;
        return options;
    }
    if (version) {
        options.Mode = TMode::Version;
        return options;
    }
    if (options.Quiet && options.Verbose) {
        error = "--quiet and --verbose cannot be combined";
        return std::nullopt;
    }
    if (options.Key && keyFile) {
        error = "--key and --key-file cannot be combined";
        return std::nullopt;
    }
    if (keyFile) {
        try {
            const std::string key = ReadKeyFile(Utf8ToCp1252(*keyFile));
            if (key.empty()) {
                error = "--key-file: the first line of " + *keyFile + " is empty";
                return std::nullopt;
            }
            if (!RepresentableInCp1252(key)) {
                error = "--key-file: the key holds characters outside Windows-1252";
                return std::nullopt;
            }
            options.Key = Utf8ToCp1252(key);
        } catch (const EInOutError& e) {
            error = "--key-file: " + Cp1252ToUtf8(e.Describe());
            return std::nullopt;
        }
    }
    const bool extracting = options.Target || options.Yes || options.NoRun;
    if (query) {
        if (extracting) {
            error = queryName + " cannot be combined with --target, --yes or --no-run";
            return std::nullopt;
        }
        options.Mode = *query;
    } else if (extracting || options.Key) {
        options.Mode = TMode::Extract;
    }
    return options;
}

int RunStubCommandLine(const TStubOptions& options, ConsoleUi& ui, platform::TextOut& out,
                       platform::TextOut& err, const std::string& ownFile) {
    using TMode = TStubOptions::TMode;
    if (options.Mode == TMode::Help) {
        out << StubUsage(options.Name);
        return StubExitDone;
    }
    if (options.Mode == TMode::Version) {
        out << "pakrun32 " << TelbrixVersion << " (" << TelbrixPlatform << ")\n";
        return StubExitDone;
    }

    // A box with only OK is a notice here: printed, and the run goes on.
    ui.SetNoticesWait(false);
    ui.SetQuiet(options.Quiet);
    TProgressLine line(out,
                       ui.OutputIsTerminal() && options.Mode == TMode::Extract && !options.Quiet);
    TLineAwareUi front(ui, line);
    ScopedUi scoped(front);
    try {
        TForm1 form(&front);
        form.OwnFileName = ownFile;
        // The window's own start: shown, then the posted examination.
        form.Show();
        for (std::uint32_t message : ui.TakePostedMessages())
            form.HandleMessage(message);
        switch (form.Examination()) {
        case TForm1::TExamination::Ready:
            break;
        case TForm1::TExamination::NoTrailer:
            return StubExitNoArchive;
        case TForm1::TExamination::Damaged:
            return StubExitDamagedFile;
        case TForm1::TExamination::OpenFailed:
        case TForm1::TExamination::NotYet:
            err << options.Name << ": cannot read " << TerminalText(form.OwnFile()) << '\n';
            return StubExitError;
        }

        switch (options.Mode) {
        case TMode::Info:
            PrintInfo(form, out);
            return StubExitDone;
        case TMode::List:
        case TMode::Test:
            return ListOrTest(form, options, ui, out, err);
        case TMode::Extract:
            return Extract(form, options, ui, line, out, err);
        case TMode::Window:
            // The window was asked for where it cannot run: the file was
            // examined (a bare stub says so), nothing more is done.
            err << options.Name << ": " << NoTerminalText << '\n';
            return StubExitUsage;
        case TMode::Help:
        case TMode::Version:
            break;
        }
        return StubExitUsage;
    } catch (const EInOutError& error) {
        line.Break();
        out << platform::flush;
        err << TerminalText(error.Describe()) << '\n';
        return StubExitError;
    } catch (const std::exception& error) {
        line.Break();
        out << platform::flush;
        err << TerminalText(error.what()) << '\n';
        return StubExitError;
    }
}

namespace {

// Output that did not arrive makes the run fail (exit 7, unless it failed for
// another reason already). A reader that went away on purpose (`--list |
// head -1`) is not told so: only the status says it.
int CheckedOutput(int status, const std::string& name) {
    const int output = StandardOutputError();
    if (output == 0) return status;
    if (output != OutputReaderGone)
        StandardError() << name
                        << ": the output could not be written: " << TerminalText(IoErrorMessage(output))
                        << '\n';
    return status == StubExitDone ? StubExitError : status;
}

// The file name the program was started by: "setup.exe" for
// "./dist/setup.exe"; the stub's own name when there is none.
std::string InvokedName(const std::string& invokedAs) {
    const std::size_t slash = invokedAs.find_last_of("/\\");
    std::string name = slash == std::string::npos ? invokedAs : invokedAs.substr(slash + 1);
    if (name.empty()) return "pakrun32";
    // Shown on a terminal: control characters do not reach it.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return name;
}

} // namespace

int RunStub(const std::vector<std::string>& args, const std::string& invokedAs) {
    // The generator accepts a stub only when its file carries the mark; the
    // read keeps the mark in the program (the linker drops what is unused).
    static_cast<void>(*static_cast<const volatile char*>(StubMarkText));
    // A closed output pipe ends the output, not the program: the run goes on
    // and finishes its work.
    IgnoreBrokenPipe();
    const std::string name = InvokedName(invokedAs);
    std::string error;
    std::optional<TStubOptions> options = ParseStubOptions(args, error);
    if (!options) {
        StandardError() << name << ": " << error << "\nTry '" << name
                        << " --help' for the options.\n";
        return StubExitUsage;
    }
    options->Name = name;
    if (options->Mode == TStubOptions::TMode::Window) {
        // Keys cannot be read from a file or a pipe: without a terminal the
        // window would be drawn and closed at once, extracting nothing.
        if (!CanRunMainForm()) {
            ConsoleUi ui(StandardInput(), StandardOutput(), StandardError());
            return CheckedOutput(
                RunStubCommandLine(*options, ui, StandardOutput(), StandardError()), name);
        }
        TForm1 form;
        RunMainForm(form);
        // The window's status: a bare stub, else how its last run ended
        // (0 when the window was closed without a run).
        if (form.Examination() == TForm1::TExamination::NoTrailer)
            return CheckedOutput(StubExitNoArchive, name);
        if (form.Examination() == TForm1::TExamination::Damaged)
            return CheckedOutput(StubExitDamagedFile, name);
        return CheckedOutput(
            form.LastRun() == TForm1::TRunOutcome::None ? StubExitDone : RunStatus(form), name);
    }
    // The platform's text streams: every self-extractor carries the stub,
    // and the library's streams would add their locale machinery to each.
    ConsoleUi ui(StandardInput(), StandardOutput(), StandardError());
    return CheckedOutput(RunStubCommandLine(*options, ui, StandardOutput(), StandardError()), name);
}

} // namespace telbrix
