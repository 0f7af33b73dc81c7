// A file layer that fails on purpose: while a TFaultyFiles lives, every call
// of the file classes goes through it to the system's, and the ones chosen
// fail as a full disk, a bad sector or a refused open would.
#pragma once

#include "platform/file_calls.h"

#include <map>
#include <string>

namespace telbrix::testing {

class TFaultyFiles {
  public:
    // Puts itself in place of the system's calls (one at a time).
    TFaultyFiles();
    // Puts the system's calls back.
    ~TFaultyFiles();
    TFaultyFiles(const TFaultyFiles&) = delete;
    TFaultyFiles& operator=(const TFaultyFiles&) = delete;

    // Faults count the calls on files whose name holds namePart (any file
    // when empty) from the moment they are set; the nth such call (1: the
    // next) fails with code, and so does every one after it (a full disk
    // stays full). The name of a byte or text file is its Windows form, that
    // of a handle file its host path; files opened before the faults were
    // set have none.
    void FailWrite(int nth, int code, std::string namePart = {});
    // Reads at the position and at an offset alike.
    void FailRead(int nth, int code, std::string namePart = {});
    // Opens of byte and text files (code) and of handle files.
    void FailOpen(int code, std::string namePart);

    // The calls counted so far by each fault.
    int Writes() const { return write_.seen; }
    int Reads() const { return read_.seen; }

  private:
    struct Fault {
        int nth = 0; // 0: none set
        int code = 0;
        std::string namePart;
        int seen = 0;
        // Counts a call on a file of this name; the code when it fails.
        int Hit(const std::string& name);
    };
    static TFaultyFiles* active_;
    static const std::string& NameOf(const platform::detail::NativeFile& file);
    static void Remember(const platform::TFileHandle& file, const std::string& name);

    static platform::TIoStatus OpenRewrite(const std::string& name, platform::CreateMode mode,
                                           platform::TFileHandle& file);
    static platform::TIoStatus OpenExisting(const std::string& name, bool write,
                                            platform::OpenKind kind, platform::TFileHandle& file);
    static bool OpenHandle(const std::string& host, unsigned access, unsigned share,
                           platform::TFileHandle& file);
    static platform::TIoStatus Read(platform::detail::NativeFile& file, const std::string& name,
                                    void* dest, std::size_t count, std::size_t& done);
    static platform::TIoStatus ReadAt(platform::detail::NativeFile& file, const std::string& name,
                                      std::int64_t offset, void* dest, std::size_t count,
                                      std::size_t& done);
    static platform::TIoStatus Write(platform::detail::NativeFile& file, const std::string& name,
                                     const void* src, std::size_t count, std::size_t& done);

    platform::TFileCalls calls_;
    Fault write_, read_, open_;
    // The names of the files opened through this table, by their handle.
    std::map<const platform::detail::NativeFile*, std::string> names_;
};

} // namespace telbrix::testing
