// The list, test, restore and backup commands.
#include "commands.h"

#include "common/command_line.h"
#include "common/exit_status.h"
#include "common/helpers.h"
#include "locations.h"
#include "platform/errors.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "platform/text_stream.h"
#include "restore/archive_format.h"
#include "restore/archive_reader.h"
#include "restore/archive_writer.h"
#include "restore/kept_files.h"
#include "restore/key_check.h"
#include "restore/listing.h"
#include "restore/results.h"
#include "restore/telbrix.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <optional>

namespace telbrix::tool {

namespace {

using platform::Cp1252ToUtf8;

// The program's output: the platform's text streams, not the library's.
platform::TextOut& Out() {
    return platform::StandardOutput();
}
platform::TextOut& Err() {
    return platform::StandardError();
}

// A path or text from an archive as the terminal may show it (a hostile
// archive cannot send escape sequences to the terminal).
std::string Shown(const std::string& cp1252) {
    return platform::TerminalText(cp1252);
}

TArchiveSource SourceOf(const CommandLine& line, const ArchiveLocation& location) {
    TArchiveSource source;
    source.Directory = location.directory;
    source.BaseName = location.baseName;
    if (line.key) {
        source.Encryption = true;
        source.EncryptionKey = *line.key;
    }
    return source;
}

// A key the cipher would not use is most likely a typing error.
void WarnAboutKey(const CommandLine& line) {
    if (!line.key) return;
    const std::size_t length = line.key->size();
    if (length < 8 || length > 65) {
        Err() << "telbrix: warning: a key of " << length
              << " characters is not used by the cipher (it takes 8 to 65)\n";
    }
}

// A host path as a command-line message shows it, as UTF-8 text.
platform::TUtf8Text HostPathText(const std::string& windowsPath) {
    return platform::TUtf8Text::FromUtf8(ShownHostPath(windowsPath));
}

int ReportScan(const TArchiveScan& scan, const platform::TUtf8Text& archive) {
    if (scan.Result == rrDone) return 0;
    Err() << "telbrix: " << ResultExplanation(scan.Result, archive) << "\n";
    if (!scan.Detail.empty()) {
        Err() << "telbrix: in " << ShownHostPath(scan.Volume) << ": " << Shown(scan.Detail) << "\n";
    }
    return scan.Result;
}

// What a backup leaves out, and why: each is named on standard error.
struct LeftOut {
    std::string shown; // the host path, as the terminal may show it
    std::string reason;
};

constexpr const char* NameDoesNotFit =
    "its name has characters that an archive cannot hold (Windows-1252 only)";
constexpr const char* NotARegularFile =
    "not a regular file (a FIFO, a device or a socket): only files with contents are stored";
constexpr const char* LeadsNowhere = "a symbolic link that leads nowhere";
constexpr const char* Vanished = "it vanished before it could be read";
constexpr const char* CannotBeListed = "the folder cannot be listed (no permission to read it)";

constexpr const char* NameHoldsBackslash =
    "its name holds a backslash, which an archive reads as a folder separator (it would be "
    "stored as another path)";
constexpr const char* NameHoldsColon =
    "its name holds a colon, which an archive reads as a drive or a stream";
constexpr const char* NameHoldsControls =
    "its name holds control characters, which a restore refuses";

// A name below a folder as shown in a message (both in the host's form).
std::string InFolder(const std::string& folder, const std::string& name) {
    const bool separated = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
    const char separator = folder.find('/') != std::string::npos ? '/' : '\\';
    return folder + (separated ? "" : std::string(1, separator)) + name;
}

bool HasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// Why a host name (Windows-1252) cannot be a level of a stored path as it
// stands, or nullptr: the archive and every restore read "\" as a separator
// and ":" as a drive or a stream, so such a name would be stored as, or
// restored to, another path; control characters are refused by the restore.
const char* NameProblem(const std::string& name) {
    if (name.find('\\') != std::string::npos) return NameHoldsBackslash;
    if (name.find(':') != std::string::npos) return NameHoldsColon;
    if (HasControlCharacter(name)) return NameHoldsControls;
    return nullptr;
}

// The same for the levels of a whole stored path (after its drive), which
// a host path given on the command line brings along.
const char* StoredPathProblem(const std::string& stored) {
    const std::string levels = stored.size() > 2 ? stored.substr(2) : std::string();
    if (levels.find(':') != std::string::npos) return NameHoldsColon;
    if (HasControlCharacter(levels)) return NameHoldsControls;
    return nullptr;
}

// One file to store: where it is read (Windows form of its host path) and
// the path it is stored under.
struct ToStore {
    std::string host;
    std::string stored;
};

// Everything a backup run found, sorted by what becomes of it.
struct BackupScan {
    std::vector<ToStore> files;
    std::vector<LeftOut> leftOut;            // each named, status 8
    std::vector<std::string> linksToFolders; // shown; counted, named with --verbose
    std::vector<std::string> emptyFolders;   // shown; counted, named with --verbose
};

// Sorts one path that is no directory: a regular file is stored, anything
// else is left out with its reason.
void CollectFile(const std::string& path, const std::string& stored, BackupScan& scan) {
    switch (platform::EntryKind(path)) {
    case platform::TEntryKind::RegularFile:
        scan.files.push_back({path, stored});
        break;
    case platform::TEntryKind::Other:
        scan.leftOut.push_back({ShownHostPath(path), NotARegularFile});
        break;
    case platform::TEntryKind::None:
        scan.leftOut.push_back(
            {ShownHostPath(path), platform::IsSymbolicLink(path) ? LeadsNowhere : Vanished});
        break;
    case platform::TEntryKind::Directory:
        break;
    }
}

// The first block failed its check, and no key was found right for it.
int ReportKeyMismatch(const platform::TUtf8Text& archive) {
    Err() << "telbrix: " << ResultExplanation(rrCheckMismatch, archive) << "\n";
    return rrCheckMismatch;
}

// Files below a directory (Windows form, ending in a backslash), sorted by
// name, each stored below storedDirectory (ending in a backslash). Symbolic
// links to directories are not followed, and empty directories hold
// nothing to store: both are noted. What cannot be stored goes to leftOut.
void CollectTree(const std::string& directory, const std::string& storedDirectory,
                 BackupScan& scan) {
    std::vector<platform::TSearchRec> entries = platform::FindFiles(
        directory + "*.*", platform::faReadOnly | platform::faHidden | platform::faSysFile |
                               platform::faArchive | platform::faDirectory);
    // A folder lists "." and ".." at least, a drive's root aside: nothing at
    // all means it could not be listed.
    const bool driveRoot = directory.size() == 3 && directory[1] == ':';
    // The folder as named in a message: without its final separator.
    const std::string shown =
        ShownHostPath(driveRoot ? directory : directory.substr(0, directory.size() - 1));
    if (entries.empty() && !driveRoot) {
        scan.leftOut.push_back({shown, CannotBeListed});
        return;
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.Name < b.Name; });
    bool empty = true;
    for (const platform::TSearchRec& entry : entries) {
        if (entry.Name == "." || entry.Name == "..") continue;
        empty = false;
        const char* problem = entry.NameFits ? NameProblem(entry.Name) : NameDoesNotFit;
        if (problem != nullptr) {
            // Its Windows form leads elsewhere or nowhere (a whole folder
            // included): named by the host's spelling.
            scan.leftOut.push_back(
                {InFolder(shown, platform::TerminalHostText(entry.HostName)), problem});
            continue;
        }
        const std::string path = directory + entry.Name;
        const std::string stored = storedDirectory + entry.Name;
        if (entry.Attr & platform::faDirectory) {
            if (platform::IsSymbolicLink(path))
                scan.linksToFolders.push_back(ShownHostPath(path));
            else
                CollectTree(path + "\\", stored + "\\", scan);
        } else {
            CollectFile(path, stored, scan);
        }
    }
    if (empty) scan.emptyFolders.push_back(shown);
}

// The archive path given with --as (as typed), checked and in the form it
// is stored in: "D:\APP" (either separator, the drive letter upper case, no
// separator at the end but for a drive's root). Raises UsageError for
// anything a restore would not take as a place of its own.
std::string StoredRootOf(const std::string& typed) {
    std::string path = platform::Utf8ToCp1252(typed);
    const auto usage = [&](const std::string& why) {
        return UsageError("--as " + typed + ": " + why);
    };
    if (!platform::FitsWindows1252(typed))
        throw usage("holds characters that an archive cannot hold (Windows-1252 only)");
    std::replace(path.begin(), path.end(), '/', '\\');
    const bool letter = !path.empty() && std::isalpha(static_cast<unsigned char>(path[0]));
    if (path.size() < 3 || !letter || path[1] != ':' || path[2] != '\\')
        throw usage("an archive path starts at a drive's root, such as D:\\APP");
    path[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    if (path.size() > 3 && path.back() == '\\') path.pop_back();
    for (std::size_t start = 3; start < path.size();) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        const std::string level = path.substr(start, end - start);
        if (level.empty() || level == "." || level == "..")
            throw usage("empty, \".\" and \"..\" levels have no place in an archive path");
        if (NameProblem(level) != nullptr)
            throw usage("\":\" and control characters have no place in its levels");
        start = end + 1;
    }
    return path;
}

// Whether path is one of the volumes being written (NAME.nnn in the output
// directory), which a backup of their own directory must not read. The
// directory is compared by identity, so that another spelling of it
// ("DIR/../DIR", a linked folder) is recognised too.
bool IsOutputVolume(const std::string& path, const ArchiveLocation& output) {
    const std::string name = platform::ExtractFileName(path);
    const std::string prefix = output.baseName + ".";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const auto directory = platform::FileIdentity(platform::ExtractFilePath(path));
    return directory && directory == platform::FileIdentity(output.directory);
}

} // namespace

int ListCommand(const CommandLine& line, platform::ConsoleUi& ui) {
    const ArchiveLocation location = LocateArchive(line.operands[0]);
    WarnAboutKey(line);
    TArchiveSource source = SourceOf(line, location);
    // The list needs a key only for the framing of the blocks: it is asked
    // for where a person can answer.
    if (!line.key && ui.Interactive() && !EnsureKey(source, ui)) {
        return ReportKeyMismatch(HostPathText(location.firstVolume));
    }
    const TArchiveScan scan = ListArchive(source);
    if (!line.json) Out() << ListingHeader();
    for (const TArchiveEntry& entry : scan.Entries)
        Out() << (line.json ? EntryJson(entry) : ListingLine(entry));
    if (!line.json) Out() << ListingTotal(scan.Entries.size(), scan.DataBytes);
    Out() << platform::flush;
    return ReportScan(scan, HostPathText(location.firstVolume));
}

int TestCommand(const CommandLine& line, platform::ConsoleUi& ui) {
    const ArchiveLocation location = LocateArchive(line.operands[0]);
    WarnAboutKey(line);
    TArchiveSource source = SourceOf(line, location);
    if (!EnsureKey(source, ui)) return ReportKeyMismatch(HostPathText(location.firstVolume));
    const TArchiveScan scan = TestArchive(source, [&line](const TArchiveEntry& entry) {
        if (line.json)
            Out() << EntryJson(entry, "ok");
        else if (!line.quiet)
            Out() << TestedLine(entry);
    });
    const int status = ReportScan(scan, HostPathText(location.firstVolume));
    if (status == 0 && !line.quiet && !line.json)
        Out() << TestedTotal(scan.Entries.size(), scan.DataBytes);
    return status;
}

namespace {

// The restore run as the command line sets it up.
void Configure(TTelbrix& telbrix, const CommandLine& line, const ArchiveLocation& location) {
    telbrix.Language = English;
    telbrix.BackupOn = location.directory;
    telbrix.ArchiveBaseName = location.baseName;
    telbrix.Overwrite = line.overwrite;
    telbrix.RestoreNewer = line.newer;
    if (line.key) {
        telbrix.Encryption = true;
        telbrix.EncryptionKey = *line.key;
    }
    if (line.to) {
        // As typed: a drive path follows the redirection by levels; a host
        // path counts one backslash (the one the run appends).
        telbrix.RestoreTo = platform::Utf8ToCp1252(*line.to);
        telbrix.RedirectRestore = true;
        telbrix.RestoreFlat = line.flat;
        // Every file lands below the target typed here.
        telbrix.KeepBelowTarget = true;
    }
    telbrix.BelowFolderOption = "--to DIR";
}

// What a restore skipped, by reason.
struct RestoreCounts {
    std::size_t files = 0;
    std::size_t unsafe = 0;
    std::size_t ownVolumes = 0;
    std::size_t notWritten = 0;
    std::size_t kept = 0;
    std::size_t Skipped() const { return unsafe + ownVolumes + notWritten; }
};

// The summary of a restore that read the whole set; its exit status.
int ReportRestore(const RestoreCounts& n, std::int64_t bytes, const ArchiveLocation& location) {
    Out() << ShownHostPath(location.firstVolume) << ": " << CountOf(n.files, "file")
          << " in the set, " << bytes << " bytes, restore done";
    if (n.unsafe != 0) Out() << "; " << n.unsafe << " skipped for unsafe stored paths";
    if (n.ownVolumes != 0) {
        Out() << "; " << n.ownVolumes
              << " skipped: " << (n.ownVolumes == 1 ? "it would" : "they would")
              << " overwrite the archive";
    }
    if (n.notWritten != 0) {
        Out() << "; " << n.notWritten << " skipped: " << (n.notWritten == 1 ? "it" : "they")
              << " could not be written";
    }
    if (n.kept != 0) Out() << "; " << n.kept << " kept";
    Out() << "\n";
    if (n.Skipped() != 0) {
        Out() << platform::flush;
        Err() << "telbrix: " << CountOf(n.Skipped(), "file") << " not restored, "
              << (n.Skipped() == 1 ? "named" : "each named") << " above\n";
    }
    if (n.kept != 0) {
        Out() << platform::flush;
        Err() << "telbrix: " << TKeptFiles::Summary(n.kept, "--overwrite") << "\n";
    }
    return n.Skipped() + n.kept != 0 ? ExitFilesLeftOut : 0;
}

} // namespace

int RestoreCommand(const CommandLine& line, platform::ConsoleUi& ui, TLineAwareUi& front) {
    const ArchiveLocation location = LocateArchive(line.operands[0]);
    WarnAboutKey(line);
    TTelbrix telbrix(nullptr);
    Configure(telbrix, line, location);
    RestoreCounts n;
    std::size_t& files = n.files;
    std::size_t& unsafe = n.unsafe;
    std::size_t& ownVolumes = n.ownVolumes;
    std::size_t& notWritten = n.notWritten;

    // Progress only on a terminal, on standard error.
    TProgressLine progress(Err(), platform::ErrorIsTerminal() && !line.quiet,
                           std::chrono::milliseconds(200));
    front.SetLine(&progress);
    // With --verbose each file is named once it is written whole: when the
    // next one begins, or the run ends.
    std::string writing;
    const auto nameRestored = [&] {
        if (!writing.empty() && line.verbose) {
            progress.Break();
            Out() << "restored " << Shown(writing) << "\n";
        }
        writing.clear();
    };
    telbrix.OnReady = [&](platform::TComponent*) { nameRestored(); };
    telbrix.OnNextFile = [&](platform::TComponent*) {
        nameRestored();
        writing = telbrix.FileAtWork;
        ++files;
    };
    telbrix.OnUnsafePath = [&](platform::TComponent*, const std::string& storedPath) {
        ++unsafe;
        writing.clear();
        progress.Break();
        Out() << platform::flush;
        Err() << "telbrix: skipped " << Shown(storedPath) << ": " << TTelbrix::UnsafePathText
              << "\n";
    };
    telbrix.OnOwnVolume = [&](platform::TComponent*, const std::string& storedPath) {
        ++ownVolumes;
        writing.clear();
        progress.Break();
        Out() << platform::flush;
        Err() << "telbrix: skipped " << Shown(storedPath) << ": " << TTelbrix::OwnVolumeText << " ("
              << Shown(platform::MessagePath(telbrix.FileAtWork)) << ")\n";
    };
    telbrix.OnCannotWrite = [&](platform::TComponent*, const std::string& storedPath,
                                const std::string& reason) {
        ++notWritten;
        writing.clear();
        progress.Break();
        Out() << platform::flush;
        Err() << "telbrix: skipped " << Shown(storedPath) << ": "
              << Shown(platform::MessagePath(reason)) << "\n";
    };
    // Where nobody can answer, an existing file is kept (--overwrite
    // replaces it); the count is told at the end.
    TKeptFiles kept(
        telbrix, [&ui] { return ui.Interactive(); },
        [&](const std::string& target) {
            writing.clear();
            if (!line.verbose) return;
            progress.Break();
            Out() << platform::flush;
            Err() << "telbrix: kept " << ShownHostPath(target) << ": it exists\n";
        });
    telbrix.OnPercent = [&](platform::TComponent*) {
        progress.Show("", telbrix.Percent,
                      platform::FormatDateTime("h:nn:ss", telbrix.RemainingTime) + " remaining");
    };
    const std::int32_t result = telbrix.Restore();
    if (result == rrDone) nameRestored();
    progress.Break();
    front.SetLine(nullptr);
    if (result != rrDone) {
        Err() << "telbrix: " << ResultExplanation(result, HostPathText(location.firstVolume))
              << "\n";
        return result;
    }
    n.kept = kept.Count();
    if (line.quiet) return n.Skipped() + n.kept != 0 ? ExitFilesLeftOut : 0;
    return ReportRestore(n, telbrix.BytesDone(), location);
}

namespace {

// The reason a file that was found cannot be read when it is stored.
std::string UnreadableReason(const platform::EInOutError& error) {
    if (error.ErrorCode() == platform::ioFileNotFound) return Vanished;
    std::string reason = "it cannot be read: " + Cp1252ToUtf8(error.what());
    if (!error.Cause().empty()) reason += " (" + error.Cause() + ")";
    return reason;
}

// A group of things a backup notes without naming each: one line, and with
// --verbose a line for each.
void ReportGroup(const std::vector<std::string>& shown, const std::string& one,
                 const std::string& many, const std::string& each, bool verbose) {
    if (shown.empty()) return;
    if (verbose)
        for (const std::string& path : shown)
            Err() << "telbrix: " << each << " " << path << "\n";
    Err() << "telbrix: " << shown.size() << " " << (shown.size() == 1 ? one : many)
          << (verbose ? "" : " (--verbose names them)") << "\n";
}

// The notes after a backup: what it counted instead of naming, and how
// many it left out.
void ReportNotes(const BackupScan& scan, const std::vector<std::string>& withoutDate,
                 bool modesSeen, std::size_t leftOut, bool verbose) {
    ReportGroup(scan.linksToFolders,
                "symbolic link to a folder not followed: what it leads to is not stored",
                "symbolic links to folders not followed: what they lead to is not stored",
                "not followed (a symbolic link to a folder):", verbose);
    ReportGroup(scan.emptyFolders, "empty folder not stored: an archive holds files only",
                "empty folders not stored: an archive holds files only",
                "not stored (an empty folder):", verbose);
    ReportGroup(withoutDate,
                "file stored without its date: it lies outside 1980 to 2107, which an "
                "archive cannot hold (restored, it takes the time of the restore)",
                "files stored without their date: it lies outside 1980 to 2107, which an "
                "archive cannot hold (restored, they take the time of the restore)",
                "stored without its date:", verbose);
    if (modesSeen)
        Err() << "telbrix: file modes are not stored; the archive keeps DOS attributes only\n";
    if (leftOut != 0) {
        Err() << "telbrix: " << leftOut
              << (leftOut == 1 ? " file or folder left out, named above\n"
                               : " files or folders left out, each named above\n");
    }
}

// The files a backup stores, and what it noticed on the way.
struct Added {
    std::size_t count = 0;
    std::vector<std::string> withoutDate; // shown; their dates lie outside the format's
    bool modesSeen = false;               // a file had modes beyond the DOS attributes
};

// Adds the files of scan to writer; what cannot be stored goes to
// scan.leftOut.
Added AddFiles(TArchiveWriter& writer, BackupScan& scan, const ArchiveLocation& output) {
    Added stored;
    // Which host file each stored path holds: a second file never takes a
    // stored path (it would be restored over the first); the same file
    // reached twice is stored once.
    std::map<std::string, std::string> storedBy;
    for (const ToStore& file : scan.files) {
        if (IsOutputVolume(file.host, output)) {
            Err() << "telbrix: not stored " << ShownHostPath(file.host)
                  << ": it is a volume of this backup\n";
            continue;
        }
        if (const char* problem = StoredPathProblem(file.stored); problem != nullptr) {
            scan.leftOut.push_back({ShownHostPath(file.host), problem});
            continue;
        }
        if (file.stored.size() > archive::MaxPathLength) {
            scan.leftOut.push_back(
                {ShownHostPath(file.host),
                 "its archive path " + Shown(file.stored) + " has " +
                     std::to_string(file.stored.size()) +
                     " characters, more than the 80 an archive file record holds (--as stores a "
                     "folder under a shorter path)"});
            continue;
        }
        if (const auto taken = storedBy.find(file.stored); taken != storedBy.end()) {
            if (!platform::SameFile(taken->second, file.host)) {
                scan.leftOut.push_back(
                    {ShownHostPath(file.host), "its archive path " + Shown(file.stored) +
                                                   " is taken by " + ShownHostPath(taken->second)});
            }
            continue;
        }
        std::int32_t dosDateTime = 0;
        try {
            dosDateTime = writer.AddHostFile(file.host, file.stored);
        } catch (const platform::EInOutError& error) {
            scan.leftOut.push_back({ShownHostPath(file.host), UnreadableReason(error)});
            continue;
        }
        storedBy.emplace(file.stored, file.host);
        ++stored.count;
        if (dosDateTime == 0 || dosDateTime == -1)
            stored.withoutDate.push_back(ShownHostPath(file.host));
        stored.modesSeen = stored.modesSeen || platform::HasModeBeyondAttributes(file.host);
    }
    return stored;
}

// What the PATHs of a backup hold, each below the drive form of its host
// path or below the archive path given with --as before it.
BackupScan ScanOperands(const CommandLine& line) {
    std::vector<std::optional<std::string>> storedRoots;
    for (std::size_t i = 0; i < line.operands.size(); ++i) {
        const bool given = i < line.storedAs.size() && line.storedAs[i];
        storedRoots.push_back(given ? std::optional(StoredRootOf(*line.storedAs[i]))
                                    : std::nullopt);
    }

    BackupScan scan;
    for (std::size_t i = 0; i < line.operands.size(); ++i) {
        const std::string& typed = line.operands[i];
        if (!platform::FitsWindows1252(typed)) {
            scan.leftOut.push_back({platform::TerminalHostText(typed), NameDoesNotFit});
            continue;
        }
        const std::string path = WindowsFormOf(typed);
        const std::optional<std::string>& root = storedRoots[i];
        if (platform::DirectoryExists(path)) {
            // Below the drive form of the folder, or below the --as path.
            const std::string stored = root ? AddBackslash(*root) : AddBackslash(path);
            // The drive form of a typed folder may itself hold a level that
            // an archive cannot keep (a ":" in a folder's name).
            const char* problem = root ? nullptr : StoredPathProblem(stored);
            if (problem != nullptr) {
                scan.leftOut.push_back({ShownHostPath(path), problem});
                continue;
            }
            CollectTree(AddBackslash(path), stored, scan);
        } else if (platform::PathEntryExists(path)) {
            if (root && root->size() == 3)
                throw UsageError("--as " + *line.storedAs[i] + ": " + typed +
                                 " is a file; it needs a file's archive path, such as D:\\APP\\" +
                                 Cp1252ToUtf8(platform::ExtractFileName(path)));
            CollectFile(path, root ? *root : path, scan);
        } else {
            throw platform::EInOutError(platform::ioFileNotFound, path);
        }
    }
    return scan;
}

} // namespace

int BackupCommand(const CommandLine& line) {
    const ArchiveLocation output = LocateArchive(*line.output);
    TWriterOptions options;
    options.Compress = line.compress;
    options.Level = line.compressBest ? CompressLevel::Best : CompressLevel::Fast;
    if (line.key) options.Key = *line.key;
    if (line.volumeSize) options.VolumeSize = *line.volumeSize;
    std::optional<TArchiveWriter> writer;
    try {
        writer.emplace(output.directory, output.baseName, options);
    } catch (const platform::Exception& e) {
        throw UsageError(e.what());
    }
    BackupScan scan = ScanOperands(line);

    Added stored = AddFiles(*writer, scan, output);
    std::size_t& added = stored.count;
    const std::vector<std::string>& withoutDate = stored.withoutDate;
    const bool modesSeen = stored.modesSeen;
    for (const LeftOut& file : scan.leftOut)
        Err() << "telbrix: left out " << file.shown << ": " << file.reason << "\n";
    std::size_t leftOut = scan.leftOut.size();
    // Progress only on a terminal, on standard error: a large backup takes
    // its time.
    TProgressLine progress(Err(), platform::ErrorIsTerminal() && !line.quiet,
                           std::chrono::milliseconds(200));
    writer->OnProgress = [&progress](std::int64_t done, std::int64_t total) {
        const std::int64_t percent =
            total <= 0 ? 100 : std::min<std::int64_t>(done * 100 / total, 100);
        progress.Show("Writing", static_cast<int>(percent), "");
    };
    writer->OnOwnVolume = [&added, &progress](const std::string& path) {
        --added;
        progress.Break();
        Err() << "telbrix: not stored " << ShownHostPath(path)
              << ": it is a volume of this backup\n";
    };
    writer->OnLeftOut = [&](const std::string& path, const platform::EInOutError& error) {
        --added;
        ++leftOut;
        progress.Break();
        Err() << "telbrix: left out " << ShownHostPath(path) << ": " << UnreadableReason(error)
              << "\n";
    };
    MakePath(output.directory);
    const std::vector<std::string> volumes = writer->Write();
    progress.Break();
    if (!line.quiet) {
        Out() << "wrote " << CountOf(added, "file") << " to " << CountOf(volumes.size(), "volume")
              << ":";
        for (const std::string& volume : volumes)
            Out() << " " << ShownHostPath(volume);
        Out() << "\n" << platform::flush;
    }
    const bool incomplete = leftOut != 0 || !scan.linksToFolders.empty() ||
                            !scan.emptyFolders.empty() || !withoutDate.empty();
    // Errors only: each file left out was named as it was met.
    if (line.quiet) return incomplete ? ExitFilesLeftOut : 0;

    ReportNotes(scan, withoutDate, modesSeen, leftOut, line.verbose);
    return incomplete ? ExitFilesLeftOut : 0;
}

} // namespace telbrix::tool
