// The front end of the POSIX back end: the form on the terminal, over the
// process's standard streams.
#include "platform/frontend.h"

#include "platform/terminal.h"
#include "platform/terminal_frontend.h"
#include "platform/text_stream.h"

namespace telbrix::platform {

int RunMainForm(TForm& form) {
    TerminalFrontend frontend(StandardInput(), StandardOutput(), StandardError());
    ScopedUi scoped(frontend);
    const int status = frontend.Run(form);
    StandardOutput().Flush();
    return status;
}

bool CanRunMainForm() {
    return InputIsTerminal();
}

} // namespace telbrix::platform
