// The exit statuses.
#include "common/exit_status.h"

namespace telbrix {

namespace {

constexpr unsigned All = ProgramTelbrix | ProgramGenerator | ProgramSelfExtractor;
constexpr unsigned Readers = ProgramTelbrix | ProgramSelfExtractor;

constexpr TExitStatus Table[] = {
    {ExitDone, All, "done: everything was done"},
    {ExitCancelled, Readers, "cancelled"},
    {ExitUsage, ProgramTelbrix, "wrong command line"},
    {ExitUsage, ProgramGenerator | ProgramSelfExtractor,
     "wrong command line, or no terminal for the window"},
    {ExitDamaged, Readers,
     "invalid record sequence: the archive is damaged (or encrypted, and no key was given)"},
    {ExitNoArchive, ProgramSelfExtractor, "the file holds no archive (a bare stub)"},
    {ExitShortRead, Readers, "short read: a volume of the archive is cut short"},
    {ExitCheckMismatch, Readers,
     "check value mismatch: the archive is damaged, or the key is wrong or missing"},
    {ExitError, All, "file-system or other error (the message says which)"},
    {ExitIncomplete, ProgramTelbrix,
     "not everything was done: a backup wrote its volumes but left out files, folders or "
     "dates; a restore read the whole set but skipped files or kept existing ones (each "
     "named or counted on standard error)"},
    {ExitIncomplete, ProgramSelfExtractor,
     "extracted, but files were skipped or kept (each skipped one named, kept ones counted "
     "on standard error)"},
    {ExitDamagedSelfExtractor, ProgramSelfExtractor,
     "the self-extractor itself is incomplete or damaged (cut short or changed): get it "
     "again"},
};

// text wrapped into lines of at most width characters, each after indent.
std::string Wrapped(const std::string& text, std::size_t width, const std::string& indent) {
    std::string out;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += indent + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = end + 1;
    }
    if (!line.empty()) out += indent + line + "\n";
    return out;
}

} // namespace

std::span<const TExitStatus> ExitStatuses() {
    return Table;
}

std::string ExitStatusHelp(TProgram program) {
    std::string text = "Exit status:\n";
    for (const TExitStatus& status : Table) {
        if ((status.Programs & program) == 0) continue;
        const std::string body = Wrapped(status.Meaning, 72, "     ");
        text += "  " + std::to_string(status.Code) + "  " + body.substr(5);
    }
    return text;
}

} // namespace telbrix
