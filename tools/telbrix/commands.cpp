// The list, test, restore and backup commands.
#include "commands.h"

#include "common/helpers.h"
#include "locations.h"
#include "platform/errors.h"
#include "platform/exec_bits.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/std_text_stream.h"
#include "platform/system.h"
#include "restore/archive_reader.h"
#include "restore/archive_writer.h"
#include "restore/key_check.h"
#include "restore/results.h"
#include "restore/telbrix.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>

namespace telbrix::tool {

namespace {

using platform::Cp1252ToUtf8;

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
        source.EncryptionKey = KeyOf(*line.key);
    }
    return source;
}

// A key the cipher would not use is most likely a typing error.
void WarnAboutKey(const CommandLine& line) {
    if (!line.key) return;
    const std::size_t length = KeyOf(*line.key).size();
    if (length < 8 || length > 65) {
        std::cerr << "telbrix: warning: a key of " << length
                  << " characters is not used by the cipher (it takes 8 to 65)\n";
    }
}

int ReportScan(const TArchiveScan& scan, const std::string& archive) {
    if (scan.Result == rrDone) return 0;
    std::cerr << "telbrix: " << ResultExplanation(scan.Result, archive) << "\n";
    if (!scan.Detail.empty()) {
        std::cerr << "telbrix: in " << Cp1252ToUtf8(scan.Volume) << ": " << Shown(scan.Detail)
                  << "\n";
    }
    return scan.Result;
}

// What a backup leaves out, and why: each is named on standard error.
struct LeftOut {
    std::string shown; // the host path, as the terminal may show it
    const char* reason;
};

constexpr const char* NameDoesNotFit =
    "its name has characters that an archive cannot hold (Windows-1252 only)";
constexpr const char* NotARegularFile =
    "not a regular file (a FIFO, a device or a socket): only files with contents are stored";
constexpr const char* LeadsNowhere = "a symbolic link that leads nowhere";

// A Windows-form path as its host path for a message.
std::string ShownHostPath(const std::string& path) {
    const std::optional<std::string> host = platform::HostPath(path);
    return platform::TerminalHostText(host ? *host : Cp1252ToUtf8(path));
}

// Sorts one path that is no directory: a regular file is stored, anything
// else is left out with its reason.
void CollectFile(const std::string& path, std::vector<std::string>& files,
                 std::vector<LeftOut>& leftOut) {
    switch (platform::EntryKind(path)) {
    case platform::TEntryKind::RegularFile:
        files.push_back(path);
        break;
    case platform::TEntryKind::Other:
        leftOut.push_back({ShownHostPath(path), NotARegularFile});
        break;
    case platform::TEntryKind::None:
        if (platform::IsSymbolicLink(path)) leftOut.push_back({ShownHostPath(path), LeadsNowhere});
        break;
    case platform::TEntryKind::Directory:
        break;
    }
}

// The first block failed its check, and no key was found right for it.
int ReportKeyMismatch(const std::string& archive) {
    std::cerr << "telbrix: " << ResultExplanation(rrCheckMismatch, archive) << "\n";
    return rrCheckMismatch;
}

// Files below a directory (Windows form, ending in a backslash), sorted by
// name; symbolic links to directories are not followed. What cannot be
// stored goes to leftOut.
void CollectTree(const std::string& directory, std::vector<std::string>& files,
                 std::vector<LeftOut>& leftOut) {
    std::vector<platform::TSearchRec> entries = platform::FindFiles(
        directory + "*.*", platform::faReadOnly | platform::faHidden | platform::faSysFile |
                               platform::faArchive | platform::faDirectory);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.Name < b.Name; });
    for (const platform::TSearchRec& entry : entries) {
        if (entry.Name == "." || entry.Name == "..") continue;
        if (!entry.NameFits) {
            // Its Windows-1252 form leads nowhere (a whole folder included).
            leftOut.push_back({ShownHostPath(directory) + platform::TerminalHostText(entry.HostName),
                               NameDoesNotFit});
            continue;
        }
        const std::string path = directory + entry.Name;
        if (entry.Attr & platform::faDirectory) {
            if (!platform::IsSymbolicLink(path)) CollectTree(path + "\\", files, leftOut);
        } else {
            CollectFile(path, files, leftOut);
        }
    }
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

int ListCommand(const CommandLine& line, ToolUi& ui) {
    const ArchiveLocation location = LocateArchive(line.operands[0]);
    WarnAboutKey(line);
    TArchiveSource source = SourceOf(line, location);
    // The list needs a key only for the framing of the blocks: it is asked
    // for where a person can answer.
    if (!line.key && ui.Interactive() && !EnsureKey(source, ui)) {
        return ReportKeyMismatch(Cp1252ToUtf8(location.firstVolume));
    }
    const TArchiveScan scan = ListArchive(source);
    for (const TArchiveEntry& entry : scan.Entries) {
        std::cout << Shown(entry.Path) << "\t" << entry.Size << "\t"
                  << (entry.HasDetails ? DosDateTimeText(entry.DosDateTime) : "-") << "\t"
                  << (entry.HasDetails ? AttributeText(entry.Attributes) : "-") << "\n";
    }
    std::cout << std::flush;
    return ReportScan(scan, Cp1252ToUtf8(location.firstVolume));
}

int TestCommand(const CommandLine& line, ToolUi& ui) {
    const ArchiveLocation location = LocateArchive(line.operands[0]);
    WarnAboutKey(line);
    TArchiveSource source = SourceOf(line, location);
    if (!EnsureKey(source, ui)) return ReportKeyMismatch(Cp1252ToUtf8(location.firstVolume));
    const TArchiveScan scan = TestArchive(source, [](const TArchiveEntry& entry) {
        std::cout << "ok\t" << Shown(entry.Path) << "\n";
    });
    const int status = ReportScan(scan, Cp1252ToUtf8(location.firstVolume));
    if (status == 0) {
        std::cout << Cp1252ToUtf8(location.firstVolume) << ": " << scan.Entries.size() << " files, "
                  << scan.DataBytes << " bytes in " << scan.Volumes
                  << " volume(s), every block checked\n";
    }
    return status;
}

int RestoreCommand(const CommandLine& line, ToolUi& ui) {
    const ArchiveLocation location = LocateArchive(line.operands[0]);
    WarnAboutKey(line);
    TTelbrix telbrix(nullptr);
    telbrix.Language = English;
    telbrix.BackupOn = location.directory;
    telbrix.ArchiveBaseName = location.baseName;
    telbrix.Overwrite = line.overwrite;
    telbrix.RestoreNewer = line.newer;
    if (line.key) {
        telbrix.Encryption = true;
        telbrix.EncryptionKey = KeyOf(*line.key);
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

    platform::StdTextOut terminal(std::cout);
    TProgressLine progress(terminal, ui.OutputIsTerminal(), std::chrono::milliseconds(200));
    ui.SetProgress(&progress);
    std::size_t files = 0;
    std::size_t unsafe = 0;
    telbrix.OnNextFile = [&](platform::TComponent*) { ++files; };
    telbrix.OnUnsafePath = [&](platform::TComponent*, const std::string& storedPath) {
        ++unsafe;
        progress.Break();
        std::cout << std::flush;
        std::cerr << "telbrix: skipped " << Shown(storedPath) << ": " << TTelbrix::UnsafePathText
                  << "\n";
    };
    std::size_t ownVolumes = 0;
    telbrix.OnOwnVolume = [&](platform::TComponent*, const std::string& storedPath) {
        ++ownVolumes;
        progress.Break();
        std::cout << std::flush;
        std::cerr << "telbrix: skipped " << Shown(storedPath) << ": "
                  << TTelbrix::OwnVolumeText << " ("
                  << Shown(platform::MessagePath(telbrix.FileAtWork)) << ")\n";
    };
    std::size_t notWritten = 0;
    telbrix.BelowFolderOption = "--to DIR";
    telbrix.OnCannotWrite = [&](platform::TComponent*, const std::string& storedPath,
                                const std::string& reason) {
        ++notWritten;
        progress.Break();
        std::cout << std::flush;
        std::cerr << "telbrix: skipped " << Shown(storedPath) << ": "
                  << Shown(platform::MessagePath(reason)) << "\n";
    };
    telbrix.OnPercent = [&](platform::TComponent*) {
        progress.Show("", telbrix.Percent,
                      platform::FormatDateTime("h:nn:ss", telbrix.RemainingTime) + " remaining");
    };
    const std::int32_t result = telbrix.Restore();
    progress.Break();
    ui.SetProgress(nullptr);
    if (result != rrDone) {
        std::cerr << "telbrix: " << ResultExplanation(result, Cp1252ToUtf8(location.firstVolume))
                  << "\n";
        return result;
    }
    std::cout << Cp1252ToUtf8(location.firstVolume) << ": " << files << " files in the set, "
              << telbrix.BytesDone() << " bytes, restore done";
    if (unsafe != 0) std::cout << "; " << unsafe << " skipped for unsafe stored paths";
    if (ownVolumes != 0) {
        std::cout << "; " << ownVolumes << " skipped: they would overwrite the archive";
    }
    if (notWritten != 0) std::cout << "; " << notWritten << " skipped: they could not be written";
    std::cout << "\n";
    if (unsafe + ownVolumes + notWritten != 0) {
        std::cout << std::flush;
        std::cerr << "telbrix: " << unsafe + ownVolumes + notWritten
                  << " file(s) not restored, each named above\n";
        return ExitFilesLeftOut;
    }
    return 0;
}

int BackupCommand(const CommandLine& line) {
    const ArchiveLocation output = LocateArchive(*line.output);
    TWriterOptions options;
    options.Compress = line.compress;
    options.Level = line.compressBest ? CompressLevel::Best : CompressLevel::Fast;
    if (line.key) options.Key = KeyOf(*line.key);
    if (line.volumeSize) options.VolumeSize = *line.volumeSize;
    std::optional<TArchiveWriter> writer;
    try {
        writer.emplace(output.directory, output.baseName, options);
    } catch (const platform::Exception& e) {
        throw UsageError(e.what());
    }

    std::vector<std::string> files;
    std::vector<LeftOut> leftOut;
    for (const std::string& typed : line.operands) {
        if (!FitsCp1252(typed)) {
            leftOut.push_back({platform::TerminalHostText(typed), NameDoesNotFit});
            continue;
        }
        const std::string path = WindowsFormOf(typed);
        if (platform::DirectoryExists(path)) {
            CollectTree(AddBackslash(path), files, leftOut);
        } else if (platform::PathEntryExists(path)) {
            CollectFile(path, files, leftOut);
        } else {
            throw platform::EInOutError(platform::ioFileNotFound, path);
        }
    }
    std::size_t added = 0;
    writer->OnOwnVolume = [&added](const std::string& path) {
        --added;
        std::cerr << "telbrix: not stored " << ShownHostPath(path)
                  << ": it is a volume of this backup\n";
    };
    for (const std::string& file : files) {
        if (IsOutputVolume(file, output)) {
            std::cerr << "telbrix: not stored " << ShownHostPath(file)
                      << ": it is a volume of this backup\n";
            continue;
        }
        writer->AddHostFile(file);
        ++added;
    }
    for (const LeftOut& file : leftOut)
        std::cerr << "telbrix: left out " << file.shown << ": " << file.reason << "\n";
    MakePath(output.directory);
    const std::vector<std::string> volumes = writer->Write();
    std::cout << "wrote " << added << " files to " << volumes.size() << " volume(s):";
    for (const std::string& volume : volumes)
        std::cout << " " << Cp1252ToUtf8(volume);
    std::cout << "\n";
    if (!leftOut.empty()) {
        std::cout << std::flush;
        std::cerr << "telbrix: " << leftOut.size()
                  << " file(s) or folder(s) left out, each named above\n";
        return ExitFilesLeftOut;
    }
    return 0;
}

} // namespace telbrix::tool
