// The restore log: a text file of CR LF lines, opened and closed for every
// line so that it is complete on disk after each one.
#include "platform/files.h"
#include "restore/telbrix.h"

namespace telbrix {

void TTelbrix::OpenLog() {
    if (UseLogFile == NO_LOG) return;
    platform::TTextFile log(LogFileName);
    const int appendResult = log.Append();
    if (appendResult != 0 || UseLogFile == OVERWRITE_LOG) {
        if (appendResult == 0) log.Close();
        log.Rewrite(); // raises the file error when the log cannot be created
    }
    log.Close();
}

void TTelbrix::LogLine(const std::string& text) {
    if (UseLogFile == NO_LOG) return;
    platform::TTextFile log(LogFileName);
    if (log.Append() != 0) return; // a log that cannot be opened loses the line
    log.WriteLn(text);
    log.Close();
}

} // namespace telbrix
