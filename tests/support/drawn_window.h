// A window as the terminal front end draws it: plain text, 80 columns, one
// line each, for golden files of the windows.
#pragma once

#include "platform/terminal_frontend.h"
#include "platform/text_stream.h"

#include <string>

namespace telbrix::testing {

inline std::string DrawnWindow(const platform::TForm& form) {
    platform::StringIn in;
    platform::StringOut out;
    platform::StringOut err;
    const platform::TerminalFrontend drawer(in, out, err, false, false, 80);
    std::string text;
    for (const std::string& line : drawer.Render(form))
        text += line + "\n";
    return text;
}

} // namespace telbrix::testing
