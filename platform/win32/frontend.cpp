// The front end of the Windows back end: the form as a real window.
#include "platform/frontend.h"

#include "win32_ui.h"

namespace telbrix::platform {

int RunMainForm(TForm& form) {
    win32::Win32Frontend frontend;
    ScopedUi scoped(frontend);
    return frontend.Run(form);
}

bool CanRunMainForm() {
    return true;
}

} // namespace telbrix::platform
