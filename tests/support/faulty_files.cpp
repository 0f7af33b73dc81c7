/*
 * Redirects the file layer's calls through a table of static functions that can fail on request.
 * The constructor copies the system's table, replaces the entries that carry faults and installs
 * the result; the destructor takes it out again. The static functions reach the living object
 * through active_, ask the fault for their kind of call whether to fail, and otherwise pass the
 * call on to the system. Opens also record the file's name, because reads and writes are matched
 * by the name given at opening.
 */
#include "faulty_files.h"

#include <stdexcept>

namespace telbrix::testing {

using platform::TIoStatus;

TFaultyFiles* TFaultyFiles::active_ = nullptr;

TFaultyFiles::TFaultyFiles() : calls_(platform::SystemFileCalls()) {
    if (active_) throw std::logic_error("one TFaultyFiles at a time");
    calls_.OpenRewrite = OpenRewrite;
    calls_.OpenExisting = OpenExisting;
    calls_.OpenHandle = OpenHandle;
    calls_.Read = Read;
    calls_.ReadAt = ReadAt;
    calls_.Write = Write;
    // Copies go through Read and Write, where the faults are.
    calls_.CopyInSystem = nullptr;
    // Set before the table goes in, since the static functions dereference active_ without a
    // check; the destructor undoes the two in reverse order.
    active_ = this;
    platform::SetFileCalls(&calls_);
}

TFaultyFiles::~TFaultyFiles() {
    platform::SetFileCalls(nullptr);
    active_ = nullptr;
}

void TFaultyFiles::FailWrite(int nth, int code, std::string namePart) {
    // Replacing the whole fault also sets seen back to 0, so an earlier count does not carry over.
    write_ = {nth, code, std::move(namePart), 0};
}

void TFaultyFiles::FailRead(int nth, int code, std::string namePart) {
    read_ = {nth, code, std::move(namePart), 0};
}

void TFaultyFiles::FailOpen(int code, std::string namePart) {
    open_ = {1, code, std::move(namePart), 0};
}

// Only calls on matching names count, and only while a fault is set. With nth = 3 the first two
// return 0, the third and all later ones return code.
int TFaultyFiles::Fault::Hit(const std::string& name) {
    if (nth == 0 || name.find(namePart) == std::string::npos) return 0;
    ++seen;
    return seen >= nth ? code : 0;
}

const std::string& TFaultyFiles::NameOf(const platform::detail::NativeFile& file) {
    static const std::string unknown;
    const auto found = active_->names_.find(&file);
    return found == active_->names_.end() ? unknown : found->second;
}

void TFaultyFiles::Remember(const platform::TFileHandle& file, const std::string& name) {
    // A handle freed and reused by a later open gets that open's name.
    if (file) active_->names_[file.get()] = name;
}

TIoStatus TFaultyFiles::OpenRewrite(const std::string& name, platform::CreateMode mode,
                                    platform::TFileHandle& file) {
    // Asked before the system call, so a refused rewrite neither creates nor truncates the file.
    if (int code = active_->open_.Hit(name)) return {code, {}};
    TIoStatus status = platform::SystemFileCalls().OpenRewrite(name, mode, file);
    Remember(file, name);
    return status;
}

TIoStatus TFaultyFiles::OpenExisting(const std::string& name, bool write, platform::OpenKind kind,
                                     platform::TFileHandle& file) {
    if (int code = active_->open_.Hit(name)) return {code, {}};
    TIoStatus status = platform::SystemFileCalls().OpenExisting(name, write, kind, file);
    Remember(file, name);
    return status;
}

bool TFaultyFiles::OpenHandle(const std::string& host, unsigned access, unsigned share,
                              platform::TFileHandle& file) {
    // This call reports only success or failure, so the fault's code is dropped.
    if (active_->open_.Hit(host)) return false;
    const bool opened = platform::SystemFileCalls().OpenHandle(host, access, share, file);
    Remember(file, host);
    return opened;
}

TIoStatus TFaultyFiles::Read(platform::detail::NativeFile& file, const std::string& name,
                             void* dest, std::size_t count, std::size_t& done) {
    // Matches the name recorded at opening, not the name passed in; done stays untouched on a
    // fault.
    if (int code = active_->read_.Hit(NameOf(file))) return {code, {}};
    return platform::SystemFileCalls().Read(file, name, dest, count, done);
}

TIoStatus TFaultyFiles::ReadAt(platform::detail::NativeFile& file, const std::string& name,
                               std::int64_t offset, void* dest, std::size_t count,
                               std::size_t& done) {
    if (int code = active_->read_.Hit(NameOf(file))) return {code, {}};
    return platform::SystemFileCalls().ReadAt(file, name, offset, dest, count, done);
}

TIoStatus TFaultyFiles::Write(platform::detail::NativeFile& file, const std::string& name,
                              const void* src, std::size_t count, std::size_t& done) {
    if (int code = active_->write_.Hit(NameOf(file))) return {code, {}};
    return platform::SystemFileCalls().Write(file, name, src, count, done);
}

} // namespace telbrix::testing
