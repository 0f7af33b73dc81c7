// The command line of the telbrix tool.
#include "command_line.h"

#include "common/exit_status.h"
#include "common/options.h"

#include <cctype>
#include <limits>
#include <set>

namespace telbrix::tool {

namespace {

// Checked by exact, case-sensitive match before any option is read. A command added here also
// needs a branch in OptionsOf if it takes more than the common options, and its operand count
// settled at the end of ParseCommandLine, where everything except backup must have exactly one
// operand.
const std::set<std::string> Commands = {"list", "test", "restore", "backup"};

// The options each command takes.
constexpr TOptionDefinition CommonOptions[] = {{"--help", false, "-h"},
                                               {"--key", true},
                                               {"--key-file", true},
                                               {"--quiet", false, "-q"},
                                               {"--json", false}};
// Repeats the shared entries because OptionsOf hands out a single table per command. A new option
// needs an entry here and a branch in the loop of ParseCommandLine: that chain has no final else,
// so an option with an entry but no branch would be accepted and silently ignored.
constexpr TOptionDefinition RestoreOptions[] = {{"--help", false, "-h"}, {"--key", true},
                                                {"--key-file", true},    {"--to", true},
                                                {"--flat", false},       {"--overwrite", false},
                                                {"--newer", false},      {"--verbose", false, "-v"},
                                                {"--quiet", false, "-q"}};
// --compress takes its value (fast or best) only as --compress=value.
constexpr TOptionDefinition BackupOptions[] = {
    {"--help", false, "-h"}, {"--key", true},
    {"--key-file", true},    {"--compress", false, nullptr, true},
    {"--volume-size", true}, {"-o", true},
    {"--as", true},          {"--verbose", false, "-v"},
    {"--quiet", false, "-q"}};

// The span points into the constant tables above, so it stays valid after the return. list and
// test share the last table, and so would any unknown name, which is why ParseCommandLine checks
// the command against Commands first.
std::span<const TOptionDefinition> OptionsOf(const std::string& command) {
    if (command == "restore") return RestoreOptions;
    if (command == "backup") return BackupOptions;
    return CommonOptions;
}

} // namespace

// Splits the text into leading digits and a suffix, then multiplies: "1440k" gives 1440 * 1024 =
// 1474560. A sign, a leading space or an empty text leaves no digits and is refused; "0" is
// accepted and returns 0.
std::int64_t ParseByteCount(const std::string& text) {
    std::size_t digits = 0;
    // isdigit is undefined for negative values other than EOF, and a char above 127 can be
    // negative, hence the cast.
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
        ++digits;
    }
    // Fifteen digits are at most 999999999999999, which fits in 64 bits, so stoll below cannot go
    // out of range and its exceptions never reach the caller. Leading zeros count towards the
    // limit.
    if (digits == 0 || digits > 15) throw UsageError("not a byte count: " + text);
    std::int64_t value = std::stoll(text.substr(0, digits));
    // Everything after the digits must be exactly one known letter or nothing: "10kb" leaves "kb"
    // and "1.5m" leaves ".5m", and both are refused below.
    const std::string suffix = text.substr(digits);
    std::int64_t factor = 1;
    if (suffix == "k" || suffix == "K") {
        factor = 1024;
    } else if (suffix == "m" || suffix == "M") {
        factor = 1024 * 1024;
    } else if (suffix == "g" || suffix == "G") {
        factor = 1024 * 1024 * 1024;
    } else if (!suffix.empty()) {
        throw UsageError("not a byte count: " + text);
    }
    // Dividing the limit avoids the overflow that multiplying first would cause. With g the
    // largest accepted value is 8589934591, since 8589934592 * 1024^3 is 2^63, one more than the
    // type holds. With k the digit limit is reached before this one.
    if (value > std::numeric_limits<std::int64_t>::max() / factor) {
        throw UsageError("byte count too large: " + text);
    }
    return value * factor;
}

// Works in three stages: the first argument selects help, version or a command; the loop collects
// options and operands in the order given; the checks after it test combinations that are only
// known once everything has been read. The first problem found ends the parse with an exception,
// so a caller never sees a half-filled result.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    if (args.empty()) throw UsageError("no command given");
    // These words count only in first place, and whatever follows them is ignored. The bare word
    // "help" after a command is an ordinary operand.
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        line.help = true;
        return line;
    }
    if (args[0] == "--version") {
        line.version = true;
        return line;
    }
    line.command = args[0];
    // Has to come before OptionsOf, which would give a mistyped command the table of list and test
    // and so report a misleading option error.
    if (Commands.count(line.command) == 0) {
        throw UsageError("unknown command '" + line.command + "'");
    }
    TArgumentRules rules;
    // Lets a PATH that begins with a dash be given after "--".
    rules.DoubleDashEndsOptions = true;
    // backup: --as applies to the PATH that follows it.
    std::optional<std::string> pendingAs;
    // Both key sources are only remembered here and handed over together at the end, so the order
    // in which they were typed does not matter and no key file is read for a command line that is
    // refused earlier.
    std::optional<std::string> key;
    std::optional<std::string> keyFile;
    // Reading starts at index 1 because args[0] is the command itself.
    for (const TArgument& argument : ReadArguments(args, OptionsOf(line.command), rules, 1)) {
        if (argument.Kind == TArgument::TKind::Unknown)
            throw UsageError(line.command + " does not take the option " + argument.Text);
        // Must stay ahead of the branches below, which dereference the value of --key, --to and
        // the like without testing that there is one.
        CheckArgument(argument, true);
        if (argument.Kind == TArgument::TKind::Operand) {
            line.operands.push_back(argument.Text);
            // Pushed for every operand, even when empty, so that storedAs[i] always belongs to
            // operands[i]. For "--as D:\APP dir x.txt" the operands are dir and x.txt, and
            // storedAs holds D:\APP and nothing.
            line.storedAs.push_back(pendingAs);
            // Without this the next PATH would inherit the same archive path.
            pendingAs.reset();
            continue;
        }
        // The name comes from the table, not from what was typed, so -h, -q and -v need no
        // branches of their own.
        const std::string name = argument.Definition->Name;
        const std::optional<std::string>& value = argument.Value;
        if (name == "--help") {
            // Leaves before the final checks, so "backup --help" works without -o or a PATH.
            // Errors in arguments before --help are still raised first.
            line.help = true;
            return line;
        } else if (name == "--key") {
            key = *value;
        } else if (name == "--key-file") {
            keyFile = *value;
        } else if (name == "--json") {
            line.json = true;
        } else if (name == "--to") {
            line.to = *value;
        } else if (name == "--volume-size") {
            line.volumeSize = ParseByteCount(*value);
        } else if (name == "-o") {
            line.output = *value;
        } else if (name == "--as") {
            // A second --as before any PATH would otherwise silently replace the first.
            if (pendingAs) throw UsageError("--as " + *pendingAs + " is not followed by a PATH");
            if (value->empty()) throw UsageError("--as needs an archive path such as D:\\APP");
            pendingAs = *value;
        } else if (name == "--verbose") {
            line.verbose = true;
        } else if (name == "--quiet") {
            line.quiet = true;
        } else if (name == "--flat") {
            line.flat = true;
        } else if (name == "--overwrite") {
            line.overwrite = true;
        } else if (name == "--newer") {
            line.newer = true;
        } else if (name == "--compress") {
            line.compress = true;
            // Only --compress can arrive without a value, so it is tested before use. Plain
            // --compress and --compress=fast leave compressBest alone; any other text, including
            // an empty one, is refused.
            if (value && *value == "best") {
                line.compressBest = true;
            } else if (value && *value != "fast") {
                throw UsageError("--compress takes fast or best, not '" + *value + "'");
            }
        }
    }

    // Catches an --as at the very end, which no operand came to consume.
    if (pendingAs) throw UsageError("--as " + *pendingAs + " is not followed by a PATH");
    if (line.command == "backup") {
        if (!line.output) throw UsageError("backup needs -o FIRST_VOLUME");
        if (line.operands.empty()) throw UsageError("backup needs at least one PATH");
    } else if (line.operands.size() != 1) {
        throw UsageError(line.command + " takes one ARCHIVE (the first volume, such as TELBX.001)");
    }
    if (line.quiet && line.verbose) throw UsageError("--quiet and --verbose cannot be combined");
    // Tests only whether --to was given; an empty directory passes here and is refused by the next
    // check.
    if (line.flat && !line.to) throw UsageError("--flat needs --to DIR");
    if (line.to && line.to->empty()) throw UsageError("--to needs a directory");
    // Called for its check alone: the result is dropped and line.to stays as typed.
    if (line.to) Windows1252Option("--to", *line.to, "a path of the archive");
    line.key = ReadKeyOption(key, keyFile);
    return line;
}

// Kept by hand beside the option tables and the checks above, so a changed option, default or
// limit has to be changed here too. The exit status section is appended from the shared helper
// instead of being written out.
std::string HelpText() {
    // A raw string, so the backslashes of the Windows paths stand as they are. The text must not
    // contain a closing parenthesis directly followed by a double quote, which would end it early.
    return R"(Usage:
  telbrix list    [--key KEY | --key-file FILE] [--json] ARCHIVE
  telbrix test    [--key KEY | --key-file FILE] [--json] [--quiet] ARCHIVE
  telbrix restore [--key KEY | --key-file FILE] [--to DIR] [--flat] [--overwrite] [--newer]
                  [--verbose | --quiet] ARCHIVE
  telbrix backup  [--compress[=fast|=best]] [--key KEY | --key-file FILE] [--volume-size BYTES]
                  [--verbose | --quiet] -o FIRST_VOLUME [--as ARCHIVE_PATH] PATH...
  telbrix --help
  telbrix --version   (name, version and platform)

TELBRIX backup archives are sets of volume files NAME.001, NAME.002, ... in one
directory. ARCHIVE is the first volume (for example /media/backup/TELBX.001):
its directory holds the set and the part of its name before the dot is the base
name, so that further volumes are found beside it.

Commands:
  list     Under a header, one line per file in the set: size in bytes,
           date-time (YYYY-MM-DD hh:mm:ss, local time as stored), attributes
           (R read-only, H hidden, S system, A archive) and stored path; then
           the number of files and bytes. The self-extractor's --list prints
           the same.
  test     Reads every block, decrypts and expands it and checks its check
           value; "OK  PATH" for each file read whole. Writes nothing.
  restore  Recreates the files with their contents, date-times and attributes.
           Without --to every file goes to its stored path (C:\DATA\A.TXT),
           through the drive table below. A file whose target is a volume of
           the set being read is skipped and named.
  backup   Writes a volume set from files and folders (folders recursively;
           symbolic links to folders are not followed). Each file is stored
           under the drive form of its path (Z:\home\me\a.txt, or the letter
           of a mapped drive), or below the path given with --as, at most 80
           characters. Only regular files are stored. Left out, each named on
           standard error with its reason: FIFOs, devices, sockets, links
           that lead nowhere, files that cannot be read or vanish, folders
           that cannot be listed, paths over 80 characters, names that
           Windows-1252 cannot hold or that hold "\", ":" or control
           characters (they would be read as another path), and a second
           file for an archive path that is taken. Symbolic links to folders,
           empty folders and dates outside 1980 to 2107 (restored, such a
           file takes the time of the restore) are counted in one line each
           (--verbose names them). All of these end with status 8. File modes
           (the execute bit) are not stored: the archive keeps DOS attributes
           only, which is said once. The volumes being written are never
           stored.

Options:
  --key KEY           The archive's Blowfish key (8 to 65 characters). Needed
                      for every command on an encrypted archive: the archive
                      does not record that it is encrypted.
  --key-file FILE     Read the key from the first line of FILE (a key given
                      with --key is visible to other users in the process
                      list).
  --to DIR            Restore below DIR; every file lands below it. A drive
                      path such as D:\NEW\ replaces as many leading
                      directories of each stored path as DIR has levels
                      (C:\DATA\SUB\A.TXT -> D:\NEW\SUB\A.TXT); a stored path
                      with fewer levels keeps its whole path after the drive
                      (--to D:\A\B\C\: C:\X\Y.TXT -> D:\A\B\C\X\Y.TXT). A
                      host directory such as /home/me/out keeps each file's
                      whole path below it (/home/me/out/DATA/SUB/A.TXT). "\"
                      and "/" both separate levels. Stored paths that would
                      climb out of DIR ("..") are skipped.
  --flat              With --to: every file goes directly into DIR.
  --overwrite         Replace existing files without asking.
  --newer             Keep an existing file that is not older than the
                      archived one.
  --compress          Compress blocks where that makes them smaller, quickly.
  --compress=best     Compress to the smallest blocks the format allows; about
                      three times slower. (--compress=fast is --compress.)
  --volume-size BYTES Start a new volume before a record would make the
                      current one larger than BYTES (suffix k, m or g for
                      KiB, MiB, GiB). Records are never split, so BYTES must
                      hold the largest record (8204 bytes, 4108 with a key).
  -o FIRST_VOLUME     The first volume to write, NAME.001.
  --as ARCHIVE_PATH   Store the PATH that follows under ARCHIVE_PATH, a
                      drive path such as D:\APP: a folder's contents go
                      below D:\APP\ (DIR/sub/a.txt -> D:\APP\sub\a.txt), a
                      file is stored as ARCHIVE_PATH itself. Given once for
                      each PATH it applies to.
  --json              list, test: one JSON object per line for each file:
                      "path" (UTF-8), "size", "date" (ISO 8601, local time as
                      stored, or null), "attributes" ("R-SA" style, or null),
                      "complete" (its end was found) and for test "result"
                      ("ok"); no header, no total, the same on a terminal
                      and in a pipe. Failures go to standard error.
  --quiet, -q         Print errors only: no progress, no summary, no notes
                      (test: no line per file; list still lists).
  --verbose, -v       backup: name each symbolic link to a folder, empty
                      folder and file stored without its date; restore:
                      name each file restored and each existing file that
                      was kept.

Drives: archives store Windows paths. The environment variable TELBRIX_DRIVES
maps drive letters to host directories, e.g. TELBRIX_DRIVES='C=/srv/c;D=/mnt/d'.
Without it C: is /; Z: is always / unless mapped. A mapped A: or B: is treated
as a floppy drive: a missing volume there is asked for.

Questions (overwrite a file, insert the next disk) are asked on the terminal.
Without a terminal nobody is asked and each takes the answer that loses
nothing: restore keeps an existing file and counts the kept files in one line
at the end (status 8); use --overwrite to replace files in scripts.

Progress (percent and remaining time) of restore and backup is shown on
standard error when it is a terminal, and never with --quiet. Messages name
host paths as the host spells them (/srv/backups/TELBX.001); paths stored in
the archive are shown in their drive form (C:\DATA\A.TXT).

)" + ExitStatusHelp(ProgramTelbrix);
}

} // namespace telbrix::tool
