// Encoder ratio and speed per file: every file is cut into blocks as the
// archive writer cuts it, each block is encoded at each level and decoded
// again (the program stops at the first block that does not come back), and
// the sizes are added up the way the writer stores them (a block that does
// not shrink is stored as it is). With --limit the smallest size the format
// allows for each block (SmallestEncodingSize) is added up too.
//
// Usage: block_ratio [--block BYTES] [--level fast|best] [--limit] FILE...
// Prints one line per file and level: input bytes, output bytes, ratio
// (output/input), the level's output over the limit, and MB/s of encoding
// (CPU time of the encoding alone, input bytes).
#include "codecs/lzss32.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Bytes ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "block_ratio: cannot read %s\n", path);
        std::exit(1);
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Level {
    const char* name;
    telbrix::CompressLevel level;
};

} // namespace

int main(int argc, char** argv) {
    std::size_t blockSize = 8192;
    bool limit = false;
    const char* only = nullptr;
    std::vector<const char*> files;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--block") == 0 && a + 1 < argc) {
            blockSize = std::strtoul(argv[++a], nullptr, 10);
        } else if (std::strcmp(argv[a], "--level") == 0 && a + 1 < argc) {
            only = argv[++a];
        } else if (std::strcmp(argv[a], "--limit") == 0) {
            limit = true;
        } else {
            files.push_back(argv[a]);
        }
    }
    if (files.empty() || blockSize == 0 || blockSize > telbrix::BlockBufferSize) {
        std::fprintf(
            stderr,
            "usage: block_ratio [--block 1..12289] [--level fast|best] [--limit] FILE...\n");
        return 2;
    }
    telbrix::ExpandWorkArea area;
    const Level levels[] = {{"fast", telbrix::CompressLevel::Fast},
                            {"best", telbrix::CompressLevel::Best}};
    std::printf("%-24s %-6s %12s %12s %7s %9s %8s\n", "file", "level", "input", "output", "ratio",
                "/limit", "MB/s");
    for (const char* path : files) {
        const Bytes data = ReadFile(path);
        std::string name = path;
        name = name.substr(name.find_last_of('/') + 1);
        std::size_t floor = 0;
        if (limit) {
            for (std::size_t at = 0; at < data.size(); at += blockSize) {
                const std::size_t n = std::min(blockSize, data.size() - at);
                const std::size_t smallest = telbrix::SmallestEncodingSize({data.data() + at, n});
                floor += smallest != 0 && smallest < n ? smallest : n;
            }
            std::printf("%-24s %-6s %12zu %12zu %7.4f\n", name.c_str(), "limit", data.size(), floor,
                        static_cast<double>(floor) / static_cast<double>(data.size()));
        }
        for (const Level& level : levels) {
            if (only != nullptr && std::strcmp(only, level.name) != 0) {
                continue;
            }
            std::vector<Bytes> encoded((data.size() + blockSize - 1) / blockSize);
            const double start = CpuSeconds();
            for (std::size_t b = 0; b < encoded.size(); ++b) {
                const std::size_t at = b * blockSize;
                const std::size_t n = std::min(blockSize, data.size() - at);
                if (!telbrix::CompressBlock({data.data() + at, n}, encoded[b], level.level)) {
                    encoded[b].clear();
                }
            }
            const double seconds = CpuSeconds() - start;
            std::size_t total = 0;
            Bytes dest(telbrix::BlockBufferSize);
            for (std::size_t b = 0; b < encoded.size(); ++b) {
                const std::size_t at = b * blockSize;
                const std::size_t n = std::min(blockSize, data.size() - at);
                if (encoded[b].empty()) {
                    total += n;
                    continue;
                }
                std::uint16_t written = 0;
                telbrix::ExpandBlock(area, encoded[b].data(),
                                     static_cast<std::uint16_t>(encoded[b].size()), dest.data(),
                                     written);
                if (written != n || std::memcmp(dest.data(), data.data() + at, n) != 0) {
                    std::fprintf(stderr, "block_ratio: %s block %zu at level %s does not decode\n",
                                 path, b, level.name);
                    return 1;
                }
                total += encoded[b].size();
            }
            char overLimit[16] = "";
            if (limit) {
                std::snprintf(overLimit, sizeof overLimit, "%.4f",
                              static_cast<double>(total) / static_cast<double>(floor));
            }
            std::printf("%-24s %-6s %12zu %12zu %7.4f %9s %8.1f\n", name.c_str(), level.name,
                        data.size(), total,
                        static_cast<double>(total) / static_cast<double>(data.size()), overLimit,
                        static_cast<double>(data.size()) / seconds / 1e6);
        }
    }
    return 0;
}
