#include "generator/command_line.h"

#include "common/options.h"
#include "generator/mainfo1.h"
#include "platform/paths.h"
#include "telbrix/version.h"

#include <map>
#include <optional>
#include <ostream>

namespace telbrix {

using namespace platform;

namespace {

constexpr TOptionDefinition Options[] = {
    {"--archive", true},        {"--output", true},       {"--title", true}, {"--comment", true},
    {"--restore-to", true},     {"--prompt-user", false}, {"--run", true},   {"--stub", true},
    {"--platform", true},       {"--verbose", false, "-v"}, {"--quiet", false, "-q"},
};

class UsageError {
  public:
    explicit UsageError(std::string message) : message(std::move(message)) {}
    std::string message;
};

// Typed text (UTF-8) as the Windows-1252 text of a control; a character that
// Windows-1252 cannot hold would silently become "?", so it is refused.
std::string ToControlText(const std::string& option, const std::string& utf8) {
    std::string text = Utf8ToCp1252(utf8);
    if (Cp1252ToUtf8(text) != utf8)
        throw UsageError("--" + option +
                         ": holds characters that a self-extractor cannot store (Windows-1252 "
                         "only)");
    return text;
}

void CheckLength(const std::string& option, const std::string& text, std::size_t limit) {
    if (text.size() > limit)
        throw UsageError("--" + option + ": at most " + std::to_string(limit) +
                         " characters (given " + std::to_string(text.size()) + ")");
}

// Line breaks typed into the comment (LF or CR LF) are stored as CR LF.
std::string CommentLines(const std::string& text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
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
        using TKind = TArgument::TKind;
        const std::string& arg = argument.Text;
        switch (argument.Kind) {
        case TKind::Operand:
            throw UsageError("unexpected argument: " + arg);
        case TKind::Unknown:
            if (arg.rfind("--", 0) != 0) throw UsageError("unexpected argument: " + arg);
            throw UsageError("unknown option: " + arg);
        case TKind::MissingValue:
            throw UsageError(arg + " needs a value");
        case TKind::UnexpectedValue:
            throw UsageError(arg + " takes no value");
        case TKind::Option:
            given[arg.substr(2)] = argument.Value.value_or("");
            break;
        }
    }
    return given;
}

} // namespace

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
           "                       system, " + std::string(TelbrixStubPlatform) + ")\n"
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
           "Exit status: 0 generated, 1 an error was reported, 2 wrong command line.\n";
}

int RunGeneratorCommandLine(const std::vector<std::string>& args, UiServices& ui, std::ostream& out,
                            std::ostream& err) {
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            out << GeneratorUsage();
            return ExitGenerated;
        }
        if (arg == "--version") {
            out << "pakmak32 " << TelbrixVersion << " (" << TelbrixPlatform << ")\n";
            return ExitGenerated;
        }
    }

    TmainForm form(&ui);
    bool verbose = false;
    try {
        const std::map<std::string, std::string> given = ParseOptions(args);
        auto text = [&](const char* name) -> std::optional<std::string> {
            auto it = given.find(name);
            if (it == given.end()) return std::nullopt;
            return ToControlText(name, it->second);
        };
        const auto archive = text("archive");
        const auto output = text("output");
        if (!archive || archive->empty()) throw UsageError("--archive FILE is required");
        if (!output || output->empty()) throw UsageError("--output FILE is required");
        const auto comment = text("comment");
        const auto restoreTo = text("restore-to");
        const auto run = text("run");
        if (comment) CheckLength("comment", CommentLines(*comment), form.UserComment->MaxLength);
        if (restoreTo && restoreTo->find_first_not_of(' ') == std::string::npos)
            throw UsageError("--restore-to needs a directory");
        if (restoreTo) CheckLength("restore-to", *restoreTo, form.DifferentLocation->MaxLength);
        if (run) CheckLength("run", *run, form.CommandLineToRun->MaxLength);
        if (given.count("prompt-user") && !restoreTo)
            throw UsageError("--prompt-user needs --restore-to");

        // Fill the window as a user would, through its handlers.
        form.LocateArchiveFile->SetText(*archive);
        form.SaveExeTo->SetText(*output);
        if (auto title = text("title")) form.SFXTitle->SetText(*title);
        if (comment) form.UserComment->SetText(CommentLines(*comment));
        if (restoreTo) {
            form.DiffLocations->SetChecked(true);
            form.DifferentLocation->SetText(*restoreTo);
        }
        if (given.count("prompt-user")) form.PromptUser->SetChecked(true);
        if (run) {
            form.RunPrgAfter->SetChecked(true);
            form.CommandLineToRun->SetText(*run);
        }
        if (auto stub = text("stub")) form.StubFile = *stub;
        verbose = given.count("verbose") != 0;
        if (auto platform = text("platform")) {
            // windows-x86 names the 32-bit Windows stub as well.
            if (*platform == "windows-x86") *platform = "windows";
            bool known = false;
            for (const char* name : StubPlatforms)
                known = known || *platform == name;
            if (!known)
                throw UsageError("--platform: unknown system " + *platform +
                                 " (linux, windows, windows-x64)");
            form.StubPlatform = *platform;
            form.TargetSystem = StubPlatformSystem(*platform);
        }
        if (verbose && given.count("quiet"))
            throw UsageError("--quiet and --verbose cannot be combined");
        if (const std::string problem = SettingsProblem(form.Settings()); !problem.empty())
            throw UsageError(problem);
    } catch (const UsageError& error) {
        err << "pakmak32: " << error.message << "\n"
            << "Try 'pakmak32 --help'.\n";
        return ExitUsage;
    }

    if (!form.StartButton->Enabled()) {
        // The start button stays disabled while the archive names no file.
        ui.MessageBox(TMsgDlgType::mtError,
                      "The backup archive " + form.LocateArchiveFile->Text() + " does not exist",
                      TMsgDlgButtons::OK);
        return ExitFailed;
    }
    form.StartButton->Click();
    // A failed search names what it passed over in its error detail.
    if (verbose && form.LastRun() == TmainForm::TRunResult::Generated) {
        for (const std::string& note : form.StubsPassedOver())
            err << "pakmak32: passed over " << Cp1252ToUtf8(note) << "\n";
        if (!form.UsedStub().empty())
            err << "pakmak32: stub " << Cp1252ToUtf8(form.UsedStub()) << "\n";
    }
    if (form.LastRun() == TmainForm::TRunResult::Generated) return ExitGenerated;
    if (!form.LastErrorDetail().empty())
        err << "pakmak32: " << Cp1252ToUtf8(form.LastErrorDetail()) << "\n";
    return ExitFailed;
}

} // namespace telbrix
