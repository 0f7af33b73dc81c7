// Errors of the file layer tell the cause and the host folder: a missing
// folder, a file in the way of a folder, a temporary directory that cannot
// hold the private folder. The platform's German texts stay in front.
#include "catalogue_fixture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace telbrix::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(Catalogue, IoErrorsTellTheCauseAndTheHostFolder) {
    TArchiveWriter writer(dir / "arch", "TELBX", {});
    writer.AddFile("C:\\DATA\\A.TXT", Bytes("alpha"));
    writer.Write();
    WriteHostFile(dir / "afile", "x");
    ProgramResult r = Run("pakmak32", {"--archive", SetPath(), "--output", dir / "arch/s.exe"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"generator, missing folder",
         "pakmak32",
         {"--archive", SetPath(), "--output", dir / "nodir/sub/s.exe"},
         7,
         "Ungültiger Dateiname: " + (dir / "nodir/sub/s.exe") + " (the folder " + (dir / "nodir") +
             " does not exist)"},
        {"generator, a file in the way",
         "pakmak32",
         {"--archive", SetPath(), "--output", dir / "afile/s.exe"},
         7,
         "Ungültiger Dateiname: " + (dir / "afile/s.exe") + " (" + (dir / "afile") +
             " is a file, not a folder)"},
        // The file is skipped and named; the run goes on (status 8).
        {"restore below a file",
         "telbrix",
         {"restore", "--to", dir / "afile/out", SetPath()},
         8,
         " (" + (dir / "afile") + " is a file, not a folder)"},
        {"extraction below a file",
         dir / "arch/s.exe",
         {"--target", dir / "afile/out", "--yes"},
         8,
         " (" + (dir / "afile") + " is a file, not a folder)"},
    };
    for (const Case& c : cases) {
        r = Run(c.program, c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos)
            << c.name << ": " << r.out << r.err;
        EXPECT_FALSE(HostFileExists(dir / "nodir")) << c.name;
    }

    // A temporary folder that is no folder is no reason to fail: the
    // self-extractor reads its archive where it lies.
    fs::remove_all(dir / "tmp");
    WriteHostFile(dir / "tmp", "not a folder");
    r = Run(dir / "arch/s.exe", {"--target", dir / "out", "--yes"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(ReadHostFile(dir / "tmp"), Bytes("not a folder"));
    fs::remove(dir / "tmp");
    fs::create_directory(dir / "tmp");
}

} // namespace
} // namespace telbrix::testing
