// Runs interrupted by the user on a terminal: the overwrite question and the
// disk prompt answered, closed with the end of input, or broken off with
// Ctrl-C. What is left is either complete or not there: the question comes
// before a file is opened, so an interruption there never leaves a partial
// file, and files restored before it are whole.
#include "catalogue_fixture.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace telbrix::testing {
namespace {

namespace fs = std::filesystem;

class Interruption : public Catalogue {
  protected:
    void SetUp() override {
        TArchiveWriter writer(dir / "arch", "TELBX", {});
        writer.AddFile("C:\\FIRST.TXT", RandomBytes(30000, 4));
        writer.AddFile("C:\\DATA\\A.TXT", Bytes("fresh"));
        writer.AddFile("C:\\LAST.TXT", Bytes("last"));
        writer.Write();
        fs::create_directories(dir / "c/DATA");
        WriteHostFile(dir / "c/DATA/A.TXT", "old");
    }
};

TEST_F(Interruption, OverwriteQuestionOnATerminal) {
    struct Case {
        const char* name;
        std::string answer;
        int exitCode;  // -1: ended by the signal
        const char* a; // A.TXT afterwards
        bool lastWritten;
    };
    const std::vector<Case> cases = {
        // A file kept is a file not restored: status 8.
        {"No", "n\n", 8, "old", true},        {"Yes", "j\n", 0, "fresh", true},
        {"All", "a\n", 0, "fresh", true},     {"end of input", "\x04", 8, "old", true},
        {"Ctrl-C", "\x03", -1, "old", false},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir / "c");
        fs::create_directories(dir / "c/DATA");
        WriteHostFile(dir / "c/DATA/A.TXT", "old");
        const TerminalResult r =
            OnTerminal("telbrix", {"restore", SetPath()}, {{"exists, overwrite", c.answer}});
        EXPECT_EQ(r.steps, 1u) << c.name << ": " << r.screen;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.screen;
        EXPECT_EQ(r.signal, c.exitCode == -1 ? SIGINT : 0) << c.name;
        EXPECT_EQ(ReadHostFile(dir / "c/DATA/A.TXT"), Bytes(c.a)) << c.name;
        // The file before the question is whole in every case.
        EXPECT_EQ(ReadHostFile(dir / "c/FIRST.TXT"), RandomBytes(30000, 4)) << c.name;
        EXPECT_EQ(HostFileExists(dir / "c/LAST.TXT"), c.lastWritten) << c.name;
    }
}

TEST_F(Interruption, OverwriteQuestionOfTheSelfExtractor) {
    const ProgramResult made =
        Run("pakmak32", {"--archive", SetPath(), "--output", dir / "setup.exe"});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    fs::create_directories(dir / "out/DATA");
    WriteHostFile(dir / "out/DATA/A.TXT", "old");
    // Broken off at the question: what a user finds in the target is the
    // first file whole and the old file kept.
    const TerminalResult r = OnTerminal(dir / "setup.exe", {"--target", dir / "out", "--no-run"},
                                        {{"exists, overwrite", "\x03"}});
    EXPECT_EQ(r.steps, 1u) << r.screen;
    EXPECT_EQ(r.signal, SIGINT) << r.screen;
    EXPECT_EQ(ReadHostFile(dir / "out/DATA/A.TXT"), Bytes("old"));
    EXPECT_EQ(ReadHostFile(dir / "out/FIRST.TXT"), RandomBytes(30000, 4));
    EXPECT_FALSE(HostFileExists(dir / "out/LAST.TXT"));
    // The private copy of the archive does not outlive the run.
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

TEST_F(Interruption, EveryCatchableSignalLeavesNoTemporaryData) {
    const ProgramResult made =
        Run("pakmak32", {"--archive", SetPath(), "--output", dir / "setup.exe"});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    // The signals that dump core leave no core file behind.
    struct rlimit core {};
    ::getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = 0;
    ::setrlimit(RLIMIT_CORE, &core);
    // A crash signal sent to a sanitizer build ends in the sanitizer's report
    // (exit 1, or SIGABRT with abort_on_error) rather than by the signal:
    // only "not 0" is certain there.
    struct Case {
        int signal;
        bool crash;
    };
    const std::vector<Case> cases = {
        {SIGINT, false},  {SIGTERM, false}, {SIGHUP, false},   {SIGQUIT, false}, {SIGUSR1, false},
        {SIGUSR2, false}, {SIGALRM, false}, {SIGXFSZ, false},  {SIGXCPU, false}, {SIGVTALRM, false},
        {SIGPROF, false}, {SIGABRT, false}, {SIGRTMIN, false}, {SIGSEGV, true},  {SIGBUS, true},
    };
    for (const Case& c : cases) {
        const std::string name = strsignal(c.signal);
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out/DATA");
        WriteHostFile(dir / "out/DATA/A.TXT", "old");
        // At the overwrite question the run is under way.
        const TerminalResult r =
            OnTerminal(dir / "setup.exe", {"--target", dir / "out", "--no-run"},
                       {{"exists, overwrite", "", c.signal}});
        EXPECT_EQ(r.steps, 1u) << name << ": " << r.screen;
        if (c.crash) {
            EXPECT_NE(r.exitCode, 0) << name;
        } else {
            EXPECT_EQ(r.signal, c.signal) << name << ": " << r.screen;
        }
        EXPECT_TRUE(fs::is_empty(dir / "tmp")) << name;
        EXPECT_EQ(ReadHostFile(dir / "out/DATA/A.TXT"), Bytes("old")) << name;
    }
}

TEST_F(Interruption, TheKeyPromptGivesTheTerminalBackHoweverItEnds) {
    TArchiveWriter writer(dir / "arch", "LOCKED", {.Key = "the-right-key"});
    writer.AddFile("C:\\SECRET.TXT", Bytes("secret"));
    writer.Write();
    struct rlimit core {};
    ::getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = 0;
    ::setrlimit(RLIMIT_CORE, &core);
    const std::string prompt = "Ctrl-D: cancel) > ";
    // Every signal that ends the process leaves the terminal echoing. A stop
    // (after which the "shell" switches the echo on) and a continue leave
    // the prompt without echo: the key typed then does not show.
    struct Case {
        const char* name;
        std::vector<TerminalStep> steps;
        int signal; // that ended the run, 0: it ended by itself
    };
    const std::vector<Case> cases = {
        {"SIGINT", {{prompt, "", SIGINT}}, SIGINT},
        {"SIGTERM", {{prompt, "", SIGTERM}}, SIGTERM},
        {"SIGUSR1", {{prompt, "", SIGUSR1}}, SIGUSR1},
        {"SIGALRM", {{prompt, "", SIGALRM}}, SIGALRM},
        {"SIGXCPU", {{prompt, "", SIGXCPU}}, SIGXCPU},
        {"SIGSEGV", {{prompt, "", SIGSEGV}}, SIGSEGV},
        {"SIGRTMIN", {{prompt, "", SIGRTMIN}}, SIGRTMIN},
        {"stopped and continued",
         {{prompt, "", SIGSTOP}, {"", "", SIGCONT}, {"", "typed-after-fg\r"}, {prompt, "\r"}},
         0},
        {"Ctrl-Z and fg",
         {{prompt, "", SIGTSTP}, {"", "", SIGCONT}, {"", "typed-after-fg\r"}, {prompt, "\r"}},
         0},
    };
    for (const Case& c : cases) {
        const TerminalResult r = OnTerminal("telbrix", {"test", dir / "arch/LOCKED.001"}, c.steps);
        EXPECT_EQ(r.steps, c.steps.size()) << c.name << ": " << r.screen;
        // A sanitizer build reports a crash signal itself (not 0 is certain).
        if (c.signal == SIGSEGV) {
            EXPECT_NE(r.exitCode, 0) << c.name;
        } else {
            EXPECT_EQ(r.signal, c.signal) << c.name << ": " << r.screen;
        }
        EXPECT_TRUE(r.echoAtEnd) << c.name;
        EXPECT_EQ(r.screen.find("typed-after-fg"), std::string::npos) << c.name << ": " << r.screen;
        if (c.signal == 0) {
            EXPECT_EQ(r.exitCode, 6) << c.name << ": " << r.screen;
        }
    }
}

TEST_F(Interruption, DiskPromptOnATerminal) {
    // Drive A: is a floppy; the set is not in it. OK asks again while the
    // volume is missing; Cancel ends the run with 1; Ctrl-C ends it too.
    environment = "TELBRIX_DRIVES=" + Quoted("C=" + (dir / "c") + ";A=" + (dir / "a")) +
                  " TMP=" + Quoted(dir / "tmp");
    fs::create_directories(dir / "a");
    const std::string prompt = "Please insert the first disk of the backup set in drive";
    TerminalResult r =
        OnTerminal("telbrix", {"restore", "A:\\TELBX.001"}, {{prompt, "\n"}, {prompt, "a\n"}});
    EXPECT_EQ(r.steps, 2u) << r.screen;
    EXPECT_EQ(r.exitCode, 1) << r.screen;

    r = OnTerminal("telbrix", {"restore", "A:\\TELBX.001"}, {{prompt, "\x03"}});
    EXPECT_EQ(r.signal, SIGINT) << r.screen;
    EXPECT_EQ(Written(), (std::set<std::string>{"c/DATA/A.TXT"}));
}

} // namespace
} // namespace telbrix::testing
