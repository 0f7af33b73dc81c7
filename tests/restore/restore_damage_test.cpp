// Damaged volumes: cut at every byte and with bytes changed at random, the
// restore run and the record reader end with a result code (or the file
// error of a missing next volume) and never touch memory outside their
// buffers (run this under the sanitizers to see the latter).
#include "restore_fixture.h"

namespace telbrix::testing {
namespace {

// The result code of a run, or -2 for the file error of a missing next
// volume.
constexpr std::int32_t MissingVolume = -2;

std::int32_t ExpectResultOrMissingVolume(const std::function<std::int32_t()>& run) {
    try {
        const std::int32_t result = run();
        EXPECT_TRUE(result == 0 || result == 3 || result == 5 || result == 6) << result;
        return result;
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), 2);
        EXPECT_EQ(platform::ExtractFileName(e.FileName()), "TELBX.002");
        return MissingVolume;
    }
}

class DamageTest : public RestoreTest, public ::testing::WithParamInterface<const char*> {
  protected:
    std::vector<std::uint8_t> SmallSet(const std::string& key) const {
        TWriterOptions options;
        options.Compress = true;
        options.Key = key;
        options.BlockSize = 64;
        TArchiveWriter writer("V:\\", "TELBX", options);
        std::vector<std::uint8_t> text =
            Bytes("aaaaaaaaaaaaaaaabbbbbbbbbbbbbbbbbbbbbbbb\xEE\xEF\xEE\xEF abcabcabcabc");
        writer.AddFile("C:\\ONE.TXT", text, 0x20, Jan2nd1998);
        writer.AddFile("C:\\D\\TWO.BIN", RandomBytes(100, 5), 0x20, Mar3rd2001);
        writer.Write();
        return ReadHostFile(VolumeHost(1));
    }
};

TEST_P(DamageTest, VolumeCutAtEveryByte) {
    const std::string key = GetParam();
    const std::vector<std::uint8_t> good = SmallSet(key);
    t->Encryption = !key.empty();
    t->EncryptionKey = key;
    t->Overwrite = true;
    for (std::size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        WriteVolume(std::vector<std::uint8_t>(good.begin(), good.begin() + length));
        const std::int32_t restored = ExpectResultOrMissingVolume([&] { return t->Restore(); });
        // The restore and test walk the records through one reader: every
        // cut ends both the same way.
        EXPECT_EQ(ExpectResultOrMissingVolume(
                      [&] { return TestArchive(VolumesOnV(!key.empty(), key)).Result; }),
                  restored);
        EXPECT_EQ(t->Cipher(), nullptr);
    }
}

TEST_P(DamageTest, RandomlyChangedBytes) {
    const std::string key = GetParam();
    const std::vector<std::uint8_t> good = SmallSet(key);
    t->Encryption = !key.empty();
    t->EncryptionKey = key;
    t->Overwrite = true;
    std::uint32_t state = 12345;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::uint8_t> bytes = good;
        const int changes = 1 + static_cast<int>(next() % 4);
        for (int i = 0; i < changes; ++i) {
            bytes[next() % bytes.size()] = static_cast<std::uint8_t>(next());
        }
        WriteVolume(bytes);
        // Stored paths may now be anything: keep the run inside the test
        // directory by redirecting below D:.
        t->RedirectRestore = true;
        t->RestoreTo = "D:\\OUT\\";
        try {
            const std::int32_t result = t->Restore();
            EXPECT_TRUE(result == 0 || result == 3 || result == 5 || result == 6) << result;
        } catch (const platform::Exception&) {
            // Changed paths and attributes may name files that cannot be made
            // (no directory part, a read-only file from an earlier round, a
            // missing next volume): the run reports them as file errors.
        }
        EXPECT_EQ(t->Cipher(), nullptr);
        ExpectResultOrMissingVolume(
            [&] { return TestArchive(VolumesOnV(!key.empty(), key)).Result; });
        ExpectResultOrMissingVolume(
            [&] { return ListArchive(VolumesOnV(!key.empty(), key)).Result; });
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, DamageTest, ::testing::Values("", "damage test key"),
                         [](const auto& info) {
                             return std::string(*info.param ? "Encrypted" : "Plain");
                         });

} // namespace
} // namespace telbrix::testing
