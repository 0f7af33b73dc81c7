// The exit statuses.
#include "common/exit_status.h"

namespace telbrix {

namespace {

constexpr unsigned All = ProgramTelbrix | ProgramGenerator | ProgramSelfExtractor;
constexpr unsigned Readers = ProgramTelbrix | ProgramSelfExtractor;

// The order here is the order in the help. A status may have several entries with different
// meanings, as ExitUsage has, but their program masks must not overlap, or one program's help
// would list the status twice.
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

// The meaning of a status for --help: after "  N  ", wrapped below 80
// columns, each further line indented to the meaning.
void AppendWrapped(std::string& out, const char* text) {
    // Counts the text after the five columns of "  N  " or the indent, so a full line ends at
    // column 77.
    constexpr std::size_t Width = 72;
    std::size_t column = 0;
    while (*text != '\0') {
        std::size_t word = 0;
        while (text[word] != '\0' && text[word] != ' ')
            ++word;
        // At column 68 a word of three letters still fits (68 + 1 + 3 = 72), one of four moves to
        // the next line. A word longer than the width is not cut: it gets a line of its own.
        if (column != 0 && column + 1 + word > Width) {
            out += "\n     ";
            column = 0;
        } else if (column != 0) {
            out += ' ';
            ++column;
        }
        out.append(text, word);
        column += word;
        text += word;
        if (*text == ' ') ++text;
    }
    out += '\n';
}

} // namespace

// The whole table, not filtered by program, so a status can occur more than once. The span stays
// valid for the whole run, as the table is static.
std::span<const TExitStatus> ExitStatuses() {
    return Table;
}

std::string ExitStatusHelp(TProgram program) {
    std::string text = "Exit status:\n";
    for (const TExitStatus& status : Table) {
        if ((status.Programs & program) == 0) continue;
        text += "  ";
        // Gives a single digit, so the statuses in the table must lie within 0 to 9; a longer
        // number would also break the five-column indent.
        text += static_cast<char>('0' + status.Code);
        text += "  ";
        AppendWrapped(text, status.Meaning);
    }
    return text;
}

} // namespace telbrix
