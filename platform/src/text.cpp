// Text services without an operating system: the wildcard match of the
// directory listing, the Windows command-line splitter and the random source.
#include "internal.h"
#include "platform/system.h"

#include <chrono>
#include <random>

namespace telbrix::platform {
namespace detail {

unsigned char UpperCp1252(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
    switch (c) {
    case 0x9A:
        return 0x8A; // s caron
    case 0x9C:
        return 0x8C; // oe
    case 0x9E:
        return 0x8E; // z caron
    case 0xFF:
        return 0x9F; // y diaeresis
    default:
        return c;
    }
}

namespace {

bool Match(const unsigned char* name, std::size_t n, const unsigned char* mask, std::size_t m) {
    // Iterative glob with one backtracking point for the last "*".
    std::size_t i = 0, j = 0, starJ = std::string::npos, starI = 0;
    while (i < n) {
        if (j < m && (mask[j] == '?' || UpperCp1252(mask[j]) == UpperCp1252(name[i]))) {
            ++i;
            ++j;
        } else if (j < m && mask[j] == '*') {
            starJ = j++;
            starI = i;
        } else if (starJ != std::string::npos) {
            j = starJ + 1;
            i = ++starI;
        } else {
            return false;
        }
    }
    while (j < m && mask[j] == '*')
        ++j;
    return j == m;
}

} // namespace

bool MatchesMask(const std::string& name, const std::string& mask) {
    if (mask == "*.*" || mask == "*") return true;
    auto n = reinterpret_cast<const unsigned char*>(name.data());
    auto m = reinterpret_cast<const unsigned char*>(mask.data());
    if (Match(n, name.size(), m, mask.size())) return true;
    // "name.*" also matches "name" without an extension.
    if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 &&
        name.find('.') == std::string::npos)
        return Match(n, name.size(), m, mask.size() - 2);
    return false;
}

} // namespace detail

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> args;
    const std::size_t n = commandLine.size();
    std::size_t i = 0;
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (i < n && isBlank(commandLine[i]))
        ++i;
    if (i >= n) return args;

    // The program name: quotes group, backslashes are plain characters.
    std::string program;
    bool quoted = false;
    for (; i < n; ++i) {
        char c = commandLine[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && isBlank(c)) break;
        program += c;
    }
    args.push_back(program);

    // The arguments: 2n backslashes before a quote give n backslashes and the
    // quote toggles quoting; 2n+1 give n backslashes and a literal quote; a
    // doubled quote inside quotes is a literal quote.
    for (;;) {
        while (i < n && isBlank(commandLine[i]))
            ++i;
        if (i >= n) break;
        std::string arg;
        quoted = false;
        while (i < n) {
            char c = commandLine[i];
            if (!quoted && isBlank(c)) break;
            if (c == '\\') {
                std::size_t count = 0;
                while (i < n && commandLine[i] == '\\') {
                    ++count;
                    ++i;
                }
                if (i < n && commandLine[i] == '"') {
                    arg.append(count / 2, '\\');
                    if (count % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(count, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        args.push_back(arg);
    }
    return args;
}

namespace {

std::mt19937& Engine() {
    // Fixed starting state until Randomize, so that runs without it are
    // repeatable. On the heap, kept to the end: a static engine's 2.5 KB
    // would be stored as zeros in every Windows program (see blockcrc.cpp).
    static std::mt19937* const engine = new std::mt19937(0);
    return *engine;
}

} // namespace

void Randomize() {
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::random_device device;
    std::seed_seq seq{static_cast<std::uint32_t>(now), static_cast<std::uint32_t>(now >> 32),
                      device()};
    Engine().seed(seq);
}

std::uint32_t Random(std::uint32_t n) {
    if (n == 0) return 0;
    std::uniform_int_distribution<std::uint32_t> dist(0, n - 1);
    return dist(Engine());
}

} // namespace telbrix::platform
