// Output that does not arrive: a reader that has gone (`--list | head -1`)
// and a full disk. The programs finish their work, remove what is temporary
// and end with exit 7; a full disk is named on standard error, a reader that
// left on purpose is not. And the temporary copy goes whatever the umask.
#include "catalogue_fixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace telbrix::testing {
namespace {

namespace fs = std::filesystem;

class BrokenOutputs : public Catalogue {
  protected:
    void SetUp() override {
        TArchiveWriter writer(dir / "arch", "TELBX", {});
        writer.AddFile("C:\\DATA\\A.TXT", RandomBytes(20000, 7));
        writer.AddFile("C:\\DATA\\B.TXT", Bytes("b"));
        writer.Write();
        const ProgramResult r =
            Run("pakmak32", {"--archive", SetPath(), "--output", dir / "setup.exe"});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    ProgramResult RunBroken(const std::string& program, const std::vector<std::string>& args,
                            BrokenOutput how, const std::string& shellPrefix = "") const {
        return RunWithBrokenOutput(
            dir.path(), shellPrefix + " env " + environment,
            program[0] == '/' ? program : std::string(TELBRIX_BIN_DIR) + "/" + program, args, how);
    }
};

TEST_F(BrokenOutputs, FailedOutputEndsWithExit7AndLeavesNothing) {
    const std::string sfx = dir / "setup.exe";
    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        BrokenOutput how;
        bool restores; // the files arrive in out/ all the same
    };
    const std::vector<Case> cases = {
        {"telbrix list, reader gone",
         "telbrix",
         {"list", SetPath()},
         BrokenOutput::ReaderGone,
         false},
        {"telbrix list, disk full", "telbrix", {"list", SetPath()}, BrokenOutput::DiskFull, false},
        {"telbrix test, disk full", "telbrix", {"test", SetPath()}, BrokenOutput::DiskFull, false},
        {"telbrix restore, reader gone",
         "telbrix",
         {"restore", "--to", dir / "out", SetPath()},
         BrokenOutput::ReaderGone,
         true},
        {"--list, reader gone", sfx, {"--list"}, BrokenOutput::ReaderGone, false},
        {"--list, disk full", sfx, {"--list"}, BrokenOutput::DiskFull, false},
        {"--test, reader gone", sfx, {"--test"}, BrokenOutput::ReaderGone, false},
        {"--info, disk full", sfx, {"--info"}, BrokenOutput::DiskFull, false},
        {"extraction, disk full",
         sfx,
         {"--target", dir / "out", "--yes", "--no-run"},
         BrokenOutput::DiskFull,
         true},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir / "out");
        const ProgramResult r = RunBroken(c.program, c.args, c.how);
        EXPECT_EQ(r.exitCode, 7) << c.name << ": " << r.err;
        if (c.how == BrokenOutput::DiskFull)
            EXPECT_NE(r.err.find("output could not be written"), std::string::npos)
                << c.name << ": " << r.err;
        else
            EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(HostFileExists(dir / "out/DATA/B.TXT"), c.restores) << c.name;
        EXPECT_TRUE(fs::is_empty(dir / "tmp")) << c.name;
    }
    // The same commands with an output that works end with 0.
    const ProgramResult listed = Run(sfx, {"--list"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("DATA\\B.TXT"), std::string::npos) << listed.out;
}

TEST_F(BrokenOutputs, ListAndTestWriteNothingWhateverTheUmask) {
    // Under umask 0277 a new file would have no write permission; list and
    // test read the archive in place and make no file at all.
    for (const char* mode : {"--list", "--test"}) {
        const ProgramResult r = Run(dir / "setup.exe", {mode}, "", "umask 0277 &&");
        EXPECT_EQ(r.exitCode, 0) << mode << ": " << r.err;
        EXPECT_TRUE(fs::is_empty(dir / "tmp")) << mode;
    }
}

} // namespace
} // namespace telbrix::testing
