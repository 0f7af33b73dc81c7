/*
 * Runs the generator from its options by driving a TmainForm that is never shown.
 * RunGeneratorCommandLine answers --help and --version first; otherwise ParseOptions gathers the
 * options in a map, FillForm checks them and sets the controls, and Generate clicks the start
 * button. The form's own handlers do the work, so the controls must be filled before the click,
 * and the outcome is read back from the form after it. Options that cannot be used travel as
 * TUsageError, while failures of the run are kept by the form and end in ExitError.
 */
#include "generator/command_line.h"

#include "common/command_line.h"
#include "common/exit_status.h"
#include "common/options.h"
#include "generator/mainfo1.h"
#include "platform/paths.h"
#include "telbrix/version.h"

#include <map>
#include <optional>

namespace telbrix {

using namespace platform;

namespace {

// The second field says whether a value follows, the third gives a short form. The names without
// their dashes are the keys FillForm looks up, so a renamed option must be changed there too.
constexpr TOptionDefinition Options[] = {
    {"--archive", true},      {"--output", true},
    {"--title", true},        {"--comment", true},
    {"--restore-to", true},   {"--prompt-user", false},
    {"--run", true},          {"--stub", true},
    {"--platform", true},     {"--verbose", false, "-v"},
    {"--quiet", false, "-q"},
};

// The limit itself still passes: with 255, a text of 255 characters is accepted and one of 256
// raises. size() counts characters because the texts are in Windows-1252, one byte each.
void CheckLength(const std::string& option, const std::string& text, std::size_t limit) {
    if (text.size() > limit)
        throw TUsageError("--" + option + ": at most " + std::to_string(limit) +
                          " characters (given " + std::to_string(text.size()) + ")");
}

// Line breaks typed into the comment (LF or CR LF) are stored as CR LF.
std::string CommentLines(const std::string& text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The CR of a pair is dropped and its LF then writes both characters, so CR LF is not
        // doubled. A lone CR is kept and later refused by SettingsProblem as a control character.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n')
            lines += "\r\n";
        else
            lines += text[i];
    }
    return lines;
}

// The options given, by name without "--"; a later one replaces an earlier.
std::map<std::string, std::string> ParseOptions(const std::vector<std::string>& args) {
    std::map<std::string, std::string> given;
    for (const TArgument& argument : ReadArguments(args, Options)) {
        // This check has to come first, as substr(2) takes two leading dashes for granted. An
        // option without a value is stored as an empty text, so its presence is tested with
        // count().
        CheckArgument(argument);
        given[argument.Text.substr(2)] = argument.Value.value_or("");
    }
    return given;
}

// Fills the window's controls from the options as a user would, through its
// handlers; raises TUsageError for options that cannot be used. Returns
// whether --verbose was given.
bool FillForm(TmainForm& form, const std::map<std::string, std::string>& given) {
    auto text = [&](const char* name) -> std::optional<std::string> {
        auto it = given.find(name);
        if (it == given.end()) return std::nullopt;
        return Windows1252Option(std::string("--") + name, it->second, "a self-extractor");
    };
    const auto archive = text("archive");
    const auto output = text("output");
    if (!archive || archive->empty()) throw TUsageError("--archive FILE is required");
    if (!output || output->empty()) throw TUsageError("--output FILE is required");
    const auto comment = text("comment");
    const auto restoreTo = text("restore-to");
    const auto run = text("run");
    // The limits are read from the controls, so that the window and the command line share them.
    // The comment is measured after conversion: 250 letters with 3 single LFs become 256
    // characters and exceed 255.
    if (comment) CheckLength("comment", CommentLines(*comment), form.UserComment->MaxLength);
    if (restoreTo && restoreTo->find_first_not_of(' ') == std::string::npos)
        throw TUsageError("--restore-to needs a directory");
    if (restoreTo) CheckLength("restore-to", *restoreTo, form.DifferentLocation->MaxLength);
    if (run) CheckLength("run", *run, form.CommandLineToRun->MaxLength);
    if (given.count("prompt-user") && !restoreTo)
        throw TUsageError("--prompt-user needs --restore-to");
    const bool verbose = given.count("verbose") != 0;
    if (verbose && given.count("quiet"))
        throw TUsageError("--quiet and --verbose cannot be combined");

    // Setting the names runs their change handlers, which enable the start button. An option
    // refused further down leaves a half-filled form, which does not matter because the caller
    // then returns without using it.
    form.LocateArchiveFile->SetText(*archive);
    form.SaveExeTo->SetText(*output);
    if (auto title = text("title")) form.SFXTitle->SetText(*title);
    if (comment) form.UserComment->SetText(CommentLines(*comment));
    if (restoreTo) {
        // The handler of this box clears OrgLocations and enables the directory and PromptUser, so
        // it must run before PromptUser is checked below.
        form.DiffLocations->SetChecked(true);
        form.DifferentLocation->SetText(*restoreTo);
    }
    if (given.count("prompt-user")) form.PromptUser->SetChecked(true);
    if (run) {
        form.RunPrgAfter->SetChecked(true);
        form.CommandLineToRun->SetText(*run);
    }
    if (auto stub = text("stub")) form.StubFile = *stub;
    if (auto platform = text("platform")) {
        // windows-x86 names the 32-bit Windows stub as well.
        if (*platform == "windows-x86") *platform = "windows";
        bool known = false;
        for (const char* name : StubPlatforms)
            known = known || *platform == name;
        if (!known)
            throw TUsageError("--platform: unknown system " + *platform +
                              " (linux, windows, windows-x64)");
        // The two fields belong together: StubPlatform picks the folder to search, TargetSystem is
        // what FitsAsStub compares a found stub with. With the folder alone, the stub would be
        // held against the generator's own system.
        form.StubPlatform = *platform;
        form.TargetSystem = StubPlatformSystem(*platform);
    }
    // The run repeats this check, but there a problem ends in a message box and an error status;
    // here it is still a usage error.
    if (const std::string problem = SettingsProblem(form.Settings()); !problem.empty())
        throw TUsageError(problem);
    return verbose;
}

// Presses the start button of a filled window; the exit status.
int Generate(TmainForm& form, UiServices& ui, bool verbose, TextOut& err) {
    if (!form.StartButton->Enabled()) {
        // The start button stays disabled while the archive names no file.
        ui.MessageBox(TMsgDlgType::mtError,
                      "The backup archive " + form.LocateArchiveFile->Text() + " does not exist",
                      TMsgDlgButtons::OK);
        return ExitError;
    }
    form.StartButton->Click();
    // A failed search names what it passed over in its error detail.
    if (verbose && form.LastRun() == TmainForm::TRunResult::Generated) {
        for (const std::string& note : form.StubsPassedOver())
            err << "pakmak32: passed over " << Cp1252ToUtf8(note) << "\n";
        if (!form.UsedStub().empty())
            err << "pakmak32: stub " << Cp1252ToUtf8(form.UsedStub()) << "\n";
    }
    if (form.LastRun() == TmainForm::TRunResult::Generated) return ExitDone;
    // The message itself has already gone through ui in Fail; some refusals carry no detail beyond
    // it.
    if (!form.LastErrorDetail().empty())
        err << "pakmak32: " << Cp1252ToUtf8(form.LastErrorDetail()) << "\n";
    return ExitError;
}

} // namespace

// The limits of 255 and 128 characters are written out in this text and must follow the MaxLength
// values set in BuildOptionsStep.
std::string GeneratorUsage() {
    return "Usage: pakmak32                 (the generator window on the terminal)\n"
           "       pakmak32 --archive FILE --output FILE [options]\n"
           "\n"
           "Writes a self-extractor: the stub pakrun32.exe followed by the extraction\n"
           "options and the backup archive FILE (e.g. TELBX.001) with the volumes after\n"
           "it (TELBX.002, ...) up to the one that ends the set.\n"
           "\n"
           "  --archive FILE       the first volume of the backup archive to embed\n"
           "  --output FILE        the self-extractor to write (replaced if it exists)\n"
           "  --title TEXT         title of the self-extractor's window\n"
           "  --comment TEXT       text shown before extraction; line breaks are kept\n"
           "                       (at most 255 characters)\n"
           "  --restore-to DIR     restore below DIR instead of the archived locations\n"
           "                       (at most 128 characters)\n"
           "  --prompt-user        let the user change that directory (needs --restore-to)\n"
           "  --run COMMANDLINE    run COMMANDLINE after extraction\n"
           "  --platform NAME      make the self-extractor for the system NAME: linux,\n"
           "                       windows (32-bit, runs on every Windows) or windows-x64;\n"
           "                       its stub is NAME/pakrun32.exe beside pakmak32 or in\n"
           "                       the installed lib/telbrix/NAME/ (default: this\n"
           "                       system, " +
           std::string(TelbrixStubPlatform) +
           ")\n"
           "  --stub FILE          copy FILE instead of pakrun32.exe (which is looked for\n"
           "                       next to pakmak32, in ../lib/telbrix/, then on the\n"
           "                       drives: there only a stub for this system, in a folder\n"
           "                       that no other user can write to or owns)\n"
           "  --verbose            say which stub is copied and which were passed over\n"
           "  --quiet, -q          print errors only (not the line of success)\n"
           "  --help               this text\n"
           "  --version            the name, version and platform of pakmak32\n"
           "\n"
           "Paths are host paths (/home/me/a.001) or drive paths (C:\\DATA\\A.001, mapped\n"
           "through TELBRIX_DRIVES). Texts are stored in Windows-1252.\n"
           "\n" +
           ExitStatusHelp(ProgramGenerator);
}

int RunGeneratorCommandLine(const std::vector<std::string>& args, UiServices& ui, TextOut& out,
                            TextOut& err) {
    // This pass runs before any parsing, so --help works even beside options that would be
    // refused. It looks at each argument by itself: --title --version prints the version.
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            out << GeneratorUsage();
            return ExitDone;
        }
        if (arg == "--version") {
            out << "pakmak32 " << TelbrixVersion << " (" << TelbrixPlatform << ")\n";
            return ExitDone;
        }
    }
    TmainForm form(&ui);
    bool verbose = false;
    // The options alone need this block: errors raised while generating are caught in
    // StartButtonClick and recorded in the form.
    try {
        verbose = FillForm(form, ParseOptions(args));
    } catch (const TUsageError& error) {
        return ReportUsageError(err, "pakmak32", error.what());
    }
    return Generate(form, ui, verbose, err);
}

} // namespace telbrix
