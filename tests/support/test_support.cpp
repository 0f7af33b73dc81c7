/*
 * Implements the portable helpers of the tests: temporary directories, whole-file reads and
 * writes, reproducible fixture bytes, shell quoting and golden file comparison. The helpers build
 * on one another: text is turned into bytes before it is written, volume fixtures fill their block
 * with the pseudo-random bytes, and golden files go through the same read and write functions.
 * Failures to open a file are thrown as exceptions, while the golden comparison reports through
 * GoogleTest.
 */
#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <stdexcept>

namespace telbrix::testing {
namespace {

// The base directory of the test directories: $TMPDIR, else /tmp where there
// is one, else the system's temporary directory (Windows).
std::filesystem::path TempBase() {
    namespace fs = std::filesystem;
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as not set.
    if (base && *base) return base;
    std::error_code ec;
    if (fs::is_directory("/tmp", ec)) return "/tmp";
    return fs::temp_directory_path();
}

} // namespace

// A name no other test run can have: "telbrix-test-" and random hex digits
// below the base, created exclusively.
TempDir::TempDir() {
    namespace fs = std::filesystem;
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        // The name takes 13 + 16 characters and the terminating zero, 30 of the 32 bytes.
        std::snprintf(name, sizeof name, "telbrix-test-%08x%08x", random(), random());
        const fs::path candidate = TempBase() / name;
        std::error_code ec;
        // Returns false when the name already exists, so a directory of another run is not adopted
        // and the next attempt draws a new name.
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate.generic_string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory");
}

// Uses the error_code overloads throughout, because an exception leaving a destructor would end
// the test program.
TempDir::~TempDir() {
    std::error_code ec;
    // Make everything writable first so that read-only fixtures can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Changing permissions follows symbolic links, so links are skipped to keep files outside
        // the directory as they are.
        if (!it->is_symlink())
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::uint8_t> ReadHostFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + hostPath);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteHostFile(const std::string& hostPath, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + hostPath);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void WriteHostFile(const std::string& hostPath, const std::string& text) {
    WriteHostFile(hostPath, Bytes(text));
}

// Looks at the name itself without following a link, so a dangling symbolic link counts as
// existing.
bool HostFileExists(const std::string& hostPath) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(hostPath, ec));
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Writes the records in order around a payload of count - 194 bytes. A count of 200 gives 6
// payload bytes, and the limits of 194 and 12483 correspond to payloads of 0 and 12289.
std::vector<std::uint8_t> FramedVolumeBytes(std::size_t count, std::uint32_t state) {
    // Tag and body sizes of the records: header 2 + 93, short file 2 + 81,
    // block 2 + 10 + payload, end-of-file 2, end-of-set 2.
    constexpr std::size_t Frame = 95 + 83 + 12 + 2 + 2;
    if (count < Frame) throw std::invalid_argument("FramedVolumeBytes: at least 194 bytes");
    const std::size_t payload = count - Frame;
    if (payload > 12289) throw std::invalid_argument("FramedVolumeBytes: at most 12483 bytes");
    std::vector<std::uint8_t> out;
    const auto le16 = [&](std::size_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    // The header record: 2 bytes of tag, 87 zeros, 4 of total and 2 more make 95.
    le16(0);
    out.resize(out.size() + 87);
    le16(payload); // the total, little-endian 32-bit
    le16(0);
    le16(0);
    le16(1);
    const std::string path = "C:\\FIXTURE.BIN";
    out.push_back(static_cast<std::uint8_t>(path.size()));
    out.insert(out.end(), path.begin(), path.end());
    // Pads the path field to 80 bytes: the 14 characters of path are followed by 66 zeros.
    out.resize(out.size() + 80 - path.size());
    le16(2);
    out.insert(out.end(), {0, 0, 0, 0, 0, 0});
    le16(payload);
    le16(payload);
    const std::vector<std::uint8_t> data = RandomBytes(payload, state);
    out.insert(out.end(), data.begin(), data.end());
    le16(3);
    le16(4);
    return out;
}

// The same state gives the same bytes, and a shorter count gives a prefix of a longer one.
std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint32_t state) {
    std::vector<std::uint8_t> out(count);
    // Zero would stay zero through every shift and xor, giving only zero bytes, so it is replaced.
    if (state == 0) state = 0x9E3779B9u;
    for (auto& b : out) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return out;
}

std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    // A single quote cannot appear inside single quotes, so each one closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

void ExpectGolden(const std::string& name, const std::string& actual) {
    const std::filesystem::path path =
        std::filesystem::path(TELBRIX_SOURCE_DIR) / "tests" / "golden" / name;
    const char* update = std::getenv("TELBRIX_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        WriteHostFile(path.string(), actual);
        return;
    }
    // ASSERT_TRUE returns from this function on failure, so the read below does not throw for a
    // missing file.
    ASSERT_TRUE(std::filesystem::exists(path))
        << path << " is missing (TELBRIX_UPDATE_GOLDEN=1 writes it)";
    const std::vector<std::uint8_t> bytes = ReadHostFile(path.string());
    EXPECT_EQ(actual, std::string(bytes.begin(), bytes.end())) << "differs from " << path;
}

} // namespace telbrix::testing
