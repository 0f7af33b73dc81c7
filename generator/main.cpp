// pakmak32: the generator. Without arguments it shows its window; with
// options it generates without asking (see --help).
#include "generator/command_line.h"
#include "generator/mainfo1.h"
#include "platform/console_ui.h"
#include "platform/forms.h"
#include "platform/frontend.h"
#include "platform/std_text_stream.h"
#include "platform/system.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace telbrix;
    platform::RouteLibraryStreams();
    platform::SetApplicationTitle(GeneratorTitle);
    const std::vector<std::string> args = platform::ProgramArguments(argc, argv);

    if (args.empty()) {
        TmainForm form;
        return platform::RunMainForm(form);
    }

    // Nobody is asked in the command-line mode: every question takes its
    // Cancel or No path.
    platform::StdTextIn in(std::cin);
    platform::StdTextOut out(std::cout);
    platform::StdTextOut err(std::cerr);
    platform::ConsoleUi ui(in, out, err, false);
    // Its result is a plain line, not printed with --quiet; errors go to
    // standard error.
    ui.SetNoticesWait(false);
    for (const std::string& arg : args)
        if (arg == "--quiet" || arg == "-q") ui.SetQuiet(true);
    platform::ScopedUi scoped(ui);
    return RunGeneratorCommandLine(args, ui, std::cout, std::cerr);
}
