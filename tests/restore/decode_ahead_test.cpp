// Decoding ahead on a second thread changes nothing a caller can see: for
// whole, cut and damaged volume sets, the run with DecodeAhead and the run
// without it give the same result (or file error), the same events with the
// same values in the same order, the same log lines and the same files with
// the same bytes, partial files of a failed run included.
#include "restore_fixture.h"

#include <map>

namespace telbrix::testing {
namespace {

struct Outcome {
    std::string result; // the result code, or the file error's text
    std::vector<std::string> events;
    std::vector<std::string> log;
    std::map<std::string, std::vector<std::uint8_t>> files;

    bool operator==(const Outcome&) const = default;
};

class DecodeAheadTest : public RestoreTest, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        RestoreTest::SetUp();
        key_ = GetParam();
        t->Encryption = !key_.empty();
        t->EncryptionKey = key_;
        t->Overwrite = true;
        t->UseLogFile = OVERWRITE_LOG;
        // Stored paths of damaged records may be anything: keep every file
        // below D:.
        t->RedirectRestore = true;
        t->RestoreTo = "D:\\OUT\\";
        t->OnPercent = [this](platform::TComponent*) {
            events_.push_back("percent " + std::to_string(t->Percent) + " " +
                              std::to_string(t->BytesDone()));
        };
        t->OnNextFile = [this](platform::TComponent*) {
            events_.push_back("file " + t->FileAtWork);
        };
        t->OnReady = [this](platform::TComponent*) { events_.push_back("ready"); };
        t->OnUnsafePath = [this](platform::TComponent*, const std::string& path) {
            events_.push_back("unsafe " + path);
        };
    }

    // Two volumes of many small blocks (more than the read-ahead holds),
    // compressible and random files, with and without a key.
    void WriteSet() const {
        TWriterOptions options;
        options.Compress = true;
        options.Key = key_;
        options.BlockSize = 200;
        options.VolumeSize = 4000;
        TArchiveWriter writer("V:\\", "TELBX", options);
        std::vector<std::uint8_t> text;
        for (int i = 0; text.size() < 6000; ++i) {
            const std::string line = "line " + std::to_string(i % 97) + " of a text\r\n";
            text.insert(text.end(), line.begin(), line.end());
        }
        writer.AddFile("C:\\DATA\\TEXT.TXT", text, 0x20, Jan2nd1998);
        writer.AddFile("C:\\DATA\\RANDOM.BIN", RandomBytes(5000, 7), 0x20, Mar3rd2001);
        writer.AddFile("C:\\DATA\\EMPTY.TXT", {}, 0x20, Jan2nd1998);
        writer.AddFile("C:\\DATA\\SUB\\MORE.TXT", Bytes("more"), 0x21, Mar3rd2001);
        ASSERT_GE(writer.Write().size(), 2u);
    }

    Outcome RunWith(bool ahead) {
        std::filesystem::remove_all(tmp / "d");
        std::filesystem::create_directories(tmp / "d");
        events_.clear();
        t->DecodeAhead = ahead;
        Outcome outcome;
        try {
            outcome.result = std::to_string(t->Restore());
        } catch (const platform::Exception& e) {
            outcome.result = e.what();
        }
        outcome.events = events_;
        for (const std::string& line : LogLines()) {
            if (line.find("Restore started") == std::string::npos &&
                line.find("Restore ended") == std::string::npos) {
                outcome.log.push_back(line);
            }
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp / "d")) {
            if (entry.is_regular_file()) {
                outcome.files[entry.path().string()] = ReadHostFile(entry.path().string());
            }
        }
        return outcome;
    }

    void ExpectSameBothWays(const std::string& what) {
        SCOPED_TRACE(what);
        const Outcome inline_ = RunWith(false);
        const Outcome ahead = RunWith(true);
        EXPECT_EQ(ahead.result, inline_.result);
        EXPECT_EQ(ahead.events, inline_.events);
        EXPECT_EQ(ahead.log, inline_.log);
        EXPECT_TRUE(ahead.files == inline_.files);
    }

    std::string key_;
    std::vector<std::string> events_;
};

TEST_P(DecodeAheadTest, WholeSetRestoresAlike) {
    WriteSet();
    const Outcome ahead = RunWith(true);
    EXPECT_EQ(ahead.result, "0");
    EXPECT_EQ(ahead.files.size(), 4u);
    EXPECT_EQ(ahead.events.back(), "ready");
    ExpectSameBothWays("whole set");
}

TEST_P(DecodeAheadTest, CutVolumesEndAlike) {
    WriteSet();
    const std::vector<std::uint8_t> first = ReadHostFile(VolumeHost(1));
    const std::vector<std::uint8_t> second = ReadHostFile(VolumeHost(2));
    // Cuts inside tags, headers, payloads and between records, of either volume.
    for (std::size_t length = 0; length < first.size(); length += 97) {
        WriteVolume(std::vector<std::uint8_t>(first.begin(), first.begin() + length), 1);
        ExpectSameBothWays("first volume cut at " + std::to_string(length));
    }
    WriteVolume(first, 1);
    for (std::size_t length = 0; length < second.size(); length += 89) {
        WriteVolume(std::vector<std::uint8_t>(second.begin(), second.begin() + length), 2);
        ExpectSameBothWays("second volume cut at " + std::to_string(length));
    }
}

TEST_P(DecodeAheadTest, DamagedVolumesEndAlike) {
    WriteSet();
    const std::vector<std::uint8_t> first = ReadHostFile(VolumeHost(1));
    std::uint32_t state = 2026;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (int round = 0; round < 60; ++round) {
        std::vector<std::uint8_t> bytes = first;
        const int changes = 1 + static_cast<int>(next() % 3);
        for (int i = 0; i < changes; ++i) {
            bytes[next() % bytes.size()] = static_cast<std::uint8_t>(next());
        }
        WriteVolume(bytes, 1);
        ExpectSameBothWays("round " + std::to_string(round));
    }
}

TEST_P(DecodeAheadTest, MissingSecondVolumeEndsAlike) {
    WriteSet();
    std::filesystem::remove(VolumeHost(2));
    ExpectSameBothWays("missing second volume");
}

INSTANTIATE_TEST_SUITE_P(Keys, DecodeAheadTest, ::testing::Values("", "decode-ahead-key"),
                         [](const auto& info) { return info.index == 0 ? "Plain" : "Encrypted"; });

} // namespace
} // namespace telbrix::testing
