// Shared fixture of the restore tests: a private temporary directory with
// drives C:, D: (targets), V: (volumes) and A: (a "floppy"), a recording
// front end, and helpers to write volumes and read results.
#pragma once

#include "common/blockcrc.h"
#include "common/bufferedfile.h"
#include "common/helpers.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "recording_ui.h"
#include "restore/archive_writer.h"
#include "restore/telbrix.h"
#include "test_support.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace telbrix::testing {

// 2 January 1998, 10:30:00 (DOS date 0x2422, time 0x53C0).
inline constexpr std::int32_t Jan2nd1998 = 0x242253C0;
// 3 March 2001, 08:15:20.
inline constexpr std::int32_t Mar3rd2001 = static_cast<std::int32_t>(0x2A6341EAu);

class RestoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* dir : {"c", "d", "vol", "a"}) {
            std::filesystem::create_directories(tmp / dir);
        }
        drives_ = std::make_unique<ScopedEnv>("TELBRIX_DRIVES",
                                              "C=" + tmp / "c" + ";D=" + tmp / "d" +
                                                  ";V=" + tmp / "vol" + ";A=" + tmp / "a");
        scopedUi_ = std::make_unique<platform::ScopedUi>(ui);
        t = std::make_unique<TTelbrix>(nullptr);
        t->BackupOn = "V:\\";
        t->Language = English;
        t->LogFileName = LogPath();
    }
    void TearDown() override {
        t.reset();
        scopedUi_.reset();
        drives_.reset();
    }

    std::string LogPath() const { return tmp / "restore.log"; }
    // Host path of a drive-C (or other) path given with "/" separators.
    std::string OnC(const std::string& rel) const { return tmp / ("c/" + rel); }
    std::string OnD(const std::string& rel) const { return tmp / ("d/" + rel); }
    std::string VolumeHost(std::uint32_t n) const {
        return tmp / ("vol/" + VolumeName("TELBX", n));
    }
    void WriteVolume(const std::vector<std::uint8_t>& bytes, std::uint32_t n = 1) const {
        WriteHostFile(VolumeHost(n), bytes);
    }
    void WriteVolume(const TRecordBuilder& records, std::uint32_t n = 1) const {
        WriteVolume(records.Bytes(), n);
    }
    // Lines of the restore log (CR LF separated).
    std::vector<std::string> LogLines() const {
        const std::vector<std::uint8_t> bytes = ReadHostFile(LogPath());
        std::string text(bytes.begin(), bytes.end());
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            lines.push_back(text.substr(start, end - start));
        }
        EXPECT_EQ(start, text.size()) << "log ends without CR LF";
        return lines;
    }
    bool LogHasLineStarting(const std::string& prefix) const {
        for (const std::string& line : LogLines()) {
            if (line.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }
    // A writer for volumes TELBX.nnn on V:.
    TArchiveWriter Writer(TWriterOptions options = {}) const {
        return TArchiveWriter("V:\\", "TELBX", std::move(options));
    }

    TempDir tmp;
    telbrix::testing::RecordingUi ui;
    std::unique_ptr<TTelbrix> t;

  private:
    std::unique_ptr<ScopedEnv> drives_;
    std::unique_ptr<platform::ScopedUi> scopedUi_;
};

// The set TELBX.nnn on V:.
inline TArchiveSource VolumesOnV(bool encryption = false, std::string key = {}) {
    TArchiveSource source;
    source.Directory = "V:\\";
    source.Encryption = encryption;
    source.EncryptionKey = std::move(key);
    return source;
}

inline std::string Text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

} // namespace telbrix::testing
