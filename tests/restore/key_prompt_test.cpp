// The key of an encrypted archive: the first data block is checked before any
// file is created, and a missing key is asked for where a person can answer.
#include "restore/key_check.h"
#include "restore_fixture.h"

namespace telbrix::testing {
namespace {

using platform::TModalResult;

const std::string RightKey = "the right key";

// Runs a restore on the two files WriteArchive puts in the set; how often a key was asked for is
// read back from the calls the fixture's ui recorded.
class KeyPromptTest : public RestoreTest {
  protected:
    // Two files; encrypted with RightKey when encrypted.
    void WriteArchive(bool encrypted) {
        TWriterOptions options;
        // Without encryption options.Key keeps its default, so the two kinds of archive differ in
        // nothing else.
        if (encrypted) options.Key = RightKey;
        TArchiveWriter writer = Writer(options);
        writer.AddFile("C:\\DATA\\ONE.TXT", Bytes("first file"));
        writer.AddFile("C:\\DATA\\TWO.BIN", RandomBytes(9000, 4));
        writer.Write();
    }
    std::size_t SecretQueries() const { return ui.Count("SecretQuery"); }
};

// Each row is a full restore, judged by its result code, the number of prompts and what is left on
// C:. Both given-key mismatches expect no prompt: a wrong key for an encrypted set, and a key for
// a set that has none.
TEST_F(KeyPromptTest, AKeyIsRightWhenTheFirstBlockPassesItsCheck) {
    struct Case {
        const char* name;
        bool encrypted;
        std::string given;                             // the component's key
        // May hold fewer answers than prompts: with an empty list on an encrypted set, one prompt
        // is still expected and the run ends as a mismatch.
        std::vector<std::optional<std::string>> typed; // answers, nullopt = Cancel
        std::int32_t result;
        std::size_t asked;
    } cases[] = {
        {"not encrypted, no key", false, "", {}, rrDone, 0},
        {"encrypted, nobody answers", true, "", {}, rrCheckMismatch, 1},
        {"encrypted, right key at the second try", true, "", {"a wrong key", RightKey}, rrDone, 2},
        {"encrypted, three wrong keys",
         true,
         "",
         {"wrong 1", "wrong 2", "wrong 3", RightKey},
         rrCheckMismatch,
         3},
        {"encrypted, an empty answer gives up", true, "", {"", RightKey}, rrCheckMismatch, 1},
        {"encrypted, Cancel gives up", true, "", {std::nullopt}, rrCheckMismatch, 1},
        {"encrypted, a wrong key given is not asked again",
         true,
         "a wrong key",
         {RightKey},
         rrCheckMismatch,
         0},
        {"encrypted, the right key given", true, RightKey, {}, rrDone, 0},
        {"not encrypted, a key given", false, RightKey, {}, rrCheckMismatch, 0},
    };
    for (const Case& c : cases) {
        // The emptiness check below needs a C: without files of the row before, and the volume
        // directory must hold only this row's set.
        std::filesystem::remove_all(tmp / "c");
        std::filesystem::create_directories(tmp / "c");
        std::filesystem::remove_all(tmp / "vol");
        std::filesystem::create_directories(tmp / "vol");
        WriteArchive(c.encrypted);
        // Recorded calls add up over runs, so without this the prompts of earlier rows would count
        // for this one.
        ui.calls.clear();
        // Replaces the whole list, since a row can leave answers unused: the one with three wrong
        // keys is asked 3 times and never reaches its fourth answer, RightKey.
        ui.secretAnswers.assign(c.typed.begin(), c.typed.end());
        // Encryption is on only when the row gives a key, so in the prompting rows the run starts
        // with it off although the set is encrypted.
        t->Encryption = !c.given.empty();
        t->EncryptionKey = c.given;

        EXPECT_EQ(t->Restore(), c.result) << c.name;
        EXPECT_EQ(SecretQueries(), c.asked) << c.name;
        if (c.result == rrDone) {
            EXPECT_EQ(Text(ReadHostFile(OnC("DATA/ONE.TXT"))), "first file") << c.name;
            EXPECT_EQ(ReadHostFile(OnC("DATA/TWO.BIN")), RandomBytes(9000, 4)) << c.name;
        } else {
            // Nothing was created: not a directory, not a file.
            EXPECT_TRUE(std::filesystem::is_empty(tmp / "c")) << c.name;
        }
        // The prompt says what may be wrong; a second one that the key was.
        for (std::size_t i = 0; i < ui.calls.size(); ++i) {
            if (ui.calls[i].kind != "SecretQuery") continue;
            // The index counts calls of every kind, so the first prompt must also be the first ui
            // call of the run; any later one must carry the text for a wrong key.
            EXPECT_EQ(ui.calls[i].text, i == 0 ? KeyPromptText : WrongKeyPromptText) << c.name;
        }
    }
}

TEST_F(KeyPromptTest, TheKeyFoundRightIsNotWrittenToTheLog) {
    WriteArchive(true);
    t->UseLogFile = OVERWRITE_LOG;
    ui.secretAnswers = {RightKey};
    // Stops the test if the typed key did not restore the set, as a log without the key would then
    // prove nothing.
    ASSERT_EQ(t->Restore(), rrDone);
    const std::vector<std::uint8_t> log = ReadHostFile(LogPath());
    EXPECT_EQ(Text(log).find(RightKey), std::string::npos);
}

// EMPTY.TXT comes first and has no data to check a key on, so a definite answer has to come from
// the data of FULL.TXT. No key and a wrong key both give Mismatch; Undecided is left for a set
// whose volume is gone.
TEST_F(KeyPromptTest, CheckFirstBlockLooksPastEmptyFilesAndDecidesNothingOnAMissingSet) {
    TWriterOptions options;
    options.Key = RightKey;
    TArchiveWriter writer = Writer(options);
    writer.AddFile("C:\\EMPTY.TXT", {});
    writer.AddFile("C:\\FULL.TXT", Bytes("data"));
    writer.Write();
    EXPECT_EQ(CheckFirstBlock(VolumesOnV()), TKeyCheck::Mismatch);
    EXPECT_EQ(CheckFirstBlock(VolumesOnV(true, "another key")), TKeyCheck::Mismatch);
    EXPECT_EQ(CheckFirstBlock(VolumesOnV(true, RightKey)), TKeyCheck::Passed);
    std::filesystem::remove(VolumeHost(1));
    EXPECT_EQ(CheckFirstBlock(VolumesOnV()), TKeyCheck::Undecided);
}

} // namespace
} // namespace telbrix::testing
