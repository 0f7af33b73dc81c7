// The self-extractor's command line: its options as one table (spelling,
// value, help text and what each sets), the reading of a call by it, and the
// program's start. The modes the options select are in modes.cpp.
#include "stub/command_line.h"

#include "common/command_line.h"
#include "common/exit_status.h"
#include "common/options.h"
#include "platform/errors.h"
#include "platform/frontend.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/text_stream.h"
#include "stub/mainstub.h"

namespace telbrix {

using namespace platform;

namespace {

using TMode = TStubOptions::TMode;

// What a call gave beyond TStubOptions, while it is read.
struct TReading {
    TStubOptions Options;
    std::optional<TMode> Query; // --info, --list or --test
    std::string QueryName;
    bool Help = false;
    bool Version = false;
    std::optional<std::string> Key;
    std::optional<std::string> KeyFile;
};

void SetQuery(TReading& r, TMode mode, const std::string& name) {
    if (r.Query && *r.Query != mode)
        throw TUsageError(r.QueryName + " and " + name + " cannot be combined");
    r.Query = mode;
    r.QueryName = name;
}

void SetTarget(TReading& r, const std::string& value) {
    if (value.empty()) throw TUsageError("--target needs a directory");
    // A character that Windows-1252 cannot hold would become "?", and a
    // path over the record's 255 characters would be cut: either would
    // name another directory.
    const std::string target = Windows1252Option("--target", value, "a path of the archive");
    if (target.size() > 255)
        throw TUsageError("--target: the directory is longer than 255 characters");
    r.Options.Target = value;
}

struct TStubOption {
    TOptionDefinition Definition;
    const char* Value; // the value's name in --help, or nullptr
    const char* Help;  // lines of --help ("\n" starts another)
    void (*Apply)(TReading& reading, const std::string& value);
};

const TStubOption Table[] = {
    {{"--info", false},
     nullptr,
     "show title, comment, destination, command line and the\n"
     "archive (its size and how many volumes went into it)",
     [](TReading& r, const std::string&) { SetQuery(r, TMode::Info, "--info"); }},
    {{"--list", false},
     nullptr,
     "list the files of the embedded archive",
     [](TReading& r, const std::string&) { SetQuery(r, TMode::List, "--list"); }},
    {{"--test", false},
     nullptr,
     "read and check every block of the archive; writes nothing",
     [](TReading& r, const std::string&) { SetQuery(r, TMode::Test, "--test"); }},
    {{"--json", false},
     nullptr,
     "with --info, --list or --test: one JSON object per line",
     [](TReading& r, const std::string&) { r.Options.Json = true; }},
    {{"--target", true},
     "DIR",
     "extract below DIR instead of the stored destination; every\n"
     "file lands below DIR (a stored path with fewer levels than\n"
     "DIR keeps its whole path after the drive)",
     [](TReading& r, const std::string& value) { SetTarget(r, value); }},
    {{"--yes", false, "-y"},
     nullptr,
     "ask nothing: overwrite existing files, confirm everything",
     [](TReading& r, const std::string&) { r.Options.Yes = true; }},
    {{"--key", true},
     "KEY",
     "the key of an encrypted archive (extract, --list, --test);\n"
     "other users of the machine can see a key given here",
     [](TReading& r, const std::string& value) { r.Key = value; }},
    {{"--key-file", true},
     "FILE",
     "read the key from the first line of FILE instead",
     [](TReading& r, const std::string& value) { r.KeyFile = value; }},
    {{"--no-run", false},
     nullptr,
     "do not run the command line after the extraction",
     [](TReading& r, const std::string&) { r.Options.NoRun = true; }},
    {{"--verbose", false, "-v"},
     nullptr,
     "name each file restored and each existing file kept",
     [](TReading& r, const std::string&) { r.Options.Verbose = true; }},
    {{"--quiet", false, "-q"},
     nullptr,
     "print errors only (--test: no line per file)",
     [](TReading& r, const std::string&) { r.Options.Quiet = true; }},
    {{"--help", false, "-h"},
     nullptr,
     "show this text",
     [](TReading& r, const std::string&) { r.Help = true; }},
    {{"--version", false},
     nullptr,
     "show the name, version and platform of the stub",
     [](TReading& r, const std::string&) { r.Version = true; }},
};

const TStubOption& OptionOf(const TOptionDefinition* definition) {
    for (const TStubOption& option : Table)
        if (option.Definition.Name == definition->Name) return option;
    return Table[0]; // not reached: every definition comes from the table
}

// The mode the options select, once they are all read.
void Conclude(TReading& r) {
    TStubOptions& options = r.Options;
    if (r.Help || r.Version) {
        options.Mode = r.Help ? TMode::Help : TMode::Version;
        return;
    }
    if (options.Quiet && options.Verbose)
        throw TUsageError("--quiet and --verbose cannot be combined");
    options.Key = ReadKeyOption(r.Key, r.KeyFile);
    const bool extracting = options.Target || options.Yes || options.NoRun;
    if (r.Query) {
        if (extracting)
            throw TUsageError(r.QueryName + " cannot be combined with --target, --yes or --no-run");
        options.Mode = *r.Query;
    } else if (extracting || options.Key) {
        options.Mode = TMode::Extract;
    }
    if (options.Json && options.Mode != TMode::Info && options.Mode != TMode::List &&
        options.Mode != TMode::Test)
        throw TUsageError("--json goes with --info, --list or --test");
}

} // namespace

std::string StubUsage(const std::string& name) {
    std::string text = "Usage: " + name +
                       " [options]\n"
                       "\n"
                       "Without options the extractor window opens on the terminal.\n"
                       "\n"
                       "Options:\n";
    for (const TStubOption& option : Table) {
        std::string spelling = option.Definition.Name;
        if (option.Value != nullptr) spelling += std::string(" ") + option.Value;
        if (option.Definition.Alias != nullptr)
            spelling += std::string(", ") + option.Definition.Alias;
        std::string help = option.Help;
        for (std::size_t at = help.find('\n'); at != std::string::npos;
             at = help.find('\n', at + 1))
            help.insert(at + 1, std::string(20, ' '));
        text += "  " + spelling +
                std::string(spelling.size() < 18 ? 18 - spelling.size() : 1, ' ') + help + "\n";
    }
    return text +
           "\n"
           "--target, --yes, --key and --no-run extract at once, without the window.\n"
           "Without a terminal nobody is asked: an existing file is kept (--yes\n"
           "replaces it), and the window needs a terminal.\n"
           "\n" +
           ExitStatusHelp(ProgramSelfExtractor);
}

std::optional<TStubOptions> ParseStubOptions(const std::vector<std::string>& args,
                                             std::string& error) {
    std::vector<TOptionDefinition> definitions;
    for (const TStubOption& option : Table)
        definitions.push_back(option.Definition);
    TReading reading;
    try {
        for (const TArgument& argument : ReadArguments(args, definitions)) {
            CheckArgument(argument);
            OptionOf(argument.Definition).Apply(reading, argument.Value.value_or(""));
        }
        Conclude(reading);
    } catch (const TUsageError& e) {
        error = e.what();
        return std::nullopt;
    }
    return reading.Options;
}

namespace {

// Output that did not arrive makes the run fail (exit 7, unless it failed for
// another reason already). A reader that went away on purpose (`--list |
// head -1`) is not told so: only the status says it.
int CheckedOutput(int status, const std::string& name) {
    const int output = StandardOutputError();
    if (output == 0) return status;
    if (output != OutputReaderGone)
        StandardError() << name << ": the output could not be written: "
                        << TerminalText(IoErrorMessage(output)) << '\n';
    return status == ExitDone ? ExitError : status;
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

// The window on the terminal, and its status: a bare stub, else how its
// last run ended (0 when the window was closed without a run).
int RunWindow() {
    TForm1 form;
    RunMainForm(form);
    if (form.Examination() == TForm1::TExamination::NoTrailer) return ExitNoArchive;
    if (form.Examination() == TForm1::TExamination::Damaged) return ExitDamagedSelfExtractor;
    return form.LastRun() == TForm1::TRunOutcome::None ? ExitDone : StubRunStatus(form);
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
    if (!options) return ReportUsageError(StandardError(), name, error);
    options->Name = name;
    // Keys cannot be read from a file or a pipe: without a terminal the
    // window would be drawn and closed at once, extracting nothing; the
    // command-line run refuses it with a message.
    if (options->Mode == TMode::Window && CanRunMainForm()) return CheckedOutput(RunWindow(), name);
    // The platform's text streams: every self-extractor carries the stub,
    // and the library's streams would add their locale machinery to each.
    ConsoleUi ui(StandardInput(), StandardOutput(), StandardError());
    return CheckedOutput(RunStubCommandLine(*options, ui, StandardOutput(), StandardError()), name);
}

} // namespace telbrix
