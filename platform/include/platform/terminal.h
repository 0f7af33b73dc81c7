// The console as the text front ends see it: what each back end provides so
// that ConsoleUi and TerminalFrontend (portable) can ask questions, draw and
// read single keys. The text itself goes through text_stream.h.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace telbrix::platform {

// Standard input is a terminal (a user can answer questions there).
bool InputIsTerminal();
// Standard output is a terminal that understands the escape sequences the
// text front ends draw with (highlighting, drawing in place, progress).
bool OutputIsTerminal();
// Standard error is a terminal (progress lines are drawn there).
bool ErrorIsTerminal();
// Whether the text front ends may draw with escape sequences: standard
// output is such a terminal, and the user has not asked for plain text
// (NO_COLOR set and not empty, or TERM=dumb). Without them the window is
// drawn as plain lines and nothing is highlighted; a progress line still
// returns with a carriage return.
bool OutputTakesEscapes();

// Columns and rows of the terminal on standard output; 80 x 24 when they
// cannot be told.
struct TTerminalSize {
    int columns = 80;
    int rows = 24;
};
TTerminalSize TerminalSize();

// Single keys from the terminal on standard input, unechoed, while the
// object lives; the terminal's previous mode afterwards.
class TRawKeys {
  public:
    TRawKeys();
    ~TRawKeys();
    TRawKeys(const TRawKeys&) = delete;
    TRawKeys& operator=(const TRawKeys&) = delete;

    // The next byte typed; nothing at the end of the input or on failure.
    std::optional<unsigned char> Next();
    // Whether another byte arrives within the given time.
    bool MoreWithin(int milliseconds);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The terminal on standard input does not show what is typed while the
// object lives (a secret); the line end still shows. However the reading
// ends, the echo comes back (POSIX: every catchable signal that ends the
// process switches it on first; a stop gives the shell the terminal as it
// was, and a continue switches the echo off again; Windows restores a
// console's mode by itself).
class TEchoOff {
  public:
    TEchoOff();
    ~TEchoOff();
    TEchoOff(const TEchoOff&) = delete;
    TEchoOff& operator=(const TEchoOff&) = delete;

  private:
    bool active_ = false;
};

// Drops what was typed on the terminal and not read yet (keys typed while a
// long handler ran were not meant for what follows it).
void DiscardTypedKeys();

// File names typed into a console file dialog, in the host's own form
// (UTF-8), and the Windows form of the choice.
// The host directory a dialog starts in: its initial directory (Windows
// form) when it names one, else the current directory.
std::string DialogBaseDir(const std::string& initialDir);
// The current directory as a host path.
std::string HostCurrentDir();
// A dialog's preset (Windows form) as the host path the user sees, in
// baseDir when it is relative.
std::string DialogPresetShown(const std::string& fileName, const std::string& baseDir);
// The Windows form of a name the user typed: a drive path as typed; a host
// path made absolute against baseDir.
std::string DialogChosenName(const std::string& typedUtf8, const std::string& baseDir);

} // namespace telbrix::platform
