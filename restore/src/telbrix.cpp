// TTelbrix: construction and the restore run.
//
// The record reader (record_reader.h) walks the volume set and checks every
// record; the run is its consumer: it decides per file record whether the
// file is written or skipped, writes the blocks to a temporary file beside
// the target, moves it over the target at the file's end and sets
// date-times and attributes. The run's resources (the output file and its
// temporary name, the cipher) are owned by a Run object, so that they are
// released on every way out: the normal end, the immediate result 5 and
// exceptions; a temporary file is removed on each way but the normal end of
// its file, and by a signal that ends the process.
#include "restore/telbrix.h"

#include "codecs/blowunit.h"
#include "common/bufferedfile.h"
#include "common/helpers.h"
#include "common/percent.h"
#include "platform/errors.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "record_reader.h"
#include "restore/key_check.h"
#include "restore/path_policy.h"
#include "volume_file.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace telbrix {

namespace {

constexpr std::uint16_t NoPercentYet = 999;

// The folder part of a target path: up to its last separator. A ":" after
// the drive is part of a name here ("10:00.log" on a host that allows it).
std::string FolderOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

// The name part of a target path, after its last separator.
std::string NameOf(const std::string& path) {
    return path.substr(FolderOf(path).size());
}

// Whether a volume file name belongs to the set of baseName: the base name,
// a dot and 3 to 9 digits (TELBX.001, TELBX.1000).
bool IsVolumeName(const std::string& name, const std::string& baseName) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || !platform::SameTextCp1252(name.substr(0, dot), baseName))
        return false;
    const std::string digits = name.substr(dot + 1);
    return digits.size() >= 3 && digits.size() <= 9 &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What stands under a target's name and keeps a restored file from taking
// it: the overwrite rules act on a file, never through a link, on a folder
// or a device, or on a read-only file. Raises the error that opening the
// name for writing gives, with what stands there as its cause.
void CheckReplaceable(const std::string& target) {
    if (platform::IsSymbolicLink(target)) {
        throw platform::EInOutError(platform::ioAccessDenied, target,
                                    "a symbolic link stands there; it is never written through");
    }
    switch (platform::EntryKind(target)) {
    case platform::TEntryKind::None:
        return;
    case platform::TEntryKind::Directory:
        throw platform::EInOutError(platform::ioAccessDenied, target, "a folder stands there");
    case platform::TEntryKind::Other:
        throw platform::EInOutError(platform::ioAccessDenied, target,
                                    "a FIFO or a device stands there");
    case platform::TEntryKind::RegularFile:
        break;
    }
    const std::int32_t attributes = platform::FileGetAttr(target);
    if (attributes >= 0 && (attributes & platform::faReadOnly)) {
        throw platform::EInOutError(platform::ioAccessDenied, target, "the file is read-only");
    }
}

constexpr const char* NoEndOfFileText =
    "the archive holds no end of this file (it is damaged): the file was not restored";

} // namespace

TTelbrix::TTelbrix(platform::TComponent* owner)
    : platform::TComponent(owner), readBuffer_(new std::uint8_t[BlockBufferSize]()),
      workBuffer_(new std::uint8_t[BlockBufferSize]()) {
    LogFileName = ExeDir() + "TELBRIX.LOG";
    DecodeAhead = platform::ProcessorsAvailable() > 1;
}

TTelbrix::~TTelbrix() = default;

void TTelbrix::DetectDriveType() {
    const char first = BackupOn.empty() ? '\0' : BackupOn[0];
    const char upper =
        (first >= 'a' && first <= 'z') ? static_cast<char>(first - 'a' + 'A') : first;
    driveType_ = (upper == 'A' || upper == 'B') ? DISK : FIXED;
}

void TTelbrix::EstimateRemainingTime() {
    RemainingTime = 1.0 / 24.0;
    if (Percent != 0) {
        RemainingTime = (platform::Now() - startTime_) * (100.0 - Percent) / Percent;
    }
}

// The volumes of a restore run as the record reader consumes them.
class BufferedVolume : public TRecordVolume {
  public:
    BufferedVolume(const TArchiveSource& source, std::uint32_t number)
        : file_(SourceVolumeName(source, number)) {
        OpenSourceVolume(file_, source, number);
    }
    bool AtEnd() override { return file_.Eof(); }
    std::int64_t Position() override { return file_.Position(); }
    bool Read(void* dest, std::size_t count) override {
        std::uint16_t actual = 0;
        file_.ReadBlock(dest, static_cast<std::uint16_t>(count), actual);
        return actual == count;
    }
    bool Skip(std::size_t count) override {
        std::uint8_t scratch[512];
        while (count > 0) {
            const std::size_t piece = std::min(count, sizeof scratch);
            if (!Read(scratch, piece)) return false;
            count -= piece;
        }
        return true;
    }
    // Up to the size that shows no notice (see ReadBlock).
    const std::uint8_t* ReadInPlace(std::size_t count) override {
        return count <= TBufferedFile::ReadNoticeLimit ? file_.ReadInPlace(count) : nullptr;
    }
    void Close() override { file_.Close(); }

  private:
    TBufferedFile file_;
};

// One restore run: its resources, and what it does with the records that the
// record reader hands over.
class TTelbrix::Run : public TRecordConsumer {
  public:
    explicit Run(TTelbrix& owner) : t_(owner) {}
    // Removes an output file that is still open (the existing file under its
    // name stays as it was) and releases the cipher.
    ~Run() override {
        DiscardOutput();
        t_.cipher_.reset();
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    std::int32_t Execute();
    // The closing lines of a run that ends with result.
    std::int32_t EndRun(std::int32_t result);

    std::unique_ptr<TRecordVolume> OpenVolume(std::uint32_t number) override;
    void VolumeDone(std::uint32_t) override { ++t_.DiskNo; }
    bool HasVolume(std::uint32_t number) const override {
        return !t_.EmbeddedArchive || number == 1;
    }
    bool Cancelled() const override { return t_.Cancelled; }
    void Header(std::int32_t totalBytes) override { t_.totalBytes_ = totalBytes; }
    TFileAction File(const TFileRecord& record) override;
    void Block(const std::uint8_t* data, std::uint16_t dataLength, bool kept) override;
    void EndOfFile(bool kept) override;
    void EndOfSet() override {
        if (t_.OnReady) t_.OnReady(&t_);
    }

  private:
    bool Selected(const std::string& storedPath) const;
    bool IsVolumeOfTheSet(const std::string& target) const;
    void CollectSetFiles();
    void AskOverwrite();
    // Creates the folders of FileAtWork and its temporary file, open for
    // writing; raises what keeps the file from being written.
    void OpenOutput();
    // Puts the finished temporary file in the place of FileAtWork; false
    // (the file skipped and named, the existing one kept) when it cannot
    // take that name.
    bool FinishOutput();
    // Removes the temporary file of an unfinished file, if there is one.
    void DiscardOutput();
    // A failure to write the temporary file (a full disk), raised again
    // naming the file being restored: the temporary name means nothing to a
    // user, and is gone once the run has removed it.
    [[noreturn]] void OutputFailed(const platform::EInOutError& error) const;
    // A file that cannot be written: named, skipped, the run goes on.
    void CannotWrite(const std::string& storedPath, const std::string& reason);

    TTelbrix& t_;
    std::unique_ptr<TBufferedFile> output_;
    std::string outputTemp_;   // the temporary name of output_
    std::string outputStored_; // the stored path of the file being written
    platform::TRemoveOnInterrupt removeOnSignal_;
    // The volumes opened so far, by identity, whatever their names.
    std::vector<platform::TFileIdentity> volumes_;
    // The volume files of the set that were there when the run began (a
    // later one included, under whatever name leads to it, a short name on
    // Windows too).
    std::vector<platform::TFileIdentity> setFiles_;
    // Where the stored paths go in this run.
    TPathPolicy policy_;
    // The running program's file: a self-extractor holds its archive.
    std::optional<platform::TFileIdentity> ownProgram_;
    // The current file record.
    TFileRecord record_;
};

std::int32_t TTelbrix::Restore() {
    Run run(*this);
    return run.Execute();
}

std::int32_t TTelbrix::Run::Execute() {
    // Start of the run.
    t_.Cancelled = false;
    t_.bytesDone_ = 0;
    t_.DiskNo = 1;
    t_.Percent = 0;
    t_.lastPercent_ = NoPercentYet;
    t_.skipFile_ = false;
    t_.Answer = Yes;
    t_.startTime_ = platform::Now();

    t_.OpenLog();
    t_.LogLine(std::string(48, '*'));
    t_.LogLine("    Restore started " + platform::FormatDateTime("c", t_.startTime_));
    t_.LogLine("");

    t_.BackupOn = AddBackslash(t_.BackupOn);
    t_.RestoreTo = RunTarget(t_.RestoreTo, t_.RedirectRestore, t_.BackupOn);
    policy_ = {t_.RedirectRestore, t_.RestoreFlat, t_.KeepBelowTarget, t_.RestoreTo};
    t_.DetectDriveType();
    CollectSetFiles();
    platform::Randomize(); // for the temporary names

    // The first data block is checked before any file is created: read
    // without its key (or with a wrong one) an encrypted archive writes
    // nothing. Without a key a person is asked for it, where one can answer.
    TArchiveSource source;
    source.Directory = t_.BackupOn;
    source.BaseName = t_.ArchiveBaseName;
    source.Encryption = t_.Encryption;
    source.EncryptionKey = t_.EncryptionKey;
    source.Embedded = t_.EmbeddedArchive;
    if (!EnsureKey(source, platform::Ui())) return EndRun(rrCheckMismatch);
    t_.Encryption = source.Encryption;
    t_.EncryptionKey = source.EncryptionKey;
    if (t_.Encryption && !t_.EncryptionKey.empty()) {
        t_.cipher_ = MakeBlockCipher(t_.EncryptionKey, t_.readBuffer_.get(), t_.workBuffer_.get());
    }

    TBlockBuffers buffers;
    buffers.ReadBuffer = t_.readBuffer_.get();
    buffers.WorkBuffer = t_.workBuffer_.get();
    buffers.Cipher = t_.cipher_.get();
    buffers.WorkArea = &t_.workArea_;
    buffers.DecodeAhead = t_.DecodeAhead;
    TRecordReader reader(*this, t_.Encryption, t_.cipher_ != nullptr, buffers);
    const TWalkResult walk = reader.Walk();
    if (walk.Immediate) {
        // A cut file record or payload ends the run at once, without its
        // closing lines; the unfinished file is removed.
        DiscardOutput();
        return walk.Result;
    }

    // End of the run: a file still open is unfinished, and removed.
    if (output_ && walk.Result == rrDone && !t_.Cancelled) {
        CannotWrite(outputStored_, NoEndOfFileText);
    }
    DiscardOutput();
    return EndRun(walk.Result);
}

std::int32_t TTelbrix::Run::EndRun(std::int32_t result) {
    if (t_.Cancelled) result = rrCancelled;
    t_.cipher_.reset();
    t_.LogLine("");
    t_.LogLine("   Restore ended " + platform::FormatDateTime("c", platform::Now()));
    t_.LogLine(std::string(55, '*'));
    return result;
}

std::unique_ptr<TRecordVolume> TTelbrix::Run::OpenVolume(std::uint32_t) {
    TArchiveSource source;
    source.Directory = t_.BackupOn;
    source.BaseName = t_.ArchiveBaseName;
    source.Embedded = t_.EmbeddedArchive;
    const std::string volumePath = SourceVolumeName(source, t_.DiskNo);
    if (t_.driveType_ == DISK && !source.Embedded) {
        while (!platform::FileExists(volumePath) && !t_.Cancelled) {
            t_.AskForDisk();
        }
        if (t_.Cancelled) return nullptr;
    }
    auto volume = std::make_unique<BufferedVolume>(source, t_.DiskNo);
    if (auto identity = platform::FileIdentity(volumePath)) volumes_.push_back(*identity);
    return volume;
}

TFileAction TTelbrix::Run::File(const TFileRecord& record) {
    // A file whose end-of-file record never came is unfinished: it is
    // removed, and the file under its name stays.
    if (output_) {
        CannotWrite(outputStored_, NoEndOfFileText);
        DiscardOutput();
    }

    record_ = record;
    t_.FileAtWork = record.Path;
    if (t_.OnNextFile) t_.OnNextFile(&t_);

    t_.skipFile_ = t_.SelectiveRestore && !Selected(t_.FileAtWork);
    const std::string storedPath = t_.FileAtWork;
    TPlacement placement = PlaceStoredPath(storedPath, policy_);
    t_.FileAtWork = std::move(placement.Path);
    if (placement.Refused) {
        // The stored path would lead out of the target directory, or names
        // no safe place. A file left out by the selection is not reported.
        if (!t_.skipFile_ && t_.OnUnsafePath) t_.OnUnsafePath(&t_, storedPath);
        t_.skipFile_ = true;
    } else if (ownProgram_ && ownProgram_ == platform::FileIdentity(t_.FileAtWork)) {
        // A self-extractor holds the archive; any program is in use.
        if (!t_.skipFile_) CannotWrite(storedPath, OwnProgramText);
        t_.skipFile_ = true;
    } else if (IsVolumeOfTheSet(t_.FileAtWork)) {
        // Writing it would destroy the archive while it is read.
        if (!t_.skipFile_ && t_.OnOwnVolume) t_.OnOwnVolume(&t_, storedPath);
        t_.skipFile_ = true;
    } else if (platform::FileExists(t_.FileAtWork)) {
        if (record_.Long && t_.RestoreNewer &&
            GetFileDosTime(t_.FileAtWork) >= record_.DosDateTime) {
            t_.skipFile_ = true;
        } else if (!t_.Overwrite && t_.Answer != All) {
            if (t_.OnOverwriteFile) {
                t_.OnOverwriteFile(&t_);
                if (t_.Cancelled) return TFileAction::Stop;
                if (t_.Answer == No) t_.skipFile_ = true;
            } else {
                AskOverwrite();
            }
        }
    }

    if (!t_.skipFile_) {
        try {
            OpenOutput();
            outputStored_ = storedPath;
        } catch (const platform::EInOutError& error) {
            // This file cannot be written here; the next one may be.
            CannotWrite(storedPath, error.Describe());
            t_.skipFile_ = true;
        } catch (const platform::Exception& error) {
            CannotWrite(storedPath, error.what());
            t_.skipFile_ = true;
        }
    }
    if (t_.skipFile_) {
        t_.LogLine("skipped " + t_.FileAtWork);
        return TFileAction::Skip;
    }
    t_.LogLine("restore " + t_.FileAtWork);
    return TFileAction::Keep;
}

void TTelbrix::Run::OpenOutput() {
    const std::string& target = t_.FileAtWork;
    const std::string missingDrive = platform::MissingDriveText(target, t_.BelowFolderOption);
    if (!missingDrive.empty()) throw platform::Exception(missingDrive);
    const std::string folder = FolderOf(target);
    if (!folder.empty()) MakePath(folder);
    CheckReplaceable(target);
    // A fresh name beside the target, created exclusively: never a file or
    // link that is there already.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr int attempts = 16;
    for (int attempt = 1;; ++attempt) {
        std::string temp = folder + NameOf(target) + ".telbrix-";
        for (int i = 0; i < 6; ++i)
            temp += alphabet[platform::Random(sizeof alphabet - 1)];
        auto file = std::make_unique<TBufferedFile>(temp, TBufferedFile::StreamBufferSize);
        try {
            file->OpenWrite(platform::CreateMode::Exclusive);
        } catch (const platform::EInOutError& error) {
            if (error.ErrorCode() == platform::ioAccessDenied && attempt < attempts &&
                platform::PathEntryExists(temp)) {
                continue; // the name is taken
            }
            // Named by the target: the temporary name means nothing to a user.
            throw platform::EInOutError(error.ErrorCode(), target, error.Cause());
        }
        removeOnSignal_.Arm(temp, std::string());
        output_ = std::move(file);
        outputTemp_ = std::move(temp);
        return;
    }
}

bool TTelbrix::Run::FinishOutput() {
    // A failure to write the last bytes (a full disk) ends the run; the
    // temporary file goes with it.
    try {
        output_->Close();
    } catch (const platform::EInOutError& error) {
        OutputFailed(error);
    }
    output_.reset();
    try {
        platform::ReplaceFileOrFail(outputTemp_, t_.FileAtWork);
    } catch (const platform::EInOutError& error) {
        platform::FileSetAttr(outputTemp_, 0);
        platform::DeleteFile(outputTemp_);
        removeOnSignal_.Disarm();
        outputTemp_.clear();
        CannotWrite(outputStored_, error.Describe());
        return false;
    }
    removeOnSignal_.Disarm();
    outputTemp_.clear();
    return true;
}

void TTelbrix::Run::OutputFailed(const platform::EInOutError& error) const {
    if (error.FileName() != outputTemp_) throw error;
    throw platform::EInOutError(error.ErrorCode(), t_.FileAtWork, error.Cause());
}

void TTelbrix::Run::DiscardOutput() {
    if (outputTemp_.empty()) return;
    // The buffered bytes are dropped unwritten; the handle is released.
    output_.reset();
    // Deletable whatever the umask took away (no write bit reads as the
    // read-only attribute, which keeps a file from being deleted).
    platform::FileSetAttr(outputTemp_, 0);
    platform::DeleteFile(outputTemp_);
    removeOnSignal_.Disarm();
    outputTemp_.clear();
}

void TTelbrix::Run::CannotWrite(const std::string& storedPath, const std::string& reason) {
    t_.LogLine("not written " + t_.FileAtWork + ": " + reason);
    if (t_.OnCannotWrite) t_.OnCannotWrite(&t_, storedPath, reason);
}

// The overwrite question as a message box. Closing the box without a choice
// keeps the existing file, as No does.
void TTelbrix::Run::AskOverwrite() {
    const platform::TModalResult answer = platform::Ui().MessageBox(
        platform::TMsgDlgType::mtConfirmation,
        t_.MessageText(3, platform::MessagePath(t_.FileAtWork)), // one kind of separator
        platform::TMsgDlgButtons::YesNoAll);
    if (answer == platform::TModalResult::mrYes) {
        t_.Answer = Yes;
    } else if (answer == platform::TModalResult::mrAll) {
        t_.Answer = All;
    } else {
        t_.skipFile_ = true;
    }
}

void TTelbrix::Run::Block(const std::uint8_t* data, std::uint16_t dataLength, bool kept) {
    if (kept && dataLength > 0) {
        std::uint16_t written = 0;
        try {
            output_->WriteBlock(data, dataLength, written);
        } catch (const platform::EInOutError& error) {
            OutputFailed(error);
        }
    }
    t_.bytesDone_ += dataLength;
    t_.Percent = WholePercent(t_.bytesDone_, t_.totalBytes_);
    if (t_.Percent != t_.lastPercent_) {
        t_.EstimateRemainingTime();
        t_.lastPercent_ = t_.Percent;
        if (t_.OnPercent) t_.OnPercent(&t_);
    }
}

void TTelbrix::Run::EndOfFile(bool kept) {
    if (!kept || !output_) return;
    if (!FinishOutput()) return;
    if (record_.Long) {
        SetFileDosTime(t_.FileAtWork, record_.DosDateTime);
        platform::FileSetAttr(t_.FileAtWork, record_.Attributes);
    }
}

bool TTelbrix::Run::Selected(const std::string& storedPath) const {
    return std::any_of(
        t_.FilesInArchive.begin(), t_.FilesInArchive.end(),
        [&](const std::string& entry) { return platform::SameTextCp1252(entry, storedPath); });
}

// Whether the target is a volume of the set: one read so far, or one that
// was in the volumes' folder when the run began, under any name (a hard
// link, a path through a linked folder, a short name), or a volume still to
// come, a name of the set standing for the same file in the volumes'
// folder. Compared by identity, never by spelling.
bool TTelbrix::Run::IsVolumeOfTheSet(const std::string& target) const {
    const std::optional<platform::TFileIdentity> identity = platform::FileIdentity(target);
    if (!identity) return false; // a new file is no volume
    if (std::find(volumes_.begin(), volumes_.end(), *identity) != volumes_.end()) return true;
    if (std::find(setFiles_.begin(), setFiles_.end(), *identity) != setFiles_.end()) return true;
    const std::string name = platform::ExtractFileName(target);
    return IsVolumeName(name, t_.ArchiveBaseName) && platform::SameFile(target, t_.BackupOn + name);
}

void TTelbrix::Run::CollectSetFiles() {
    setFiles_.clear();
    const std::uint32_t everything =
        platform::faReadOnly | platform::faHidden | platform::faSysFile | platform::faArchive;
    for (const platform::TSearchRec& entry :
         platform::FindFiles(t_.BackupOn + t_.ArchiveBaseName + ".*", everything)) {
        if (!entry.NameFits || (entry.Attr & platform::faDirectory) ||
            !IsVolumeName(entry.Name, t_.ArchiveBaseName)) {
            continue;
        }
        if (auto identity = platform::FileIdentity(t_.BackupOn + entry.Name)) {
            setFiles_.push_back(*identity);
        }
    }
    ownProgram_ = platform::OwnProgramIdentity();
}

} // namespace telbrix
