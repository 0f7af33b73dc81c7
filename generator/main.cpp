// pakmak32: the generator. Without arguments it shows its window; with
// options it generates without asking (see --help).
#include "common/command_line.h"
#include "common/exit_status.h"
#include "generator/command_line.h"
#include "generator/mainfo1.h"
#include "platform/console_ui.h"
#include "platform/forms.h"
#include "platform/frontend.h"
#include "platform/system.h"
#include "platform/text_stream.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace telbrix;
    platform::SetApplicationTitle(GeneratorTitle);
    const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
    platform::TextOut& out = platform::StandardOutput();
    platform::TextOut& err = platform::StandardError();

    if (args.empty()) {
        // Keys cannot be read from a file or a pipe: without a terminal the
        // window would be drawn and closed at once, generating nothing.
        if (!platform::CanRunMainForm()) {
            err << "pakmak32: no terminal: start it with --archive FILE --output FILE, or --help\n";
            return ExitUsage;
        }
        TmainForm form;
        return platform::RunMainForm(form);
    }

    // Nobody is asked in the command-line mode: every question takes its
    // Cancel or No path.
    platform::ConsoleUi ui(platform::StandardInput(), out, err, false);
    // Its result is a plain line, not printed with --quiet; errors go to
    // standard error.
    ui.SetNoticesWait(false);
    for (const std::string& arg : args)
        if (arg == "--quiet" || arg == "-q") ui.SetQuiet(true);
    platform::ScopedUi scoped(ui);
    const int status = RunGeneratorCommandLine(args, ui, out, err);
    // Output that did not arrive makes the run fail, unless it failed
    // already; a reader that went away on purpose is not told so.
    const int output = platform::StandardOutputError();
    if (output == 0) return status;
    if (output != platform::OutputReaderGone)
        err << "pakmak32: the output could not be written (standard output)\n";
    return status == ExitDone ? ExitError : status;
}
