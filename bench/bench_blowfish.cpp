// Blowfish ECB decryption over 4096-byte blocks: the cipher component as the
// restore uses it (a key setup with every block) and with the key kept, each
// beside OpenSSL's BF_ecb_encrypt with BF_set_key per block and with the key
// set once. Same key, same data.
#include "codecs/blowunit.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <openssl/blowfish.h>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBlock = 4096;
const std::string kKey = "Telbrix-Bench-16";

std::vector<std::uint8_t> BenchData() {
    std::vector<std::uint8_t> data(kBlock);
    std::uint32_t x = 2463534242u;
    for (auto& b : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return data;
}

void Finish(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlock);
}

// The restore's use: DecryptData(false) per block, so the key is set up again
// for every block (a copy of the kept schedule when the key is unchanged).
void BM_Telbrix_Ecb_SetupPerBlock(benchmark::State& state) {
    const std::vector<std::uint8_t> in = BenchData();
    std::vector<std::uint8_t> out(kBlock);
    telbrix::TBlowFish bf(nullptr);
    bf.SetKey(kKey);
    bf.CipherMode = telbrix::ECBMode;
    bf.InputType = telbrix::SourceByteArray;
    bf.InputBuffer = in.data();
    bf.OutputBuffer = out.data();
    for (auto _ : state) {
        bf.InputLength = kBlock;
        bf.DecryptData(false);
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state);
}
BENCHMARK(BM_Telbrix_Ecb_SetupPerBlock);

// The key schedule really rebuilt for every block: two keys in turn, so that
// the kept schedule never matches (what the setup would cost without it).
void BM_Telbrix_Ecb_ExpandPerBlock(benchmark::State& state) {
    const std::vector<std::uint8_t> in = BenchData();
    std::vector<std::uint8_t> out(kBlock);
    telbrix::TBlowFish bf(nullptr);
    bf.CipherMode = telbrix::ECBMode;
    bf.InputType = telbrix::SourceByteArray;
    bf.InputBuffer = in.data();
    bf.OutputBuffer = out.data();
    const std::string keys[2] = {kKey, "Telbrix-Bench-17"};
    std::size_t turn = 0;
    for (auto _ : state) {
        bf.SetKey(keys[turn]);
        turn ^= 1;
        bf.InputLength = kBlock;
        bf.DecryptData(false);
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state);
}
BENCHMARK(BM_Telbrix_Ecb_ExpandPerBlock);

// The key set up once; every block continues with KeepState true.
void BM_Telbrix_Ecb_KeyKept(benchmark::State& state) {
    const std::vector<std::uint8_t> in = BenchData();
    std::vector<std::uint8_t> out(kBlock);
    telbrix::TBlowFish bf(nullptr);
    bf.SetKey(kKey);
    bf.CipherMode = telbrix::ECBMode;
    bf.InputType = telbrix::SourceByteArray;
    bf.InputBuffer = in.data();
    bf.OutputBuffer = out.data();
    bf.InputLength = kBlock;
    bf.DecryptData(false);
    for (auto _ : state) {
        bf.InputLength = kBlock;
        bf.DecryptData(true);
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state);
}
BENCHMARK(BM_Telbrix_Ecb_KeyKept);

void OpenSslEcbDecrypt(const BF_KEY& key, const std::uint8_t* in, std::uint8_t* out) {
    for (std::size_t pos = 0; pos < kBlock; pos += 8) {
        BF_ecb_encrypt(in + pos, out + pos, &key, BF_DECRYPT);
    }
}

void BM_OpenSsl_Ecb_SetKeyPerBlock(benchmark::State& state) {
    const std::vector<std::uint8_t> in = BenchData();
    std::vector<std::uint8_t> out(kBlock);
    BF_KEY key;
    for (auto _ : state) {
        BF_set_key(&key, static_cast<int>(kKey.size()),
                   reinterpret_cast<const unsigned char*>(kKey.data()));
        OpenSslEcbDecrypt(key, in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state);
}
BENCHMARK(BM_OpenSsl_Ecb_SetKeyPerBlock);

void BM_OpenSsl_Ecb_KeyOnce(benchmark::State& state) {
    const std::vector<std::uint8_t> in = BenchData();
    std::vector<std::uint8_t> out(kBlock);
    BF_KEY key;
    BF_set_key(&key, static_cast<int>(kKey.size()),
               reinterpret_cast<const unsigned char*>(kKey.data()));
    for (auto _ : state) {
        OpenSslEcbDecrypt(key, in.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    Finish(state);
}
BENCHMARK(BM_OpenSsl_Ecb_KeyOnce);

// Both sides must compute the same plaintext, or the comparison means nothing.
[[maybe_unused]] const bool kSameOutput = [] {
    const std::vector<std::uint8_t> in = BenchData();
    std::vector<std::uint8_t> ours(kBlock), theirs(kBlock);
    telbrix::TBlowFish bf(nullptr);
    bf.SetKey(kKey);
    bf.InputType = telbrix::SourceByteArray;
    bf.InputBuffer = in.data();
    bf.OutputBuffer = ours.data();
    bf.InputLength = kBlock;
    bf.DecryptData(false);
    BF_KEY key;
    BF_set_key(&key, static_cast<int>(kKey.size()),
               reinterpret_cast<const unsigned char*>(kKey.data()));
    OpenSslEcbDecrypt(key, in.data(), theirs.data());
    if (ours != theirs) {
        std::fprintf(stderr, "bench_blowfish: outputs differ from OpenSSL\n");
        std::abort();
    }
    return true;
}();

} // namespace
