// Restore speed: TTelbrix::Restore over a one-volume set of 16 MiB (random
// data stored, English-like text compressed, random data encrypted), beside
// the floor of the same I/O: copying the data file to a new file in 64 KiB
// pieces with the platform's byte files. Bytes per second count the data.
#include "platform/files.h"
#include "restore/archive_writer.h"
#include "restore/telbrix.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t DataSize = 16 << 20;

// The fixed seed gives the stored, encrypted and file copy benchmarks identical bytes in every
// run.
std::vector<std::uint8_t> RandomData(std::size_t size) {
    std::mt19937 rng(4711);
    std::vector<std::uint8_t> b(size);
    for (auto& x : b)
        x = static_cast<std::uint8_t>(rng());
    return b;
}

// About one word in twelve ends a sentence, the others get a space. The last word may overshoot
// size, so the text is cut to exactly size bytes at the end.
std::vector<std::uint8_t> TextData(std::size_t size) {
    static const char* const words[] = {"archive", "backup", "the",   "of",     "volume",
                                        "restore", "and",    "block", "file",   "to",
                                        "window",  "data",   "a",     "system", "program"};
    std::mt19937 rng(99);
    std::string text;
    while (text.size() < size) {
        text += words[rng() % std::size(words)];
        text += rng() % 12 == 0 ? ".\r\n" : " ";
    }
    text.resize(size);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// A private directory below the host's temporary directory.
class BenchDir {
  public:
    BenchDir() {
        // The random number in the name keeps benchmarks running at the same time out of each
        // other's directories.
        path_ = (std::filesystem::temp_directory_path() /
                 ("telbrix-bench-" + std::to_string(std::random_device{}())))
                    .string();
        std::filesystem::create_directories(path_);
    }
    ~BenchDir() { std::filesystem::remove_all(path_); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Writes the set once, untimed, then restores it in every iteration. An empty key means no
// encryption.
void RestoreSet(benchmark::State& state, bool compress, const std::string& key, bool text) {
    // Declared first so that it is destroyed last: the directory goes only after the writer and
    // the restore component are gone.
    BenchDir dir;
    telbrix::TWriterOptions options;
    options.Compress = compress;
    options.Key = key;
    {
        // The inner scope ends the writer's life before the restore opens the volume.
        telbrix::TArchiveWriter writer(dir.path(), "TELBX", options);
        writer.AddFile("C:\\BENCH\\DATA.BIN", text ? TextData(DataSize) : RandomData(DataSize));
        writer.Write();
    }
    telbrix::TTelbrix restore(nullptr);
    restore.BackupOn = dir.path();
    restore.RestoreTo = dir.path() + "/out"; // a host directory: the stored path goes below it
    restore.RedirectRestore = true;
    // From the second iteration on, the target file already exists from the one before.
    restore.Overwrite = true;
    restore.Encryption = !key.empty();
    restore.EncryptionKey = key;
    for (auto _ : state) {
        if (restore.Restore() != 0) state.SkipWithError("restore failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * DataSize);
    // Compare with the 16 MiB of data: a smaller figure shows what compression saved, a larger one
    // the format's overhead.
    state.counters["volume_MiB"] =
        static_cast<double>(std::filesystem::file_size(dir.path() + "/TELBX.001")) / (1 << 20);
}

void BM_RestoreStored(benchmark::State& state) {
    RestoreSet(state, false, "", false);
}
void BM_RestoreCompressedText(benchmark::State& state) {
    RestoreSet(state, true, "", true);
}
// Differs from BM_RestoreStored in the key alone, so the gap between the two is the cost of
// decryption.
void BM_RestoreEncrypted(benchmark::State& state) {
    RestoreSet(state, false, "benchmark key", false);
}

// The source is written and closed before timing starts; opening, copying and closing both files
// are timed.
void BM_FileCopyReference(benchmark::State& state) {
    BenchDir dir;
    const std::string source = dir.path() + "/data.bin";
    {
        const std::vector<std::uint8_t> data = RandomData(DataSize);
        telbrix::platform::TByteFile out(source);
        out.Rewrite();
        out.BlockWrite(data.data(), data.size());
        out.Close();
    }
    // 65,536 bytes, allocated once outside the timed loop. 16 MiB makes 256 full pieces, and the
    // loop ends at the read that returns 0.
    std::vector<std::uint8_t> piece(64 << 10);
    for (auto _ : state) {
        telbrix::platform::TByteFile in(source);
        in.Reset();
        telbrix::platform::TByteFile out(dir.path() + "/copy.bin");
        out.Rewrite();
        while (const std::size_t got = in.BlockRead(piece.data(), piece.size())) {
            out.BlockWrite(piece.data(), got);
        }
        out.Close();
        in.Close();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * DataSize);
}

// One iteration handles 16 MiB, so times are shown in milliseconds instead of the library's
// default nanoseconds.
BENCHMARK(BM_RestoreStored)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreCompressedText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreEncrypted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileCopyReference)->Unit(benchmark::kMillisecond);

} // namespace
