// The front end of this platform: the one call that shows a window.
//
// A program builds its form (a TForm created without services of its own,
// so that it talks to the user through the current ones, Ui()) and hands it
// to RunMainForm; it never names a front end itself. Each back end
// implements the call with its own front end: the terminal on POSIX, real
// windows on Windows.
#pragma once

#include "platform/forms.h"

namespace telbrix::platform {

// Shows form with this platform's front end and runs its message loop until
// the window closes or its input ends. While it runs, the front end is the
// current UiServices (Ui()). Returns the program's exit code (0).
int RunMainForm(TForm& form);

// Whether this platform's front end can show a window now: on POSIX the
// terminal front end needs a terminal on standard input (keys cannot be read
// from a file or a pipe); Windows always has its windows.
bool CanRunMainForm();

} // namespace telbrix::platform
