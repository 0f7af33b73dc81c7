// CompressBlock: the encoder of the two-layer block form that ExpandBlock reads.
//
// Layer 1 run-codes the data: a run of at least MinRunLength equal bytes, and
// every 0xEE byte whatever its run length, becomes an item 0xEE value count
// (count at most 255; longer runs are split). The run-coded stream has to fit
// the decoder's intermediate buffer of 12289 bytes.
//
// Layer 2 replaces repeated stretches of the run-coded stream by
// back-references 0xEF pos(LE16) count(LE16): pos is an absolute index into
// the run-coded stream, and the copy may run into the bytes it appends (a
// pattern repeat). An item costs five bytes whatever its position and length,
// so only matches of MinMatchLength bytes or more are used. A literal 0xEF of
// the run-coded stream is written as 0xEF 00 00 00 00 (count 0).
//
// Matches are found through hash chains over 4-byte prefixes, searched to a
// bounded depth, with one step of lazy evaluation: a match is deferred by one
// byte when the next position starts a longer one.
#include "codecs/lzss32.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace telbrix {

namespace {

constexpr std::uint8_t BackRefMarker = 0xEF;
constexpr std::uint8_t RunMarker = 0xEE;
constexpr std::size_t BackRefItemSize = 5;
constexpr std::size_t RunItemSize = 3;
constexpr std::size_t MaxRunCount = 255;

// Runs shorter than this stay literals (a run item costs three bytes).
constexpr std::size_t MinRunLength = 4;
// A back-reference costs five bytes; it pays from six copied bytes on.
constexpr std::size_t MinMatchLength = 6;

constexpr unsigned HashBits = 14;
constexpr std::size_t HashSize = std::size_t{1} << HashBits;
constexpr std::size_t HashPrefix = 4;
// Candidates examined per position, and the length that ends a search early.
constexpr unsigned MaxChainDepth = 64;
constexpr std::size_t GoodEnoughLength = 128;

constexpr std::uint16_t NoPosition = 0xFFFF;
static_assert(BlockBufferSize < NoPosition, "positions must fit 16 bits besides the sentinel");

using RunCoded = std::array<std::uint8_t, BlockBufferSize>;

std::uint32_t Load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Layer 1. Returns the length of the run-coded stream, or 0 when it would not
// fit the intermediate buffer (the data is not empty, so 0 is no valid length).
std::size_t RunCode(std::span<const std::uint8_t> data, RunCoded& rc) {
    const std::size_t size = data.size();
    std::size_t m = 0;
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t b = data[i];
        const std::size_t limit = std::min(size - i, MaxRunCount);
        std::size_t run = 1;
        while (run < limit && data[i + run] == b) {
            ++run;
        }
        if (b == RunMarker || run >= MinRunLength) {
            if (rc.size() - m < RunItemSize) {
                return 0;
            }
            rc[m] = RunMarker;
            rc[m + 1] = b;
            rc[m + 2] = static_cast<std::uint8_t>(run);
            m += RunItemSize;
            i += run;
        } else {
            if (rc.size() - m < run) {
                return 0;
            }
            std::memset(rc.data() + m, b, run);
            m += run;
            i += run;
        }
    }
    return m;
}

struct Match {
    std::size_t length = 0;
    std::size_t position = 0;
};

// Hash chains over the run-coded stream: head holds the latest position of
// each hash value, chain the previous position with the same hash.
class MatchFinder {
  public:
    // Starts over on a new stream; earlier contents are forgotten.
    void Reset(const std::uint8_t* stream, std::size_t length) {
        s_ = stream;
        n_ = length;
        next_ = 0;
        head_.fill(NoPosition);
    }

    // Adds every position in [next_, upTo) whose prefix can be hashed.
    void InsertUpTo(std::size_t upTo) {
        const std::size_t last = n_ >= HashPrefix ? n_ - HashPrefix + 1 : 0;
        upTo = std::min(upTo, last);
        for (; next_ < upTo; ++next_) {
            const std::uint32_t h = Hash(next_);
            chain_[next_] = head_[h];
            head_[h] = static_cast<std::uint16_t>(next_);
        }
    }

    // Longest match for position i among earlier positions (which may run
    // into i itself). Positions before i must have been inserted, i not yet.
    Match Find(std::size_t i) const {
        Match best;
        if (n_ - i < MinMatchLength) {
            return best;
        }
        const std::size_t maxLength = n_ - i;
        std::uint16_t candidate = head_[Hash(i)];
        for (unsigned depth = 0; candidate != NoPosition && depth < MaxChainDepth; ++depth) {
            const std::size_t j = candidate;
            candidate = chain_[j];
            // Quick reject: a longer match must agree at the current best length.
            if (s_[j + best.length] != s_[i + best.length] || Load32(s_ + j) != Load32(s_ + i)) {
                continue;
            }
            const std::size_t length = MatchLength(j, i, maxLength);
            if (length > best.length) {
                best = {length, j};
                if (length >= GoodEnoughLength || length == maxLength) {
                    break;
                }
            }
        }
        if (best.length < MinMatchLength) {
            best.length = 0;
        }
        return best;
    }

  private:
    std::uint32_t Hash(std::size_t p) const {
        return (Load32(s_ + p) * 2654435761u) >> (32 - HashBits);
    }

    std::size_t MatchLength(std::size_t j, std::size_t i, std::size_t maxLength) const {
        std::size_t k = 0;
        while (k + 8 <= maxLength) {
            const std::uint64_t diff = Load64(s_ + j + k) ^ Load64(s_ + i + k);
            if (diff != 0) {
                return k + static_cast<std::size_t>(std::countr_zero(diff)) / 8;
            }
            k += 8;
        }
        while (k < maxLength && s_[j + k] == s_[i + k]) {
            ++k;
        }
        return k;
    }

    const std::uint8_t* s_ = nullptr;
    std::size_t n_ = 0;
    std::size_t next_ = 0;
    std::array<std::uint16_t, HashSize> head_;
    std::array<std::uint16_t, BlockBufferSize> chain_;
};

// Writes the items of layer 2 into out, which must end up shorter than limit.
class ItemWriter {
  public:
    ItemWriter(std::vector<std::uint8_t>& out, std::size_t limit) : out_(out), limit_(limit) {
        out_.resize(limit);
    }

    bool Literal(std::uint8_t b) {
        if (b == BackRefMarker) {
            return BackReference(0, 0);
        }
        if (size_ + 1 >= limit_) {
            return false;
        }
        out_[size_++] = b;
        return true;
    }

    bool BackReference(std::size_t position, std::size_t count) {
        if (size_ + BackRefItemSize >= limit_) {
            return false;
        }
        std::uint8_t* p = out_.data() + size_;
        p[0] = BackRefMarker;
        p[1] = static_cast<std::uint8_t>(position);
        p[2] = static_cast<std::uint8_t>(position >> 8);
        p[3] = static_cast<std::uint8_t>(count);
        p[4] = static_cast<std::uint8_t>(count >> 8);
        size_ += BackRefItemSize;
        return true;
    }

    void Finish() { out_.resize(size_); }

  private:
    std::vector<std::uint8_t>& out_;
    std::size_t limit_;
    std::size_t size_ = 0;
};

// Cost in output bytes of a literal of the run-coded stream.
std::size_t LiteralCost(std::uint8_t b) {
    return b == BackRefMarker ? BackRefItemSize : 1;
}

// Layer 2. Returns false when the result would not be shorter than limit.
bool EncodeBackReferences(MatchFinder& finder, const std::uint8_t* rc, std::size_t m,
                          std::vector<std::uint8_t>& out, std::size_t limit) {
    finder.Reset(rc, m);
    ItemWriter writer(out, limit);
    std::size_t i = 0;
    Match current = finder.Find(0);
    while (i < m) {
        if (current.length == 0) {
            if (!writer.Literal(rc[i])) {
                return false;
            }
            ++i;
            finder.InsertUpTo(i);
            current = finder.Find(i);
            continue;
        }
        // Lazy step: if the next position starts a match long enough to pay
        // for the literal at i, take the literal and move on to that match.
        if (current.length < GoodEnoughLength && i + 1 < m) {
            finder.InsertUpTo(i + 1);
            const Match next = finder.Find(i + 1);
            if (next.length >= current.length + LiteralCost(rc[i])) {
                if (!writer.Literal(rc[i])) {
                    return false;
                }
                ++i;
                current = next;
                continue;
            }
        }
        if (!writer.BackReference(current.position, current.length)) {
            return false;
        }
        i += current.length;
        finder.InsertUpTo(i);
        current = finder.Find(i);
    }
    writer.Finish();
    return true;
}

} // namespace

bool CompressBlock(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    out.clear();
    if (data.empty() || data.size() > BlockBufferSize) {
        return false;
    }
    // The working tables (about 70 KB) are kept per thread, so that encoding
    // a block allocates nothing and needs little stack.
    struct Tables {
        RunCoded runCoded;
        MatchFinder finder;
    };
    thread_local Tables tables;
    const std::size_t m = RunCode(data, tables.runCoded);
    if (m == 0) {
        return false;
    }
    return EncodeBackReferences(tables.finder, tables.runCoded.data(), m, out, data.size());
}

} // namespace telbrix
