// Tests of the block codec: ExpandBlock on hand-made blocks (well formed and
// damaged), against a byte-at-a-time reference decoder, and round trips
// through CompressBlock.
#include "codecs/lzss32.h"
#include "platform/thread.h"
#include "test_support.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace telbrix {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::RandomBytes;

constexpr std::uint8_t Guard = 0xA5;

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A back-reference item: 0xEF, position and count little-endian.
Bytes BackRef(unsigned position, unsigned count) {
    return {0xEF, static_cast<std::uint8_t>(position), static_cast<std::uint8_t>(position >> 8),
            static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)};
}

struct Decoded {
    std::int32_t result = 0;
    std::uint16_t outputLength = 0;
    Bytes output;       // the first outputLength bytes of the destination
    bool guardIntact{}; // nothing written past the destination's capacity
};

// Bytes past the capacity that the decoder is told of, filled with a guard
// pattern: a write there is a fault even where the sanitizer cannot see it.
constexpr std::size_t GuardZone = 64;

// Decodes into a destination of `capacity` bytes followed by the guard zone.
// Bytes past the output, up to the capacity, are the decoder's to overwrite.
Decoded Expand(ExpandWorkArea& workArea, const Bytes& source,
               std::size_t capacity = BlockBufferSize) {
    Bytes dest(capacity + GuardZone, Guard);
    Decoded d;
    d.outputLength = 0x1234; // reset on entry
    // An exact-size copy of the source, so that a read beyond it is caught too.
    auto src = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(source.size(), 1));
    std::copy(source.begin(), source.end(), src.get());
    d.result = ExpandBlock(workArea, src.get(), static_cast<std::uint16_t>(source.size()),
                           dest.data(), d.outputLength, capacity);
    d.output.assign(dest.begin(), dest.begin() + std::min<std::size_t>(d.outputLength, capacity));
    d.guardIntact = std::all_of(dest.begin() + static_cast<std::ptrdiff_t>(capacity), dest.end(),
                                [](std::uint8_t b) { return b == Guard; });
    return d;
}

// The decoder as a plain byte-at-a-time loop, with the same rules for damaged
// blocks: each pass appends whole items only and ends at the first item that
// is cut off, refers to unwritten bytes, or does not fit.
Decoded ReferenceExpand(const Bytes& source, std::size_t capacity) {
    capacity = std::min<std::size_t>(capacity, 65535);
    Bytes inter;
    std::size_t r = 0;
    while (r < source.size()) {
        if (source[r] != 0xEF) {
            if (inter.size() == BlockBufferSize) {
                break;
            }
            inter.push_back(source[r++]);
            continue;
        }
        if (source.size() - r < 5) {
            break;
        }
        const std::size_t pos = source[r + 1] | (source[r + 2] << 8);
        const std::size_t count = source[r + 3] | (source[r + 4] << 8);
        if (count == 0) {
            if (inter.size() == BlockBufferSize) {
                break;
            }
            inter.push_back(0xEF);
        } else {
            if (pos >= inter.size() || inter.size() + count > BlockBufferSize) {
                break;
            }
            for (std::size_t k = 0; k < count; ++k) {
                inter.push_back(inter[pos + k]);
            }
        }
        r += 5;
    }
    Decoded d;
    d.result = static_cast<std::int32_t>(inter.size());
    for (std::size_t j = 0; j < inter.size();) {
        if (inter[j] != 0xEE) {
            if (d.output.size() == capacity) {
                break;
            }
            d.output.push_back(inter[j++]);
            continue;
        }
        if (inter.size() - j < 3) {
            break;
        }
        if (d.output.size() + inter[j + 2] > capacity) {
            break;
        }
        d.output.insert(d.output.end(), inter[j + 2], inter[j + 1]);
        j += 3;
    }
    d.outputLength = static_cast<std::uint16_t>(d.output.size());
    d.guardIntact = true;
    return d;
}

// 8000 bytes of text without a run marker or any run of four equal bytes.
Bytes EnglishTextForMarkers() {
    static const char* const words[] = {"archive", "volume", "restore", "the",  "block",
                                        "of",      "data",   "window",  "file", "system"};
    std::mt19937 rng(5);
    std::string text;
    while (text.size() < 8000) {
        text += words[rng() % std::size(words)];
        text += rng() % 8 == 0 ? ".\n" : " ";
    }
    text.resize(8000);
    return Text(text);
}

class Lzss32Test : public ::testing::Test {
  protected:
    ExpandWorkArea workArea;
};

// ---------------------------------------------------------------------------
// Well-formed blocks

TEST_F(Lzss32Test, WorkedExampleDecodesBothLayers) {
    // Back-reference that overlaps its own output, literal 0xEE bytes that
    // pass 1 leaves alone, an escaped 0xEF, and a run standing for one 0xEE.
    const Bytes source = {0x41, 0x42, 0x43, 0xEF, 0x00, 0x00, 0x06, 0x00, 0x58, 0xEE,
                          0x5A, 0x0A, 0xEF, 0x00, 0x00, 0x00, 0x00, 0xEE, 0xEE, 0x01};
    const Bytes expected = Concat({Text("ABCABCABCX"), Bytes(10, 'Z'), {0xEF, 0xEE}});
    const Decoded d = Expand(workArea, source);
    EXPECT_EQ(d.result, 17);
    EXPECT_EQ(d.outputLength, 22);
    EXPECT_EQ(d.output, expected);
    EXPECT_TRUE(d.guardIntact);
}

struct ExpandCase {
    const char* name;
    Bytes source;
    Bytes expected;
    std::int32_t result;
};

TEST_F(Lzss32Test, WellFormedBlocks) {
    const ExpandCase cases[] = {
        {"empty block", {}, {}, 0},
        {"no markers decodes to itself", Text("plain text 123"), Text("plain text 123"), 14},
        {"count 0 is one 0xEF, position ignored", BackRef(0x1234, 0), {0xEF}, 1},
        {"A then copy of 4 from 0", Concat({Text("A"), BackRef(0, 4)}), Text("AAAAA"), 5},
        {"ABC then copy of 6 from 0", Concat({Text("ABC"), BackRef(0, 6)}), Text("ABCABCABC"), 9},
        {"non-overlapping copy from the middle", Concat({Text("0123456789"), BackRef(3, 4)}),
         Text("01234567893456"), 14},
        {"long pattern repeat", Concat({Text("xyz"), BackRef(1, 1000)}),
         [] {
             Bytes b = Text("xyz");
             for (std::size_t k = 0; k < 1000; ++k) {
                 const std::uint8_t copied = b[1 + k];
                 b.push_back(copied);
             }
             return b;
         }(),
         1003},
        {"run with count 0 writes nothing", {'A', 0xEE, 'Z', 0x00, 'B'}, Text("AB"), 5},
        {"run of 255", {0xEE, 'Q', 0xFF}, Bytes(255, 'Q'), 3},
        {"copy of a whole run item is expanded again", Concat({{0xEE, 'Z', 0x03}, BackRef(0, 3)}),
         Text("ZZZZZZ"), 6},
        {"copy of part of a run item joins the next literal",
         Concat({{'X', 0xEE, 'Z', 0x02}, BackRef(1, 2), {0x03}}), Text("XZZZZZ"), 7},
        {"copied 0xEF is an ordinary literal in pass 2",
         Concat({BackRef(0, 0), Text("A"), BackRef(0, 2)}),
         {0xEF, 'A', 0xEF, 'A'},
         4},
        {"intermediate stream filled exactly", Concat({Text("A"), BackRef(0, BlockBufferSize - 1)}),
         Bytes(BlockBufferSize, 'A'), BlockBufferSize},
    };
    for (const ExpandCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = Expand(workArea, c.source);
        EXPECT_EQ(d.result, c.result);
        EXPECT_EQ(d.outputLength, c.expected.size());
        EXPECT_EQ(d.output, c.expected);
        EXPECT_TRUE(d.guardIntact);
    }
}

TEST_F(Lzss32Test, OutputLengthIsResetAndNothingCarriesOver) {
    std::uint8_t dest[16];
    std::uint16_t outputLength = 999;
    EXPECT_EQ(ExpandBlock(workArea, nullptr, 0, dest, outputLength), 0);
    EXPECT_EQ(outputLength, 0);

    // A back-reference into bytes that a previous call left in the buffer is
    // still rejected: every call starts an empty intermediate stream.
    const Bytes first = Text("previous block");
    ASSERT_EQ(Expand(workArea, first).output, first);
    const Decoded d = Expand(workArea, Concat({Text("ab"), BackRef(5, 3)}));
    EXPECT_EQ(d.output, Text("ab"));
    EXPECT_EQ(d.result, 2);
}

// Work areas share nothing: two threads decoding at once, each in its own
// area, get what one thread gets.
TEST(Lzss32WorkArea, ThreadsDecodeInAreasOfTheirOwn) {
    const Bytes sources[] = {Concat({Text("ab"), BackRef(0, 6000)}),
                             Concat({Text("xyz"), BackRef(0, 9000), Text("!")})};
    Bytes expected[2];
    ExpandWorkArea area;
    for (int k = 0; k < 2; ++k) {
        expected[k] = Expand(area, sources[k]).output;
    }
    ASSERT_EQ(expected[0].size(), 6002u);
    ASSERT_EQ(expected[1].size(), 9004u);
    bool same[2] = {true, true};
    auto decodeMany = [&](int k) {
        ExpandWorkArea own;
        for (int round = 0; round < 200; ++round) {
            same[k] = same[k] && Expand(own, sources[k]).output == expected[k];
        }
    };
    platform::TThread other;
    ASSERT_TRUE(other.Start([&] { decodeMany(1); }));
    decodeMany(0);
    other.Join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
}

// ---------------------------------------------------------------------------
// Damaged blocks: each pass ends at the first item that does not fit or is
// cut off; that item contributes nothing, everything before it stays.

struct DamagedCase {
    const char* name;
    Bytes source;
    std::size_t capacity;
    Bytes expected;
    std::int32_t result;
};

std::vector<DamagedCase> DamagedCases() {
    const Bytes x13000(13000, 'x');
    const Bytes full = Bytes(BlockBufferSize, 'y');
    // 4096 runs of 255 bytes: 12288 intermediate bytes, over a megabyte of output.
    const Bytes manyRuns = Concat({{0xEE, 'R', 0xFF}, BackRef(0, 12285)});
    return {
        {"back-reference cut after marker", {'A', 0xEF}, BlockBufferSize, Text("A"), 1},
        {"back-reference cut after position",
         {'A', 0xEF, 0x00, 0x00},
         BlockBufferSize,
         Text("A"),
         1},
        {"count-0 item cut off", {'A', 0xEF, 0x00, 0x00, 0x00}, BlockBufferSize, Text("A"), 1},
        {"position equal to the length", Concat({Text("A"), BackRef(1, 1), Text("B")}),
         BlockBufferSize, Text("A"), 1},
        {"position far beyond", Concat({Text("A"), BackRef(0xFFFF, 3)}), BlockBufferSize, Text("A"),
         1},
        {"back-reference before any byte",
         Concat({BackRef(0, 1), Text("B")}),
         BlockBufferSize,
         {},
         0},
        {"copy past the intermediate limit copies nothing",
         Concat({Text("A"), BackRef(0, BlockBufferSize), Text("B")}), BlockBufferSize, Text("A"),
         1},
        {"largest count", Concat({Text("AB"), BackRef(0, 0xFFFF)}), BlockBufferSize, Text("AB"), 2},
        {"literals past the intermediate limit", x13000, 20000, Bytes(BlockBufferSize, 'x'),
         BlockBufferSize},
        {"escaped 0xEF past the intermediate limit", Concat({full, BackRef(0, 0)}), BlockBufferSize,
         full, BlockBufferSize},
        {"run cut after marker", {'A', 0xEE}, BlockBufferSize, Text("A"), 2},
        {"run cut after value", {'A', 0xEE, 'Z'}, BlockBufferSize, Text("A"), 3},
        {"literals beyond the destination", Text("ABCDEF"), 4, Text("ABCD"), 6},
        {"run one byte beyond the destination writes none of it",
         {'A', 0xEE, 'Z', 0x04, 'B'},
         4,
         Text("A"),
         5},
        {"run that fills the destination exactly", {'A', 0xEE, 'Z', 0x03, 'B'}, 4, Text("AZZZ"), 5},
        {"zero capacity", Text("AB"), 0, {}, 2},
        {"output capped at 65535 bytes", manyRuns, 70000, Bytes(65535, 'R'), 12288},
    };
}

TEST_F(Lzss32Test, DamagedBlocksStayInsideBuffers) {
    for (const DamagedCase& c : DamagedCases()) {
        SCOPED_TRACE(c.name);
        const Decoded d = Expand(workArea, c.source, c.capacity);
        EXPECT_EQ(d.result, c.result);
        EXPECT_EQ(d.outputLength, c.expected.size());
        EXPECT_EQ(d.output, c.expected);
        EXPECT_TRUE(d.guardIntact);
        // Deterministic, whatever an earlier call left in the work area.
        Expand(workArea, Bytes(BlockBufferSize, 0x5C));
        const Decoded again = Expand(workArea, c.source, c.capacity);
        EXPECT_EQ(again.result, d.result);
        EXPECT_EQ(again.output, d.output);
    }
}

// Literals and copies of every short distance (and a few longer ones) over
// the last bytes before the stream's limit and past it, into a destination of
// exactly the limit (where the decoder has no room to spare), a smaller one
// (decoded through the intermediate buffer) and a larger one. The stream is
// first filled by one long copy to each length of its last 100 bytes; short
// items follow (now and then a copy of 49 to 63 bytes), then literals.
TEST_F(Lzss32Test, CopiesAndLiteralsAtTheEndOfTheBuffer) {
    const Bytes pattern = Text("0123456789abcdefghijklmnopqrstuvwxyz");
    std::vector<std::size_t> distances = {24, 33, 64};
    for (std::size_t d = 1; d <= 20; ++d) {
        distances.push_back(d);
    }
    for (const std::size_t distance : distances) {
        for (std::size_t filled = BlockBufferSize - 100; filled < BlockBufferSize; ++filled) {
            Bytes source = Concat({pattern, BackRef(0, static_cast<unsigned>(filled - 36))});
            for (std::size_t k = 0, n = filled; n <= BlockBufferSize; ++k) {
                const std::size_t literals = 1 + k % 3;
                source.insert(source.end(), pattern.begin() + static_cast<std::ptrdiff_t>(k % 20),
                              pattern.begin() + static_cast<std::ptrdiff_t>(k % 20 + literals));
                n += literals;
                const std::size_t count = k % 5 == 4 ? 49 + k % 15 : 1 + k % 4;
                source = Concat({source, BackRef(static_cast<unsigned>(n - distance),
                                                 static_cast<unsigned>(count))});
                n += count;
            }
            source = Concat({source, Text("literals past the limit, more than a piece")});
            for (const std::size_t capacity :
                 {BlockBufferSize, BlockBufferSize - 1, BlockBufferSize + 100}) {
                SCOPED_TRACE("distance " + std::to_string(distance) + ", filled to " +
                             std::to_string(filled) + ", capacity " + std::to_string(capacity));
                const Decoded expected = ReferenceExpand(source, capacity);
                const Decoded d = Expand(workArea, source, capacity);
                ASSERT_EQ(d.result, expected.result);
                ASSERT_EQ(d.output, expected.output);
                ASSERT_TRUE(d.guardIntact);
            }
        }
    }
}

// Where the first run marker of a block lies decides how far the decoder
// writes the destination directly: at the start, inside the first piece of
// literals, after copies, in the last bytes, as the block's last byte (a run
// cut off), or nowhere. Every placement decodes as the reference does, and
// data with runs round-trips at every destination size.
TEST_F(Lzss32Test, FirstRunMarkerAnywhere) {
    const Bytes text = EnglishTextForMarkers();
    for (const std::size_t at :
         {std::size_t{0}, std::size_t{1}, std::size_t{31}, std::size_t{32}, std::size_t{33},
          std::size_t{4000}, text.size() - 2, text.size() - 1, text.size()}) {
        SCOPED_TRACE("first run marker at " + std::to_string(at));
        Bytes data = text;
        if (at < data.size()) {
            data[at] = 0xEE;
            std::fill(data.begin() + static_cast<std::ptrdiff_t>(std::min(at + 100, data.size())),
                      data.begin() + static_cast<std::ptrdiff_t>(std::min(at + 130, data.size())),
                      'R'); // a run after it
        }
        Bytes packed;
        ASSERT_TRUE(CompressBlock(data, packed));
        for (const std::size_t capacity : {data.size(), BlockBufferSize}) {
            const Decoded d = Expand(workArea, packed, capacity);
            ASSERT_EQ(d.output, data);
            ASSERT_TRUE(d.guardIntact);
        }
        // Hand-made: literals, a copy, then the marker as the source's last
        // byte or as a whole run item.
        const Bytes head(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(
                                                          std::min<std::size_t>(at, 200)));
        for (const Bytes& tail :
             {Bytes{0xEE}, Bytes{0xEE, 'Q', 0x05}, Bytes{0xEE, 'Q', 0x05, 'x'}}) {
            const Bytes source = Concat({head, BackRef(0, 50), tail, Bytes(40, 'y')});
            const Bytes shortSource = Concat({head, BackRef(0, 50), tail});
            for (const Bytes& s : {source, shortSource}) {
                const Decoded expected = ReferenceExpand(s, BlockBufferSize);
                const Decoded d = Expand(workArea, s);
                ASSERT_EQ(d.result, expected.result);
                ASSERT_EQ(d.output, expected.output);
                ASSERT_TRUE(d.guardIntact);
            }
        }
    }
}

TEST_F(Lzss32Test, NullDestinationWritesNothing) {
    const Bytes source = Text("abc");
    std::uint16_t outputLength = 7;
    EXPECT_EQ(ExpandBlock(workArea, source.data(), 3, nullptr, outputLength), 3);
    EXPECT_EQ(outputLength, 0);
}

// Random item streams, well formed and damaged, against the reference loop:
// the block copies and scans of the decoder must give the bytes a
// byte-at-a-time decoder gives, and stop at the same places.
TEST_F(Lzss32Test, MatchesByteAtATimeDecoderOnRandomItemStreams) {
    std::mt19937 rng(20240601);
    auto pick = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
    for (int iteration = 0; iteration < 3000; ++iteration) {
        Bytes source;
        std::size_t produced = 0; // intermediate length if all items are accepted
        const unsigned items = 1 + pick(iteration % 10 == 0 ? 2000 : 60);
        for (unsigned k = 0; k < items; ++k) {
            switch (pick(8)) {
            case 0:
            case 1: { // literals, some of them run markers
                const unsigned n = 1 + pick(12);
                for (unsigned q = 0; q < n; ++q) {
                    source.push_back(pick(6) == 0 ? 0xEE : static_cast<std::uint8_t>(pick(256)));
                }
                produced += n;
                break;
            }
            case 2: { // run item with any count
                const Bytes run = {0xEE, static_cast<std::uint8_t>(pick(256)),
                                   static_cast<std::uint8_t>(pick(256))};
                source.insert(source.end(), run.begin(), run.end());
                produced += 3;
                break;
            }
            case 3: // escaped 0xEF
                source = Concat({source, BackRef(pick(65536), 0)});
                produced += 1;
                break;
            case 4:
            case 5:
            case 6: { // back-reference, usually valid, sometimes overlapping
                const unsigned position = produced == 0 ? 0 : pick(static_cast<unsigned>(produced));
                const unsigned count = 1 + (pick(4) == 0 ? pick(3000) : pick(40));
                source = Concat({source, BackRef(position, count)});
                produced += count;
                break;
            }
            default: // damaged back-reference
                source = Concat(
                    {source, BackRef(static_cast<unsigned>(produced) + pick(100), 1 + pick(100))});
                break;
            }
        }
        if (pick(4) == 0 && !source.empty()) {
            source.resize(pick(static_cast<unsigned>(source.size())));
        }
        if (source.size() > 65535) {
            source.resize(65535);
        }
        const std::size_t capacity = pick(3) == 0 ? pick(20000) : BlockBufferSize;
        const Decoded expected = ReferenceExpand(source, capacity);
        const Decoded actual = Expand(workArea, source, capacity);
        ASSERT_EQ(actual.result, expected.result) << "iteration " << iteration;
        ASSERT_EQ(actual.output, expected.output) << "iteration " << iteration;
        ASSERT_TRUE(actual.guardIntact) << "iteration " << iteration;
    }
}

// ---------------------------------------------------------------------------
// CompressBlock

// English-like text from a fixed word list, reproducible from its starting state.
Bytes EnglishText(std::size_t size, std::uint32_t seed) {
    static const char* const words[] = {
        "the",     "of",      "and",    "to",       "in",        "a",        "is",       "that",
        "for",     "it",      "as",     "was",      "with",      "be",       "by",       "on",
        "not",     "he",      "this",   "are",      "or",        "his",      "from",     "at",
        "which",   "but",     "have",   "an",       "had",       "they",     "you",      "were",
        "their",   "one",     "all",    "we",       "can",       "her",      "has",      "there",
        "been",    "if",      "more",   "when",     "will",      "would",    "who",      "so",
        "no",      "archive", "backup", "volume",   "directory", "restore",  "file",     "block",
        "program", "window",  "system", "machine",  "data",      "compress", "original", "between",
        "through", "before",  "after",  "whenever", "together",  "however"};
    std::mt19937 rng(seed);
    std::string text;
    bool sentenceStart = true;
    while (text.size() < size) {
        std::string w = words[rng() % std::size(words)];
        if (sentenceStart) {
            w[0] = static_cast<char>(w[0] - 'a' + 'A');
            sentenceStart = false;
        }
        text += w;
        const unsigned r = rng() % 16;
        if (r == 0) {
            text += ".\r\n";
            sentenceStart = true;
        } else if (r == 1) {
            text += ". ";
            sentenceStart = true;
        } else if (r == 2) {
            text += ", ";
        } else {
            text += ' ';
        }
    }
    text.resize(size);
    return Text(text);
}

// Random segments: fresh bytes, copies of earlier data, runs, marker bytes.
Bytes MixedData(std::size_t size, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < size) {
        const std::size_t n = 1 + rng() % 40;
        switch (rng() % 5) {
        case 0:
            for (std::size_t k = 0; k < n; ++k) {
                b.push_back(static_cast<std::uint8_t>(rng()));
            }
            break;
        case 1:
            if (!b.empty()) {
                const std::size_t from = rng() % b.size();
                for (std::size_t k = 0; k < n * 3; ++k) {
                    const std::uint8_t copied = b[from + k]; // may be one appended here
                    b.push_back(copied);
                }
            }
            break;
        case 2:
            b.insert(b.end(), rng() % 600, static_cast<std::uint8_t>(rng()));
            break;
        case 3:
            b.insert(b.end(), n, rng() % 2 == 0 ? 0xEE : 0xEF);
            break;
        default:
            for (std::size_t k = 0; k < n; ++k) {
                b.push_back(0xEE + rng() % 2);
            }
            break;
        }
    }
    b.resize(size);
    return b;
}

enum class Expect { Smaller, Raw, Either };

struct RoundTripCase {
    std::string name;
    Bytes data;
    Expect expect;
};

std::vector<RoundTripCase> RoundTripCases() {
    std::vector<RoundTripCase> cases;
    for (std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{5}, BlockBufferSize - 1, BlockBufferSize}) {
        const std::string n = std::to_string(size);
        cases.push_back(
            {"random " + n, RandomBytes(size, 7 + static_cast<std::uint32_t>(size)), Expect::Raw});
        cases.push_back(
            {"text " + n, EnglishText(size, 3), size >= 1000 ? Expect::Smaller : Expect::Either});
        cases.push_back({"mixed " + n, MixedData(size, 11), Expect::Either});
    }
    Bytes ee(BlockBufferSize, 0xEE);
    Bytes ef(BlockBufferSize, 0xEF);
    Bytes alternating(BlockBufferSize);
    Bytes markerNoise(BlockBufferSize);
    Bytes sawtooth(BlockBufferSize);
    for (std::size_t k = 0; k < BlockBufferSize; ++k) {
        alternating[k] = k % 2 == 0 ? 0xEE : 0xEF;
        markerNoise[k] = k % 3 == 0 ? 0xEF : static_cast<std::uint8_t>(k * 7 % 128);
        sawtooth[k] = static_cast<std::uint8_t>(k % 251);
    }
    // Runs around the run threshold and the split at 255, of 0xEE and others.
    Bytes runs;
    const std::size_t lengths[] = {1, 2, 3, 4, 5, 6, 254, 255, 256, 257, 258, 509, 510, 511, 766};
    for (std::size_t k = 0; runs.size() < 12000; ++k) {
        runs.insert(runs.end(), lengths[k % std::size(lengths)],
                    static_cast<std::uint8_t>(k % 3 == 0 ? 0xEE : k));
    }
    runs.resize(12000);
    cases.push_back({"all zero", Bytes(BlockBufferSize, 0), Expect::Smaller});
    cases.push_back({"all 0xEE", ee, Expect::Smaller});
    cases.push_back({"all 0xEF", ef, Expect::Smaller});
    // Every 0xEE becomes three bytes: the run-coded stream outgrows the limit.
    cases.push_back({"0xEE 0xEF alternating", alternating, Expect::Raw});
    cases.push_back({"0xEF every third byte", markerNoise, Expect::Smaller});
    // 0 to 250 repeated: highly repetitive, but each 0xEE costs two bytes more
    // in the run-coded stream, which then no longer fits a full block.
    cases.push_back({"sawtooth, full block", sawtooth, Expect::Raw});
    sawtooth.resize(12000);
    cases.push_back({"sawtooth, 12000 bytes", sawtooth, Expect::Smaller});
    cases.push_back({"runs of every length", runs, Expect::Smaller});
    return cases;
}

constexpr CompressLevel Levels[] = {CompressLevel::Fast, CompressLevel::Best};

std::string LevelName(CompressLevel level) {
    return level == CompressLevel::Best ? "best" : "fast";
}

void CheckRoundTrip(ExpandWorkArea& workArea, const Bytes& data, Expect expect, Bytes& packed,
                    CompressLevel level) {
    const bool smaller = CompressBlock(data, packed, level);
    if (expect != Expect::Either) {
        ASSERT_EQ(smaller, expect == Expect::Smaller);
    }
    if (!smaller) {
        return;
    }
    ASSERT_LT(packed.size(), data.size());
    const Decoded d = Expand(workArea, packed, std::max<std::size_t>(data.size(), 1));
    ASSERT_EQ(d.output, data);
    ASSERT_LE(d.result, static_cast<std::int32_t>(BlockBufferSize));
}

TEST_F(Lzss32Test, CompressRoundTrips) {
    Bytes packed;
    for (const CompressLevel level : Levels) {
        for (const RoundTripCase& c : RoundTripCases()) {
            SCOPED_TRACE(c.name + ", " + LevelName(level));
            CheckRoundTrip(workArea, c.data, c.expect, packed, level);
        }
    }
}

TEST_F(Lzss32Test, CompressRoundTripsMixedBlocksOfManySizes) {
    std::mt19937 rng(99);
    Bytes packed;
    for (int iteration = 0; iteration < 300; ++iteration) {
        const std::size_t size = rng() % (BlockBufferSize + 1);
        const Bytes data = MixedData(size, static_cast<std::uint32_t>(rng()));
        for (const CompressLevel level : Levels) {
            SCOPED_TRACE("iteration " + std::to_string(iteration) + ", " + LevelName(level));
            CheckRoundTrip(workArea, data, Expect::Either, packed, level);
        }
    }
}

TEST_F(Lzss32Test, CompressShrinksText) {
    const Bytes text = EnglishText(BlockBufferSize, 42);
    Bytes fast;
    Bytes best;
    ASSERT_TRUE(CompressBlock(text, fast, CompressLevel::Fast));
    ASSERT_TRUE(CompressBlock(text, best, CompressLevel::Best));
    // Words repeat, but a back-reference costs five bytes, so only phrases of
    // six bytes or more shrink: about 69% here.
    EXPECT_LT(fast.size(), text.size() * 3 / 4);
    // The optimal parse reaches the floor of the exhaustive search on text;
    // the greedy level stays within a tenth of it (7% on this text).
    EXPECT_EQ(best.size(), SmallestEncodingSize(text));
    EXPECT_LT(best.size(), fast.size());
    EXPECT_LT(fast.size() * 10, best.size() * 11);
}

// No level may encode below the floor: a smaller result would mean the floor
// is not one, or an encoding that does not decode (caught above).
TEST_F(Lzss32Test, NoLevelGoesBelowTheSmallestEncoding) {
    std::vector<RoundTripCase> cases = RoundTripCases();
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        cases.push_back(
            {"mixed seed " + std::to_string(seed), MixedData(8192, seed), Expect::Either});
        cases.push_back(
            {"text seed " + std::to_string(seed), EnglishText(4096, seed), Expect::Either});
    }
    Bytes packed;
    for (const RoundTripCase& c : cases) {
        const std::size_t floor = SmallestEncodingSize(c.data);
        for (const CompressLevel level : Levels) {
            SCOPED_TRACE(c.name + ", " + LevelName(level));
            if (CompressBlock(c.data, packed, level)) {
                EXPECT_GE(packed.size(), floor);
            }
        }
    }
}

TEST(Lzss32Compress, RefusesBlocksOverTheLimit) {
    Bytes packed = {1, 2, 3};
    EXPECT_FALSE(CompressBlock(Bytes(BlockBufferSize + 1, 0), packed));
}

} // namespace
} // namespace telbrix
