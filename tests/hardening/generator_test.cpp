// The generator with a careless or hostile command line: a stub that is no
// stub of ours, and a generation that fails half-way over an existing good
// self-extractor.
#include "catalogue_fixture.h"

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace telbrix::testing {
namespace {

namespace fs = std::filesystem;

// Runs the generator pakmak32 as a child process against a small archive set and checks its exit
// code, its messages and what it leaves on disk. SetUp writes the set afresh for each test, and
// Generate supplies the archive and output options, so a test adds only what it varies. Output
// goes to setup.exe in the test directory, which does not exist until a run succeeds. The tests
// rely on this: refusals are checked while the file is absent, and the failure test first makes a
// good one to compare with.
class Generation : public Catalogue {
  protected:
    void SetUp() override {
        TArchiveWriter writer(dir / "arch", "TELBX", {});
        writer.AddFile("C:\\DATA\\A.TXT", RandomBytes(5000, 9));
        writer.Write();
    }
    // Hands the result back unchecked, since callers expect failures as well as successes. The
    // shell prefix lets a test set limits for the generator alone.
    ProgramResult Generate(const std::vector<std::string>& more,
                           const std::string& shellPrefix = "") const {
        std::vector<std::string> args = {"--archive", SetPath(), "--output", dir / "setup.exe"};
        args.insert(args.end(), more.begin(), more.end());
        return Run("pakmak32", args, "", shellPrefix);
    }
    // Every name in the test directory itself (the new file beside the
    // output would show here).
    std::vector<std::string> TopLevel() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name != "stdin.txt" && name != "stdout.txt" && name != "stderr.txt")
                names.push_back(name);
        }
        // Directory iteration has no specified order, so two listings of the same names could
        // compare unequal without the sort.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Generation, OnlyOurStubIsAccepted) {
    WriteHostFile(dir / "notes.txt", "#!/bin/sh\nexit 0\n");
    std::vector<std::uint8_t> elfWithoutMark = ReadHostFile("/bin/true");
    WriteHostFile(dir / "true", elfWithoutMark);
    struct Case {
        const char* name;
        std::string stub;
    };
    const std::vector<Case> cases = {
        {"another program", dir / "true"},
        {"a text file", dir / "notes.txt"},
        {"the generator itself", std::string(TELBRIX_BIN_DIR) + "/pakmak32"},
        {"an empty file", dir / "arch/empty"},
    };
    // The table holds only the path. The file must exist before the loop, or the case would try a
    // missing stub instead of an empty one.
    WriteHostFile(dir / "arch/empty", std::string());
    for (const Case& c : cases) {
        const ProgramResult r = Generate({"--stub", c.stub});
        EXPECT_EQ(r.exitCode, 7) << c.name << ": " << r.out << r.err;
        EXPECT_NE((r.out + r.err).find("is no TELBRIX self-extractor stub"), std::string::npos)
            << c.name << ": " << r.out << r.err;
        // Holds only while no run has succeeded, so the accepted stub has to come after this loop.
        EXPECT_FALSE(HostFileExists(dir / "setup.exe")) << c.name;
    }
    // Our own stub, named explicitly, still works.
    const ProgramResult ours = Generate({"--stub", std::string(TELBRIX_BIN_DIR) + "/pakrun32.exe"});
    EXPECT_EQ(ours.exitCode, 0) << ours.out << ours.err;
}

TEST_F(Generation, OnlyAFileIsEmbedded) {
    const std::string fifo = dir / "arch/fifo.001";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string archive;
    };
    const std::vector<Case> cases = {
        {"an endless device", "/dev/zero"},
        {"a FIFO", fifo},
    };
    for (const Case& c : cases) {
        // Calls Run directly because Generate always passes the valid set. Reading either path
        // could go on for ever, so timeout ends a hanging run after 20 seconds with status 124,
        // which fails the check for 7.
        const ProgramResult r = Run(
            "pakmak32", {"--archive", c.archive, "--output", dir / "setup.exe"}, "", "timeout 20");
        EXPECT_EQ(r.exitCode, 7) << c.name << ": " << r.out << r.err;
        EXPECT_NE((r.out + r.err).find("is no file (a device, a FIFO or a socket)"),
                  std::string::npos)
            << c.name << ": " << r.out << r.err;
        EXPECT_FALSE(HostFileExists(dir / "setup.exe")) << c.name;
    }
}

TEST_F(Generation, AFailedGenerationKeepsTheOldSelfExtractor) {
    const ProgramResult first = Generate({"--title", "old"});
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    const std::vector<std::uint8_t> good = ReadHostFile(dir / "setup.exe");
    // Taken after the first run, so setup.exe itself is in the list.
    const std::vector<std::string> before = TopLevel();
    struct Case {
        const char* name;
        // Ends in && so that the generator starts only once the limit is set. In POSIX units of
        // 512 bytes, 64 stands for 32768 bytes.
        std::string prefix;
    };
    // A file-size limit far below the stub's size: the write fails (the
    // signal ignored: a full disk) or the signal ends the generator.
    const std::vector<Case> cases = {
        {"killed by a file-size limit", "ulimit -f 64 &&"},
        {"disk full (the signal ignored)", "trap '' XFSZ && ulimit -f 64 &&"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = Generate({"--title", "new"}, c.prefix);
        // The two cases end differently, by signal or by the generator's own error, so only a
        // non-zero status is common to both.
        EXPECT_NE(r.exitCode, 0) << c.name << ": " << r.out << r.err;
        EXPECT_EQ(ReadHostFile(dir / "setup.exe"), good) << c.name;
        EXPECT_EQ(TopLevel(), before) << c.name;
    }
    // A complete generation replaces it.
    const ProgramResult replaced = Generate({"--title", "new"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.out << replaced.err;
    // The titles "old" and "new" make the two outputs differ, so equal bytes would mean that
    // nothing was replaced.
    EXPECT_NE(ReadHostFile(dir / "setup.exe"), good);
    EXPECT_EQ(TopLevel(), before);
    const ProgramResult info = Run(dir / "setup.exe", {"--info"});
    EXPECT_NE(info.out.find("Title:        new"), std::string::npos) << info.out;
}

} // namespace
} // namespace telbrix::testing
