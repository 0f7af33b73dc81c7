// The restore run over an arbitrary volume set, in a private directory.
// Input: one byte of options (bit 0 key, bit 1 redirect, bit 2 flat, bit 3
// overwrite, bit 4 answer All, bit 5 restore newer, bit 6 a planted file),
// then up to four volumes separated by "VOL#". Every drive letter maps into
// the private directory, which is also the current directory, and the front
// end answers No / Cancel; the current directory is put back after each
// input. The run must end with a result code (a platform
// exception is an allowed outcome) and nothing may appear outside the
// private directory.
#include "platform/errors.h"
#include "platform/ui.h"
#include "recording_ui.h"
#include "restore/telbrix.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Sandbox {
    fs::path outer; // holds only "priv"
    fs::path priv;
    Sandbox() {
        // In memory where the host has a RAM file system: every input writes
        // volumes, a log and restored files.
        std::error_code ec;
        const fs::path base =
            fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        outer = base / ("telbrix-fuzz-restore-" + std::to_string(std::random_device{}()));
        priv = outer / "priv";
        fs::create_directories(priv);
        std::string drives;
        for (char c = 'A'; c <= 'Z'; ++c) {
            if (!drives.empty()) drives += ';';
            drives += std::string(1, c) + "=" +
                      (priv / std::string(1, static_cast<char>(c + 32))).string();
        }
        setenv("TELBRIX_DRIVES", drives.c_str(), 1);
        setenv("TMP", (priv / "tmp").string().c_str(), 1);
        for (const auto& entry : fs::directory_iterator("/"))
            rootEntries.push_back(entry.path());
    }
    ~Sandbox() {
        std::error_code ec;
        fs::current_path(outer.parent_path(), ec);
        fs::remove_all(outer, ec);
    }
    std::vector<fs::path> rootEntries;
    // Empties the private directory but keeps the folders every input
    // needs (cheaper than making them anew), then makes the working folder
    // current.
    void Reset() {
        std::error_code ec;
        std::vector<fs::path> doomed;
        for (const auto& entry : fs::directory_iterator(priv, ec)) {
            const std::string name = entry.path().filename().string();
            const bool kept = entry.is_directory(ec) && !entry.is_symlink(ec) &&
                              (name == "v" || name == "c" || name == "cwd");
            if (!kept) {
                doomed.push_back(entry.path());
                continue;
            }
            for (const auto& inner : fs::directory_iterator(entry.path(), ec))
                doomed.push_back(inner.path());
        }
        for (const fs::path& path : doomed)
            fs::remove_all(path, ec);
        fs::create_directories(priv / "v");
        fs::create_directories(priv / "c" / "out");
        fs::create_directories(priv / "cwd");
        fs::current_path(priv / "cwd");
    }
    // Nothing but "priv" may exist in the outer directory, and nothing new in
    // the host's root.
    void CheckOutside() const {
        for (const auto& entry : fs::directory_iterator(outer)) {
            if (entry.path().filename() != "priv") std::abort();
        }
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator("/")) {
            (void)entry;
            ++count;
        }
        if (count > rootEntries.size()) std::abort();
    }
};

void WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

// Puts the current directory back when an input is done: the fuzzing engine
// resolves relative corpus paths against it.
struct KeepCurrentDirectory {
    fs::path saved = fs::current_path();
    ~KeepCurrentDirectory() {
        std::error_code ec;
        fs::current_path(saved, ec);
    }
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Sandbox box;
    if (size < 1) return 0;
    const KeepCurrentDirectory keep;
    box.Reset();
    const std::uint8_t options = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::uint32_t volume = 1;
    while (volume <= 4) {
        const std::size_t cut = rest.find("VOL#");
        WriteFile(box.priv / "v" / telbrix::VolumeName("TELBX", volume), rest.substr(0, cut));
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 4);
        ++volume;
    }
    if (options & 0x40) {
        // Files already in place, so that the overwrite and newer paths run.
        fs::create_directories(box.priv / "c" / "data");
        WriteFile(box.priv / "c" / "data" / "a.txt", "old");
        WriteFile(box.priv / "c" / "out" / "a.txt", "old");
    }

    telbrix::testing::RecordingUi ui;
    for (int i = 0; i < 8; ++i) {
        ui.messageAnswers.push_back(telbrix::platform::TModalResult::mrNo);
        ui.messageAnswers.push_back(telbrix::platform::TModalResult::mrCancel);
    }
    telbrix::platform::ScopedUi scopedUi(ui);
    {
        telbrix::TTelbrix t(nullptr);
        t.BackupOn = "V:\\";
        t.Language = telbrix::English;
        t.LogFileName = (box.priv / "restore.log").string();
        t.UseLogFile = telbrix::OVERWRITE_LOG;
        if (options & 0x01) {
            t.Encryption = true;
            t.EncryptionKey = "fuzzing-key-1";
        }
        t.RedirectRestore = options & 0x02;
        t.RestoreFlat = options & 0x04;
        t.RestoreTo = "C:\\out";
        t.Overwrite = options & 0x08;
        t.Answer = (options & 0x10) ? telbrix::All : telbrix::Yes;
        t.RestoreNewer = options & 0x20;
        try {
            const std::int32_t result = t.Restore();
            if (result != 0 && result != 1 && result != 3 && result != 5 && result != 6)
                std::abort();
        } catch (const telbrix::platform::Exception&) {
            // A file-system failure reported as an exception: allowed.
        }
    }
    box.CheckOutside();
    return 0;
}
