// CompressBlock: the encoder of the two-layer block form that ExpandBlock reads.
//
// Layer 1 run-codes the data: a run of at least MinRunLength equal bytes, and
// every 0xEE byte whatever its run length, becomes an item 0xEE value count
// (count at most 255; longer runs are split). The run-coded stream has to fit
// the decoder's intermediate buffer of BlockBufferSize bytes.
//
// Layer 2 replaces repeated stretches of the run-coded stream by
// back-references 0xEF pos(LE16) count(LE16): pos is an absolute index into
// the run-coded stream, and the copy may run into the bytes it appends (a
// pattern repeat). An item costs five bytes whatever its position and length.
// A literal 0xEF of the run-coded stream is written as 0xEF 00 00 00 00
// (count 0), so it costs five bytes too.
//
// Two ways to choose the items of layer 2:
// - Fast: greedy. One hash table of the last two positions per 4-byte prefix
//   (no chains); at each position the longer of the two candidates is taken
//   when it is at least MinMatchLength bytes long.
// - Best: an optimal parse. For every position the longest earlier match is
//   found through hash chains; then, from the end of the stream backwards,
//   cost[i] = min(literal at i + cost[i+1], 5 + cost[i + longest match at i]).
//   Taking the longest match is enough: an item costs the same at any length,
//   and a match from i that is k bytes long gives one of k-1 bytes from i+1,
//   so cost[] never grows towards the end and the farthest end is the
//   cheapest. The result is the fewest bytes layer 2 can produce for this
//   run-coded stream, up to matches the bounded chain search misses.
#include "codecs/lzss32.h"
#include "lzss32_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace telbrix {

namespace {

using namespace lzss32;

// Runs shorter than this stay literals (a run item costs three bytes).
constexpr std::size_t MinRunLength = 4;
// A back-reference costs five bytes; for the greedy level it pays from six
// copied bytes on. The optimal parse weighs every length by its cost.
constexpr std::size_t MinMatchLength = 6;

// The run-coded stream, with slack so that an 8-byte load at any position of
// it stays inside the array.
constexpr std::size_t LoadSlack = 8;
using RunCoded = std::array<std::uint8_t, BlockBufferSize + LoadSlack>;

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

// The first `bytes` bytes at p as a number, the other bytes of the 8-byte
// load cleared (the run-coded stream has slack for the load).
std::uint64_t FirstBytes(const std::uint8_t* p, unsigned bytes) {
    const unsigned cleared = 8 * (8 - bytes);
    if constexpr (std::endian::native == std::endian::little) {
        return Load64(p) << cleared;
    } else {
        return Load64(p) >> cleared;
    }
}

template <unsigned Bits> std::uint32_t HashOf(std::uint64_t key) {
    return static_cast<std::uint32_t>((key * 0x9E3779B185EBCA87u) >> (64 - Bits));
}

// Length of the common prefix of s+j and s+i, at most maxLength (j < i; the
// bytes from s+j may run into s+i, as a back-reference's copy does).
std::size_t MatchLength(const std::uint8_t* s, std::size_t j, std::size_t i,
                        std::size_t maxLength) {
    std::size_t k = 0;
    while (k + 8 <= maxLength) {
        const std::uint64_t diff = Load64(s + j + k) ^ Load64(s + i + k);
        if (diff != 0) {
            if constexpr (std::endian::native == std::endian::little) {
                return k + static_cast<std::size_t>(std::countr_zero(diff)) / 8;
            } else {
                return k + static_cast<std::size_t>(std::countl_zero(diff)) / 8;
            }
        }
        k += 8;
    }
    while (k < maxLength && s[j + k] == s[i + k]) {
        ++k;
    }
    return k;
}

// Layer 1. Returns the length of the run-coded stream, or 0 when it would not
// fit the intermediate buffer (the data is not empty, so 0 is no valid length).
std::size_t RunCode(std::span<const std::uint8_t> data, RunCoded& rc) {
    const std::uint8_t* d = data.data();
    const std::size_t size = data.size();
    std::size_t m = 0;
    std::size_t i = 0;
    while (i < size) {
        // Eight bytes at a time while none of them is 0xEE or starts a run of
        // MinRunLength: such bytes are copied as they are.
        if constexpr (std::endian::native == std::endian::little) {
            constexpr std::uint64_t ones = 0x0101010101010101u;
            constexpr std::uint64_t highs = 0x8080808080808080u;
            constexpr std::uint64_t markers = ones * RunMarker;
            while (i + 8 + MinRunLength - 1 <= size && BlockBufferSize - m >= 8) {
                const std::uint64_t v = Load64(d + i);
                // A byte of x is zero where the byte of v starts a run of four.
                const std::uint64_t x =
                    (v ^ Load64(d + i + 1)) | (v ^ Load64(d + i + 2)) | (v ^ Load64(d + i + 3));
                const std::uint64_t e = v ^ markers;
                const std::uint64_t zero = ((x - ones) & ~x) | ((e - ones) & ~e);
                if ((zero & highs) != 0) {
                    break;
                }
                std::memcpy(rc.data() + m, d + i, 8);
                m += 8;
                i += 8;
            }
            if (i == size) {
                break;
            }
        }
        const std::uint8_t b = d[i];
        // Most bytes of text start no run: copy them without measuring one.
        if (b != RunMarker && (i + 1 == size || d[i + 1] != b)) {
            if (m == BlockBufferSize) {
                return 0;
            }
            rc[m++] = b;
            ++i;
            continue;
        }
        const std::size_t limit = std::min(size - i, MaxRunCount);
        std::size_t run = 1;
        while (run < limit && d[i + run] == b) {
            ++run;
        }
        if (b == RunMarker || run >= MinRunLength) {
            if (BlockBufferSize - m < RunItemSize) {
                return 0;
            }
            rc[m] = RunMarker;
            rc[m + RunValueOffset] = b;
            rc[m + RunCountOffset] = static_cast<std::uint8_t>(run);
            m += RunItemSize;
        } else {
            if (BlockBufferSize - m < run) {
                return 0;
            }
            std::memset(rc.data() + m, b, run);
            m += run;
        }
        i += run;
    }
    return m;
}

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

    // A stretch of literals, none of them 0xEF.
    bool PlainLiterals(const std::uint8_t* p, std::size_t count) {
        if (size_ + count >= limit_) {
            return false;
        }
        std::memcpy(out_.data() + size_, p, count);
        size_ += count;
        return true;
    }

    bool BackReference(std::size_t position, std::size_t count) {
        if (size_ + BackRefItemSize >= limit_) {
            return false;
        }
        std::uint8_t* p = out_.data() + size_;
        p[0] = BackRefMarker;
        p[BackRefPositionOffset] = static_cast<std::uint8_t>(position);
        p[BackRefPositionOffset + 1] = static_cast<std::uint8_t>(position >> 8);
        p[BackRefCountOffset] = static_cast<std::uint8_t>(count);
        p[BackRefCountOffset + 1] = static_cast<std::uint8_t>(count >> 8);
        size_ += BackRefItemSize;
        return true;
    }

    void Finish() { out_.resize(size_); }

  private:
    std::vector<std::uint8_t>& out_;
    std::size_t limit_;
    std::size_t size_ = 0;
};

// Writes the literals rc[from, to), 0xEF bytes escaped.
bool WriteLiterals(ItemWriter& writer, const std::uint8_t* rc, std::size_t from, std::size_t to) {
    while (from < to) {
        const void* marker = std::memchr(rc + from, BackRefMarker, to - from);
        const std::size_t plainEnd =
            marker != nullptr
                ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(marker) - rc)
                : to;
        if (plainEnd > from && !writer.PlainLiterals(rc + from, plainEnd - from)) {
            return false;
        }
        from = plainEnd;
        if (from < to) {
            if (!writer.Literal(BackRefMarker)) {
                return false;
            }
            ++from;
        }
    }
    return true;
}

// Writes a parse of the run-coded stream: the back-references in the order
// of their positions, and the literals between them.
class ParseWriter {
  public:
    ParseWriter(const std::uint8_t* rc, std::vector<std::uint8_t>& out, std::size_t limit)
        : rc_(rc), writer_(out, limit) {}

    // rc[at, at + length) is a copy of rc[position, ...): the literals since
    // the last reference, then the reference.
    bool Reference(std::size_t at, std::size_t position, std::size_t length) {
        if (!WriteLiterals(writer_, rc_, literalStart_, at) ||
            !writer_.BackReference(position, length)) {
            return false;
        }
        literalStart_ = at + length;
        return true;
    }

    // The literals after the last reference up to the stream's end m.
    bool Finish(std::size_t m) {
        if (!WriteLiterals(writer_, rc_, literalStart_, m)) {
            return false;
        }
        writer_.Finish();
        return true;
    }

  private:
    const std::uint8_t* rc_;
    ItemWriter writer_;
    std::size_t literalStart_ = 0;
};

// ---------------------------------------------------------------------------
// Fast level: greedy matching through a table of two positions per hash.

class GreedyEncoder {
  public:
    bool Encode(const std::uint8_t* rc, std::size_t m, std::vector<std::uint8_t>& out,
                std::size_t limit) {
        // Slots hold position + 1; 0 is empty.
        std::memset(slots_.data(), 0, sizeof slots_);
        rc_ = rc;
        m_ = m;
        ParseWriter writer(rc, out, limit);
        const std::size_t hashEnd = m >= MinMatchLength ? m - MinMatchLength + 1 : 0;
        std::size_t i = 0;
        Found current{};
        bool haveCurrent = false;
        while (i + MinMatchLength <= m) {
            if (!haveCurrent) {
                current = FindAndInsert(i);
            }
            haveCurrent = false;
            if (current.length < MinMatchLength) {
                ++i;
                continue;
            }
            // One step of lazy evaluation: when the next position starts a
            // longer match, the byte at i becomes a literal and that match
            // is taken instead.
            std::size_t insertFrom = i + 1;
            if (current.length < LazyLength && i + 1 + MinMatchLength <= m) {
                const Found next = FindAndInsert(i + 1);
                if (next.length > current.length) {
                    ++i;
                    current = next;
                    haveCurrent = true;
                    continue;
                }
                insertFrom = i + 2;
            }
            if (!writer.Reference(i, current.position, current.length)) {
                return false;
            }
            // The positions inside the match enter the table, so that later
            // text can refer into it.
            InsertRange(insertFrom, i + current.length, hashEnd);
            i += current.length;
        }
        return writer.Finish(m);
    }

  private:
    static constexpr unsigned HashBits = 13;
    static constexpr std::size_t Ways = 2;
    // Matches at least this long are taken without looking one byte ahead.
    static constexpr std::size_t LazyLength = 32;
    using Slot = std::array<std::uint16_t, Ways>;

    struct Found {
        std::size_t length;
        std::size_t position;
    };

    static void Insert(Slot& slot, std::size_t i) {
        for (std::size_t w = Ways - 1; w > 0; --w) {
            slot[w] = slot[w - 1];
        }
        slot[0] = static_cast<std::uint16_t>(i + 1);
    }

    void InsertRange(std::size_t from, std::size_t to, std::size_t hashEnd) {
        for (std::size_t k = from; k < to && k < hashEnd; ++k) {
            Insert(slots_[HashOf<HashBits>(FirstBytes(rc_ + k, MinMatchLength))], k);
        }
    }

    // The longer match of the slot's candidates for position i, then i enters the slot.
    Found FindAndInsert(std::size_t i) {
        Slot& slot = slots_[HashOf<HashBits>(FirstBytes(rc_ + i, MinMatchLength))];
        const std::uint64_t here = FirstBytes(rc_ + i, MinMatchLength);
        const std::size_t maxLength = m_ - i;
        Found best{0, 0};
        for (const std::uint16_t stored : slot) {
            if (stored == 0) {
                continue;
            }
            const std::size_t j = stored - 1u;
            // Shorter matches are never taken: the first MinMatchLength
            // bytes must agree.
            if (FirstBytes(rc_ + j, MinMatchLength) != here) {
                continue;
            }
            const std::size_t length = MatchLength(rc_, j, i, maxLength);
            if (length > best.length) {
                best = {length, j};
            }
        }
        Insert(slot, i);
        return best;
    }

    const std::uint8_t* rc_ = nullptr;
    std::size_t m_ = 0;
    std::array<Slot, std::size_t{1} << HashBits> slots_;
};

// ---------------------------------------------------------------------------
// Best level: the longest match at every position, then the cheapest parse.

class OptimalEncoder {
  public:
    // How matches are searched.
    struct Search {
        unsigned hashBytes;     // candidates share this many first bytes (4 to 8)
        std::size_t depth;      // candidates examined per position
        std::size_t goodEnough; // a match this long ends the search
        // Inside a match longer than this the next position's match is taken
        // as the same one shortened by a byte, without a search.
        std::size_t skip;
    };

    explicit OptimalEncoder(const Search& search) : search_(search) {}

    // Parses rc[0, m) and returns the size of its cheapest encoding.
    std::size_t Parse(const std::uint8_t* rc, std::size_t m) {
        FindLongestMatches(rc, m);
        // cost_[i]: fewest output bytes for rc[i, m). length_[i] becomes the
        // length of the cheapest first item's match (0 for a literal).
        cost_[m] = 0;
        for (std::size_t i = m; i-- > 0;) {
            const std::size_t literal =
                (rc[i] == BackRefMarker ? BackRefItemSize : 1) + cost_[i + 1];
            const std::size_t length = length_[i];
            if (length > 0 && BackRefItemSize + cost_[i + length] <= literal) {
                cost_[i] = static_cast<std::uint32_t>(BackRefItemSize + cost_[i + length]);
            } else {
                cost_[i] = static_cast<std::uint32_t>(literal);
                length_[i] = 0;
            }
        }
        return cost_[0];
    }

    bool Encode(const std::uint8_t* rc, std::size_t m, std::vector<std::uint8_t>& out,
                std::size_t limit) {
        if (Parse(rc, m) >= limit) {
            return false;
        }
        ParseWriter writer(rc, out, limit);
        std::size_t i = 0;
        while (i < m) {
            if (length_[i] == 0) {
                ++i;
                continue;
            }
            if (!writer.Reference(i, position_[i], length_[i])) {
                return false;
            }
            i += length_[i];
        }
        return writer.Finish(m);
    }

  private:
    static constexpr unsigned HashBits = 14;
    static constexpr std::uint16_t NoPosition = 0xFFFF;
    static_assert(BlockBufferSize < NoPosition, "positions must fit 16 bits besides the sentinel");

    // Fills length_/position_ with the longest match of at least
    // search_.hashBytes bytes at each position (0 where there is none).
    void FindLongestMatches(const std::uint8_t* s, std::size_t m) {
        head_.fill(NoPosition);
        const std::size_t hashEnd = m >= search_.hashBytes ? m - search_.hashBytes + 1 : 0;
        const std::size_t maxDepth = search_.depth;
        const std::size_t goodEnough = search_.goodEnough;
        const std::size_t skipLength = search_.skip;
        std::size_t previousLength = 0;
        for (std::size_t i = 0; i < m; ++i) {
            std::size_t bestLength = 0;
            std::size_t bestPosition = 0;
            if (i < hashEnd) {
                const std::uint32_t h = HashOf<HashBits>(FirstBytes(s + i, search_.hashBytes));
                if (previousLength > skipLength) {
                    bestLength = previousLength - 1;
                    bestPosition = position_[i - 1] + 1u;
                } else {
                    const std::size_t maxLength = m - i;
                    const std::uint32_t here = Load32(s + i);
                    std::uint16_t candidate = head_[h];
                    for (std::size_t depth = 0; candidate != NoPosition && depth < maxDepth;
                         ++depth) {
                        const std::size_t j = candidate;
                        candidate = chain_[j];
                        // A longer match must agree at the current best length.
                        if (s[j + bestLength] != s[i + bestLength] || Load32(s + j) != here) {
                            continue;
                        }
                        const std::size_t length = MatchLength(s, j, i, maxLength);
                        if (length > bestLength) {
                            bestLength = length;
                            bestPosition = j;
                            if (length >= goodEnough || length == maxLength) {
                                break;
                            }
                        }
                    }
                }
                chain_[i] = head_[h];
                head_[h] = static_cast<std::uint16_t>(i);
            }
            length_[i] = static_cast<std::uint16_t>(bestLength);
            position_[i] = static_cast<std::uint16_t>(bestPosition);
            previousLength = bestLength;
        }
    }

    Search search_;
    std::array<std::uint16_t, std::size_t{1} << HashBits> head_;
    std::array<std::uint16_t, BlockBufferSize> chain_;
    std::array<std::uint16_t, BlockBufferSize> length_;
    std::array<std::uint16_t, BlockBufferSize> position_;
    std::array<std::uint32_t, BlockBufferSize + 1> cost_;
};

// The best level's search: candidates share their first six bytes (a match
// of four or five bytes saves nothing unless it covers an escaped 0xEF), up
// to 256 of them per position. On the texts measured this finds the same
// parse as the exhaustive search of SmallestEncodingSize.
constexpr OptimalEncoder::Search BestSearch{MinMatchLength, 256, 512, 64};

} // namespace

bool CompressBlock(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out,
                   CompressLevel level) {
    out.clear();
    if (data.empty() || data.size() > BlockBufferSize) {
        return false;
    }
    // The working tables are kept per thread (each level's on first use), so
    // that encoding a block allocates nothing and needs little stack.
    thread_local RunCoded runCoded;
    const std::size_t m = RunCode(data, runCoded);
    if (m == 0) {
        return false;
    }
    if (level == CompressLevel::Best) {
        thread_local std::unique_ptr<OptimalEncoder> optimal;
        if (!optimal) optimal = std::make_unique<OptimalEncoder>(BestSearch);
        return optimal->Encode(runCoded.data(), m, out, data.size());
    }
    thread_local std::unique_ptr<GreedyEncoder> greedy;
    if (!greedy) greedy = std::make_unique<GreedyEncoder>();
    return greedy->Encode(runCoded.data(), m, out, data.size());
}

std::size_t SmallestEncodingSize(std::span<const std::uint8_t> data) {
    if (data.empty() || data.size() > BlockBufferSize) {
        return 0;
    }
    RunCoded runCoded{};
    const std::size_t m = RunCode(data, runCoded);
    if (m == 0) {
        return 0;
    }
    // Every candidate with the same first four bytes, at every position.
    const OptimalEncoder::Search everything{4, BlockBufferSize, BlockBufferSize, BlockBufferSize};
    auto exhaustive = std::make_unique<OptimalEncoder>(everything);
    return exhaustive->Parse(runCoded.data(), m);
}

} // namespace telbrix
