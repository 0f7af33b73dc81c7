// The restore on a file layer that fails on purpose: a disk that fills while
// a file is written, a volume that cannot be read in the middle.
#include "faulty_files.h"
#include "restore_fixture.h"

namespace telbrix::testing {
namespace {

std::vector<std::string> Entries(const std::string& hostDir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(hostDir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FaultTest : public RestoreTest {
  protected:
    // BIG.BIN takes several writes; an older BIG.BIN is on C: already.
    void SetUp() override {
        RestoreTest::SetUp();
        TArchiveWriter writer("V:\\", "TELBX", {});
        writer.AddFile("C:\\SMALL.TXT", Bytes("small"), 0x20, Jan2nd1998);
        writer.AddFile("C:\\BIG.BIN", RandomBytes(800000, 7), 0x20, Jan2nd1998);
        writer.AddFile("C:\\NEXT.TXT", Bytes("next"), 0x20, Jan2nd1998);
        writer.Write();
        WriteHostFile(OnC("BIG.BIN"), "old");
        t->Overwrite = true;
    }
};

TEST_F(FaultTest, FullDiskNamesTheFileAndLeavesNoHalfFile) {
    // The disk fills at the first write of a file (a small one writes once,
    // when it is closed), or in its middle.
    struct Case {
        const char* file;
        int nth;
        std::vector<std::string> left; // what C: holds afterwards
    };
    const Case cases[] = {
        {"SMALL.TXT", 1, {"BIG.BIN"}},
        {"BIG.BIN", 1, {"BIG.BIN", "SMALL.TXT"}},
        {"BIG.BIN", 3, {"BIG.BIN", "SMALL.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " write " + std::to_string(c.nth));
        std::filesystem::remove(OnC("SMALL.TXT"));
        TFaultyFiles faults;
        faults.FailWrite(c.nth, platform::ioDiskFull, std::string("C:\\") + c.file);
        try {
            t->Restore();
            ADD_FAILURE() << "the run went on";
        } catch (const platform::EInOutError& e) {
            EXPECT_EQ(e.ErrorCode(), platform::ioDiskFull);
            EXPECT_EQ(e.FileName(), std::string("C:\\") + c.file);
        }
        EXPECT_EQ(faults.Writes(), c.nth);
        // The temporary file is gone; the file that stood under the name
        // is kept whole; nothing after the failure was written.
        EXPECT_EQ(Entries(tmp / "c"), c.left);
        EXPECT_EQ(Text(ReadHostFile(OnC("BIG.BIN"))), "old");
    }
}

TEST_F(FaultTest, ReadErrorInTheMiddleOfAVolumeEndsTheRun) {
    TFaultyFiles faults;
    faults.FailRead(3, platform::ioAccessDenied, "TELBX.001");
    try {
        t->Restore();
        ADD_FAILURE() << "the run went on";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), platform::ioAccessDenied);
        EXPECT_EQ(e.FileName(), "V:\\TELBX.001");
    }
    // The file being written when the volume failed is removed; the one
    // before it is whole.
    EXPECT_EQ(Entries(tmp / "c"), (std::vector<std::string>{"BIG.BIN", "SMALL.TXT"}));
    EXPECT_EQ(Text(ReadHostFile(OnC("BIG.BIN"))), "old");
    EXPECT_EQ(Text(ReadHostFile(OnC("SMALL.TXT"))), "small");
}

} // namespace
} // namespace telbrix::testing
