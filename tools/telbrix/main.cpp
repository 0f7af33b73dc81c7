// telbrix: list, test, restore and create TELBRIX archive volumes.
#include "command_line.h"
#include "commands.h"
#include "common/command_line.h"
#include "common/exit_status.h"
#include "platform/console_ui.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/text_stream.h"
#include "platform/ui.h"
#include "telbrix/version.h"

#include <string>
#include <vector>

namespace {

using telbrix::ExitError;
using telbrix::ExitUsage;

// A short English explanation of an I/O error code in a command: a backup
// reads the files it stores and writes volumes; the other commands read
// volumes, and a restore writes files.
std::string IoExplanation(int code, const std::string& command) {
    const bool backup = command == "backup";
    switch (code) {
    case 2:
        return backup ? "a file to back up is missing" : "a file is missing (a volume of the set)";
    case 3:
        return "a directory on the path is missing, is a file, or cannot be made";
    case 5:
        return backup ? "access denied: a file to back up cannot be read (check its permissions), "
                        "or a volume cannot be written"
                      : "access denied (or a symbolic link, a folder or a FIFO stands where a file "
                        "is to be written)";
    case 32:
        return "the file is in use";
    case 100:
        return "read past the end of the file";
    case 101:
        return "the disk is full";
    default:
        return "the file could not be used";
    }
}

int RunCommand(const std::vector<std::string>& args) {
    using namespace telbrix;
    using telbrix::platform::Cp1252ToUtf8;
    platform::TextOut& out = platform::StandardOutput();
    platform::TextOut& err = platform::StandardError();
    tool::CommandLine line;
    try {
        line = tool::ParseCommandLine(args);
        if (line.help) {
            out << tool::HelpText();
            return 0;
        }
        if (line.version) {
            out << "telbrix " << TelbrixVersion << " (" << TelbrixPlatform << ")\n";
            return 0;
        }
        platform::ConsoleUi ui;
        // A box with only OK is a notice: printed, and the command goes on.
        ui.SetNoticesWait(false);
        ui.SetQuiet(line.quiet);
        TLineAwareUi front(ui);
        platform::ScopedUi scopedUi(front);
        if (line.command == "list") return tool::ListCommand(line, ui);
        if (line.command == "test") return tool::TestCommand(line, ui);
        if (line.command == "restore") return tool::RestoreCommand(line, ui, front);
        return tool::BackupCommand(line);
    } catch (const TUsageError& e) {
        return ReportUsageError(err, "telbrix", e.what());
    } catch (const platform::EInOutError& e) {
        err << "telbrix: " << HostErrorText(e) << "\n"
            << "telbrix: " << IoExplanation(e.ErrorCode(), line.command) << "\n";
        return ExitError;
    } catch (const platform::Exception& e) {
        err << "telbrix: " << platform::TerminalText(e.what()) << "\n";
        return ExitError;
    } catch (const std::exception& e) {
        err << "telbrix: " << e.what() << "\n";
        return ExitError;
    }
}

// Output that did not arrive (a full disk, a closed pipe) makes the command
// fail with exit 7 unless it failed for another reason already. A reader
// that went away on purpose (`telbrix list X | head -1`) is not told so.
int CheckedOutput(int status) {
    const int output = telbrix::platform::StandardOutputError();
    if (output == 0) return status;
    if (output != telbrix::platform::OutputReaderGone)
        telbrix::platform::StandardError()
            << "telbrix: the output could not be written (standard output)\n";
    return status == 0 ? ExitError : status;
}

} // namespace

int main(int argc, char** argv) {
    // A closed output pipe does not end the program in the middle of a
    // restore: the work is finished and the exit status tells.
    telbrix::platform::IgnoreBrokenPipe();
    return CheckedOutput(RunCommand(telbrix::platform::ProgramArguments(argc, argv)));
}
