// Block codec speed: ExpandBlock and CompressBlock on one full block
// (BlockBufferSize bytes) of English-like text and of random bytes, beside
// memcpy of the same size; ExpandBlock also over 16 different blocks in turn
// (one block decoded again and again lets the processor's branch predictor
// learn its items, which a restore never sees twice): English-like text, and
// the writer's 8 KiB blocks of words drawn as bench/make_payload.py draws them.
// Bytes per second count the uncompressed bytes of the blocks.
#include "codecs/lzss32.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using telbrix::BlockBufferSize;

// Reproducible English-like text: words of a fixed list, with sentences,
// commas and line breaks.
Bytes EnglishText(std::size_t size, std::uint32_t state) {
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
    std::mt19937 rng(state);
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
    return Bytes(text.begin(), text.end());
}

// Lines of words from a vocabulary of 4096 made-up words, drawn with weights
// 1/rank (as the text files of the end-to-end payload are made).
Bytes WordText(std::size_t size, std::uint32_t state) {
    std::mt19937 rng(state);
    const char letters[] = "etaoinshrdlcumwfgypbvkjxqz";
    std::vector<double> weights;
    for (int k = 26; k > 0; --k)
        weights.push_back(k);
    std::discrete_distribution<int> letter(weights.begin(), weights.end());
    std::exponential_distribution<double> wordLength(0.25);
    std::vector<std::string> words;
    for (int k = 0; k < 4096; ++k) {
        const int length = std::min(12, std::max(1, static_cast<int>(wordLength(rng)) + 1));
        std::string w;
        for (int c = 0; c < length; ++c)
            w += letters[letter(rng)];
        words.push_back(w);
    }
    weights.clear();
    for (int k = 1; k <= 4096; ++k)
        weights.push_back(1.0 / k);
    std::discrete_distribution<int> rank(weights.begin(), weights.end());
    std::string text;
    for (std::size_t line = 0; text.size() < size; ++line) {
        const std::size_t n = 4 + (line * 7919) % 11;
        for (std::size_t k = 0; k < n; ++k) {
            text += words[static_cast<std::size_t>(rank(rng))];
            text += k + 1 < n ? " " : ".\n";
        }
    }
    text.resize(size);
    return Bytes(text.begin(), text.end());
}

Bytes RandomData(std::size_t size) {
    std::mt19937 rng(12345);
    Bytes b(size);
    for (auto& x : b) {
        x = static_cast<std::uint8_t>(rng());
    }
    return b;
}

// The block form of data without any back-reference or run of repeats: each
// 0xEE as a run of one, each 0xEF escaped. CompressBlock stores such data raw,
// so this is the decoder's worst case, not a block the restore would see.
Bytes LiteralOnlyForm(const Bytes& data) {
    Bytes out;
    for (std::uint8_t b : data) {
        if (b == 0xEE) {
            out.insert(out.end(), {0xEE, 0xEE, 0x01});
        } else if (b == 0xEF) {
            out.insert(out.end(), {0xEF, 0x00, 0x00, 0x00, 0x00});
        } else {
            out.push_back(b);
        }
    }
    return out;
}

void RunExpand(benchmark::State& state, const Bytes& packed, std::size_t expectedSize) {
    telbrix::ExpandWorkArea workArea;
    Bytes dest(BlockBufferSize);
    std::uint16_t outputLength = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(telbrix::ExpandBlock(workArea, packed.data(),
                                                      static_cast<std::uint16_t>(packed.size()),
                                                      dest.data(), outputLength));
        benchmark::ClobberMemory();
    }
    if (outputLength != expectedSize) {
        state.SkipWithError("decoded size differs from the block size");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * expectedSize));
    state.counters["ratio"] = static_cast<double>(packed.size()) / expectedSize;
}

void BM_ExpandBlock_Text(benchmark::State& state) {
    const Bytes text = EnglishText(BlockBufferSize, 42);
    Bytes packed;
    if (!telbrix::CompressBlock(text, packed)) {
        state.SkipWithError("text did not compress");
        return;
    }
    RunExpand(state, packed, text.size());
}
BENCHMARK(BM_ExpandBlock_Text);

// 16 different blocks of size bytes, compressed, decoded in turn.
void RunExpandBlocks(benchmark::State& state, Bytes (*make)(std::size_t, std::uint32_t),
                     std::size_t size) {
    std::vector<Bytes> blocks;
    std::size_t packedBytes = 0;
    for (std::uint32_t k = 0; k < 16; ++k) {
        Bytes packed;
        if (!telbrix::CompressBlock(make(size, 100 + k), packed)) {
            state.SkipWithError("a block did not compress");
            return;
        }
        packedBytes += packed.size();
        blocks.push_back(std::move(packed));
    }
    telbrix::ExpandWorkArea workArea;
    Bytes dest(BlockBufferSize);
    std::uint16_t outputLength = 0;
    std::size_t decoded = 0;
    for (auto _ : state) {
        for (const Bytes& packed : blocks) {
            benchmark::DoNotOptimize(telbrix::ExpandBlock(workArea, packed.data(),
                                                          static_cast<std::uint16_t>(packed.size()),
                                                          dest.data(), outputLength));
            decoded += outputLength;
        }
        benchmark::ClobberMemory();
    }
    if (decoded != state.iterations() * blocks.size() * size) {
        state.SkipWithError("decoded size differs from the block size");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(decoded));
    state.counters["ratio"] = static_cast<double>(packedBytes) / (blocks.size() * size);
}

void BM_ExpandBlock_TextBlocks(benchmark::State& state) {
    RunExpandBlocks(state, EnglishText, BlockBufferSize);
}
BENCHMARK(BM_ExpandBlock_TextBlocks);

void BM_ExpandBlock_WordBlocks(benchmark::State& state) {
    RunExpandBlocks(state, WordText, 8192);
}
BENCHMARK(BM_ExpandBlock_WordBlocks);

void BM_ExpandBlock_Random(benchmark::State& state) {
    // Shortened so that the literal-only form fits the intermediate buffer.
    Bytes data = RandomData(BlockBufferSize);
    while (LiteralOnlyForm(data).size() > BlockBufferSize) {
        data.resize(data.size() - 16);
    }
    RunExpand(state, LiteralOnlyForm(data), data.size());
}
BENCHMARK(BM_ExpandBlock_Random);

void RunCompress(benchmark::State& state, const Bytes& data) {
    Bytes packed;
    bool smaller = false;
    for (auto _ : state) {
        smaller = telbrix::CompressBlock(data, packed);
        benchmark::DoNotOptimize(packed.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.counters["ratio"] = smaller ? static_cast<double>(packed.size()) / data.size() : 1.0;
}

void BM_CompressBlock_Text(benchmark::State& state) {
    RunCompress(state, EnglishText(BlockBufferSize, 42));
}
BENCHMARK(BM_CompressBlock_Text);

void BM_CompressBlock_Random(benchmark::State& state) {
    RunCompress(state, RandomData(BlockBufferSize));
}
BENCHMARK(BM_CompressBlock_Random);

// Reference: copying the block once is the floor for any decoder.
void BM_Memcpy_Block(benchmark::State& state) {
    const Bytes src = RandomData(BlockBufferSize);
    Bytes dst(BlockBufferSize);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_Memcpy_Block);

} // namespace
