// Unit Telbrix: the backup component TTelbrix, of which this system uses the
// restore direction. Restore reads a volume set (ArchiveBaseName.001, .002,
// ... in BackupOn), recreates the archived files with their date-times and
// attributes, reports progress through events and returns a result code.
//
// Paths are Windows-form strings of Windows-1252 characters (see
// platform/paths.h); texts of the message table are Windows-1252 too.
#pragma once

#include "codecs/lzss32.h"
#include "platform/component.h"
#include "platform/system.h"
#include "restore/archive_format.h"
#include "restore/archive_reader.h"
#include "restore/results.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace telbrix {

class TBlowFish;
class TBufferedFile;

// Each stored as one byte; values in this order from 0.
enum TLanguages : std::uint8_t { Deutsch, English, French, Dutch, Danish, Spanish, Swedish };
enum TAnswer : std::uint8_t { Yes, No, All };
enum TSkipMissing : std::uint8_t { Continue, Stop, Ask };
enum TBackupModes : std::uint8_t { BM_Copy, BM_FullBackup, BM_Incremental, BM_Differential };
enum TDiskCap : std::uint8_t { CUNKNOWN, C360K, C720K, C1200K, C1440K };
enum TLogUsage : std::uint8_t { NO_LOG, APPEND_LOG, OVERWRITE_LOG };
enum TDriveType : std::uint8_t { DISK, FIXED, NETWORK, unKNOWN };

class TTelbrix : public platform::TComponent {
  public:
    // Creates the component with the values listed below, its buffers and
    // the block decoder's work area.
    explicit TTelbrix(platform::TComponent* owner);
    // Releases the buffers, the work area and a cipher left from a run.
    ~TTelbrix() override;

    // ---- Published properties (value at creation) ----------------------
    bool Compression = true;                 // not used by the restore
    std::string FileList = "FILE.LST";       // not used by the restore
    std::string BackupOn = "A:\\";           // directory of the volumes
    bool Overwrite = false;                  // replace existing files without asking
    std::string Description;                 // not used by the restore
    std::uint16_t Percent = 0;               // output: progress in whole percent
    std::string FileAtWork;                  // output: stored path, then target path
    TLanguages Language = Deutsch;           // language of the prompts
    TAnswer Answer = Yes;                    // answer to the overwrite question
    bool ExternFileList = false;             // not used
    std::vector<std::string> FilesToBackup;  // not used; assignment copies the entries
    std::vector<std::string> FilesInArchive; // stored paths selected by SelectiveRestore
    std::string ArchiveBaseName = "TELBX";   // base name of the volume files
    bool SelectiveRestore = false;           // only paths in FilesInArchive are written
    std::uint16_t DiskNo = 0;                // number of the current volume
    std::string RestoreTo;                   // target directory when redirecting
    bool RestoreNewer = false;               // keep existing files not older than the archived
    bool RedirectRestore = false;            // map target paths below RestoreTo
    bool RestoreFlat = false;                // with RedirectRestore: all files into RestoreTo
    platform::TDateTime RemainingTime = 0;   // output: estimated time still needed (days)
    TDriveType DriveType() const { return driveType_; } // read-only, set by the run
    bool FormatDisk = false;                            // not used by the restore
    TDiskCap DiskCapacity = CUNKNOWN;                   // not used
    TLogUsage UseLogFile = NO_LOG;                      // whether and how the log is written
    std::string LogFileName;                            // ExeDir() + "TELBRIX.LOG"
    TBackupModes BackupMode = BM_Copy;                  // not used
    bool DeleteTargetDir = true;                        // not used
    bool Encryption = false;                   // payloads padded to 8; decrypted with a key
    std::string EncryptionKey;                 // the archive's key
    TSkipMissing StopAtMissingFile = Continue; // not used

    // ---- Published events (skipped when not assigned) ------------------
    platform::TNotifyEvent OnPercent;       // Percent changed, RemainingTime recomputed
    platform::TNotifyEvent OnReady;         // end-of-set record read
    platform::TNotifyEvent OnNextFile;      // file record read, FileAtWork = stored path
    platform::TNotifyEvent OnNextDisk;      // replaces the disk prompt
    platform::TNotifyEvent OnOverwriteFile; // replaces the overwrite question
    platform::TNotifyEvent OnStartFileScan; // never fired in this system
    platform::TNotifyEvent OnEndFileScan;   // never fired
    platform::TNotifyEvent OnNextDir;       // never fired
    platform::TNotifyEvent OnFileFound;     // never fired
    platform::TNotifyEvent OnStartFormat;   // never fired

    // Not a published event: a file record whose stored path names no safe
    // place (no drive root, "..", control characters, or leading out of the
    // target under redirection) is skipped; this tells the caller which one
    // (the stored path as read), so that a front end can say so at once.
    std::function<void(platform::TComponent* sender, const std::string& storedPath)> OnUnsafePath;
    // What front ends say about such a file after its path.
    static constexpr const char* UnsafePathText =
        "the stored path leads outside the target or names no place on this machine";
    // Not a published event: a file whose target is a volume of the set
    // being read (under whatever name) is skipped, so that a restore never
    // overwrites the archive it reads; this tells the caller which one (the
    // stored path as read; FileAtWork holds the target).
    std::function<void(platform::TComponent* sender, const std::string& storedPath)> OnOwnVolume;
    // What front ends say about such a file after its path.
    static constexpr const char* OwnVolumeText = "its target is a volume of the archive being read";
    // Not a published event: a file that cannot be written where it belongs
    // (its drive does not exist here, a folder on its path cannot be made,
    // a folder, a link, a FIFO or a read-only file stands under its name,
    // the finished file cannot take its name) or whose target is the
    // running program is skipped, and the run goes on with the next file;
    // this tells the caller which one (the stored path as read; FileAtWork
    // holds the target) and why (a text for a message, Windows-1252).
    std::function<void(platform::TComponent* sender, const std::string& storedPath,
                       const std::string& reason)>
        OnCannotWrite;
    // The reason given for a file whose target is the running program.
    static constexpr const char* OwnProgramText = "its target is the running program";
    // Not a published property: how the caller's users put files below a
    // folder, named in the reason for a drive that is not mapped here.
    std::string BelowFolderOption = "--target DIR";

    // Not a published property: with RedirectRestore, every file lands
    // below RestoreTo, as a target typed on a command line promises. A
    // stored path with fewer levels than the target, which the redirection
    // otherwise leaves at its own place, then goes below RestoreTo with its
    // whole path after the drive (RestoreTo D:\A\B\C\: C:\X\Y.TXT ->
    // D:\A\B\C\X\Y.TXT); the other paths are redirected as always.
    bool KeepBelowTarget = false;

    // Not a published property: the data blocks of a volume are read and
    // decoded (decrypted, expanded, checked) ahead on a second thread as well
    // as on the calling one. Files, questions, events, the log and the result
    // stay on the calling thread, in the same order and with the same values
    // either way. At creation: whether the process may run on more than one
    // processor.
    bool DecodeAhead = false;

    // Not a published property: the set lies inside a file that is open
    // already (the self-extractor's own file), not in volume files in
    // BackupOn; it is read in place, and a file whose target is that file is
    // skipped as a volume of the set. Null: the volume files are read.
    const TEmbeddedArchive* EmbeddedArchive = nullptr;

    // The run is to stop: cleared at the start of a run, set by the disk
    // prompt's Cancel; handlers may set it.
    bool Cancelled = false;

    // Restores the volume set; returns 0 done, 1 cancelled, 3 invalid record
    // sequence (also: a length outside the buffers), 5 short read, 6 check
    // value mismatch. Raises platform::EInOutError for failures of the file
    // system that stop the run (a missing volume on a fixed drive, a read
    // error, a full disk); a file that cannot be created is skipped
    // (OnCannotWrite). Never reads or writes outside its buffers.
    //
    // Each file is written under a temporary name in its own folder and
    // takes its final name, in one step, only once its end-of-file record
    // is read (every block of it has passed its check); only then an
    // existing file of that name is replaced. A run that stops inside a
    // file, by a result, an exception or a signal that ends the process,
    // removes the temporary file and leaves the existing one as it was.
    std::int32_t Restore();

    // Text of message id 1..9 in Language, the argument in place of "%s";
    // "?" for id 0, ids above 9 and languages above Swedish.
    std::string MessageText(std::uint16_t id, const std::string& argument) const;
    // Asks for volume DiskNo (OnNextDisk, else an OK/Cancel box); may set
    // Cancelled.
    void AskForDisk();
    // Prepares the log at the start of a run (by UseLogFile).
    void OpenLog();
    // Appends one line to the log (dropped silently when it cannot be opened).
    void LogLine(const std::string& text);

    // ---- Run state (read-only) -----------------------------------------
    bool SkipFile() const { return skipFile_; }
    std::int32_t TotalBytes() const { return totalBytes_; }
    // Data bytes of the blocks processed so far (64-bit: sets over 2 GiB).
    std::int64_t BytesDone() const { return bytesDone_; }
    platform::TDateTime StartTime() const { return startTime_; }
    std::uint16_t LastPercent() const { return lastPercent_; }
    const std::uint8_t* ReadBuffer() const { return readBuffer_.get(); }
    const std::uint8_t* WorkBuffer() const { return workBuffer_.get(); }
    // The cipher of the current run (null outside an encrypted run).
    const TBlowFish* Cipher() const { return cipher_.get(); }

  private:
    class Run;
    friend class Run;
    void DetectDriveType();
    void EstimateRemainingTime();

    TDriveType driveType_ = DISK;
    bool skipFile_ = false;
    std::int32_t totalBytes_ = 0;
    std::int64_t bytesDone_ = 0;
    platform::TDateTime startTime_ = 0;
    std::uint16_t lastPercent_ = 0;
    std::unique_ptr<std::uint8_t[]> readBuffer_;
    std::unique_ptr<std::uint8_t[]> workBuffer_;
    ExpandWorkArea workArea_;
    std::unique_ptr<TBlowFish> cipher_;
};

} // namespace telbrix
