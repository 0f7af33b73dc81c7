// Damaged self-extractors: the offset word, the trailer and the payload cut
// or changed. The stub says the file is an incomplete or damaged
// self-extractor (9) or that the archive is damaged (3, 5, 6), and extracts
// nothing outside its target.
#include "catalogue_fixture.h"
#include "common/le.h"
#include "sfx/sfx.h"

#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace telbrix::testing {
namespace {

namespace fs = std::filesystem;

class DamagedSfx : public Catalogue {
  protected:
    void SetUp() override {
        TWriterOptions options;
        options.Compress = true;
        TArchiveWriter writer(dir / "arch", "TELBX", options);
        writer.AddFile("C:\\DATA\\A.TXT", RandomBytes(20000, 5));
        writer.AddFile("C:\\DATA\\B.TXT", Bytes("b"));
        writer.Write();
        const ProgramResult r =
            Run("pakmak32", {"--archive", SetPath(), "--output", dir / "good.exe"});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        good = ReadHostFile(dir / "good.exe");
        offset = ReadLE32(good.data() + good.size() - 4);
        fs::remove(dir / "good.exe");
    }
    // Runs a copy of the self-extractor with the given bytes.
    ProgramResult RunSfx(const std::vector<std::uint8_t>& bytes,
                         const std::vector<std::string>& args) {
        fs::create_directories(dir / "sfx");
        WriteHostFile(dir / "sfx/setup.exe", bytes);
        fs::permissions(dir / "sfx/setup.exe", fs::perms::owner_all);
        const ProgramResult r = Run(dir / "sfx/setup.exe", args);
        fs::remove_all(dir / "sfx");
        return r;
    }
    std::vector<std::uint8_t> WithWord(std::vector<std::uint8_t> bytes, std::uint32_t word) const {
        WriteLE32(bytes.data() + bytes.size() - 4, word);
        return bytes;
    }
    // The bytes up to end, then the original offset word.
    std::vector<std::uint8_t> CutAt(std::size_t end) const {
        std::vector<std::uint8_t> bytes(good.begin(), good.begin() + static_cast<long>(end));
        bytes.resize(bytes.size() + 4);
        WriteLE32(bytes.data() + bytes.size() - 4, offset);
        return bytes;
    }

    std::vector<std::uint8_t> good;
    std::uint32_t offset = 0;
};

TEST_F(DamagedSfx, TrailerDamageMeansADamagedFile) {
    // More bytes than the stub program but no valid trailer at the end: a
    // self-extractor cut short (a download that stopped) or changed. It is
    // told from a bare stub, with a status of its own, in every mode.
    const auto size = static_cast<std::uint32_t>(good.size());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> appended = good;
    for (char c : std::string("appended bytes"))
        appended.push_back(static_cast<std::uint8_t>(c));
    auto firstBytes = [&](std::size_t count) {
        return std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(count));
    };
    const std::vector<Case> cases = {
        {"word at the end", WithWord(good, size)},
        {"word past the end", WithWord(good, size + 1000)},
        {"word at the last byte", WithWord(good, size - 1)},
        {"word just before the end", WithWord(good, size - 4 - 15)},
        {"word at zero", WithWord(good, 0)},
        {"cut inside the magic", CutAt(offset + 8)},
        {"cut inside the record", CutAt(offset + 16 + 500)},
        {"bytes appended", appended},
        {"first byte after the stub", firstBytes(offset + 1)},
        {"cut inside the record, no word", firstBytes(offset + 700)},
        {"cut in the middle of the archive", firstBytes((offset + good.size()) / 2)},
        {"last byte missing", firstBytes(good.size() - 1)},
    };
    for (const Case& c : cases) {
        for (const char* mode : {"--list", "--info", "--yes"}) {
            const ProgramResult r = RunSfx(c.bytes, {mode});
            EXPECT_EQ(r.exitCode, 9) << c.name << " " << mode << ": " << r.out << r.err;
            EXPECT_NE(r.err.find("This self extractor is incomplete or damaged"), std::string::npos)
                << c.name << ": " << r.err;
        }
    }
    // The stub program alone is a bare stub, not a damaged file.
    const ProgramResult bare = RunSfx(firstBytes(offset), {"--list"});
    EXPECT_EQ(bare.exitCode, 4) << bare.out << bare.err;
    EXPECT_NE(bare.err.find("This is only a stub"), std::string::npos) << bare.err;
    EXPECT_TRUE(Written().empty());
}

TEST_F(DamagedSfx, PayloadCutShortIsDamagedAndKeepsToTheTarget) {
    // The archive loses its last 3000 bytes; the trailer is intact.
    const std::vector<std::uint8_t> cut = CutAt(good.size() - 4 - 3000);
    ProgramResult r = RunSfx(cut, {"--test"});
    EXPECT_TRUE(r.exitCode == 3 || r.exitCode == 5 || r.exitCode == 6) << r.exitCode << r.err;
    r = RunSfx(cut, {"--target", dir / "out", "--no-run"});
    EXPECT_TRUE(r.exitCode == 3 || r.exitCode == 5 || r.exitCode == 6) << r.exitCode << r.err;
    for (const std::string& name : Written())
        EXPECT_EQ(name.rfind("out/", 0), 0u) << name;
    // Nothing was written into the temporary folder.
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

TEST_F(DamagedSfx, TheTemporaryFolderIsNeverUsed) {
    // The archive is read where it lies, in the self-extractor: whatever TMP
    // names (a file, nothing, a read-only folder, a link planted where a
    // copy of the archive once went), every mode runs, writes only its
    // files below the target and leaves TMP as it was.
    WriteHostFile(dir / "notadir", "x");
    fs::create_directories(dir / "readonly");
    WriteHostFile(dir / "victim", "keep me");
    fs::create_symlink(dir / "victim", dir / "tmp/TELBX.001");
    fs::permissions(dir / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
    const std::vector<std::string> temporaryFolders = {dir / "notadir", dir / "missing",
                                                       dir / "readonly", dir / "tmp"};
    const std::vector<std::vector<std::string>> modes = {
        {"--info"}, {"--list"}, {"--test"}, {"--target", dir / "out", "--no-run"}};
    const std::string plain = environment;
    for (const std::string& tmp : temporaryFolders) {
        for (const auto& mode : modes) {
            fs::remove_all(dir / "out");
            environment = plain + " TMP=" + Quoted(tmp);
            const ProgramResult r = RunSfx(good, mode);
            EXPECT_EQ(r.exitCode, 0) << tmp << " " << mode[0] << ": " << r.out << r.err;
            for (const std::string& name : Written())
                EXPECT_TRUE(name == "notadir" || name == "victim" || name.rfind("out/", 0) == 0)
                    << name;
        }
    }
    EXPECT_TRUE(fs::is_empty(dir / "readonly"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_EQ(ReadHostFile(dir / "victim"), Bytes("keep me"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "tmp"), fs::directory_iterator()), 1);
    fs::permissions(dir / "readonly", fs::perms::owner_all);
}

TEST_F(DamagedSfx, EscapeSequencesInTheTextsNeverReachTheTerminal) {
    // A settings record written by someone else than our generator (which
    // refuses control characters): title, comment and destination carry a
    // window title change, a screen clear and a clipboard write.
    TSfxSettings hostile;
    hostile.SFXTitle = "Setup\x1B]0;HIJACKED\x07";
    hostile.UserComment = "line one\r\n\x1B[2J\x1B]52;c;SGVsbG8=\x07line two";
    hostile.OrgLocations = false;
    hostile.DifferentLocation = "D:\\OUT\x1B[31m";
    std::vector<std::uint8_t> bytes = good;
    const auto record = EncodeSfxRecord(hostile);
    std::copy(record.begin(), record.end(), bytes.begin() + offset + SfxMagic.size());
    fs::create_directories(dir / "sfx");
    WriteHostFile(dir / "sfx/setup.exe", bytes);
    fs::permissions(dir / "sfx/setup.exe", fs::perms::owner_all);
    // The window on a terminal, closed with Esc, and --info. The window's
    // own drawing sequences (styles, cursor home, clearing) are taken out
    // first: what is left must hold none.
    const TerminalResult window = OnTerminal(dir / "sfx/setup.exe", {}, {{"Esc: quit", "\x1b"}});
    EXPECT_EQ(window.steps, 1u) << window.screen;
    std::string drawn = window.screen;
    for (const char* own : {"\x1b[1;4m", "\x1b[1m", "\x1b[2m", "\x1b[4m", "\x1b[0m", "\x1b[H",
                            "\x1b[2J", "\x1b[J", "\x1b[K"})
        for (std::size_t at; (at = drawn.find(own)) != std::string::npos;)
            drawn.erase(at, std::string(own).size());
    const ProgramResult info = Run(dir / "sfx/setup.exe", {"--info"});
    for (const std::string& shown : {drawn, info.out + info.err}) {
        EXPECT_EQ(shown.find('\x1B'), std::string::npos) << shown;
        EXPECT_EQ(shown.find('\x07'), std::string::npos) << shown;
        EXPECT_NE(shown.find("Setup?]0;HIJACKED?"), std::string::npos) << shown;
        EXPECT_NE(shown.find("line two"), std::string::npos) << shown;
        EXPECT_NE(shown.find("D:\\OUT?[31m"), std::string::npos) << shown;
    }
    EXPECT_TRUE(Written().empty());
}

TEST_F(DamagedSfx, EmptyStoredDestinationStopsBeforeAnythingIsWritten) {
    TSfxSettings settings;
    settings.OrgLocations = false;
    settings.DifferentLocation = "";
    std::vector<std::uint8_t> bytes = good;
    const auto record = EncodeSfxRecord(settings);
    std::copy(record.begin(), record.end(), bytes.begin() + offset + SfxMagic.size());
    ProgramResult r = RunSfx(bytes, {"--yes"});
    EXPECT_EQ(r.exitCode, 7) << r.out << r.err;
    EXPECT_NE(r.err.find("names no destination directory"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_TRUE(Written().empty());
    // A target typed on the command line gives it one.
    r = RunSfx(bytes, {"--target", dir / "out", "--yes"});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

TEST_F(DamagedSfx, UnsafeStoredPathIsSkippedAndNamed) {
    TRecordBuilder records;
    records.Header(10);
    records.LongFile("C:\\DATA\\..\\..\\x", 0x20, 0).Block(Bytes("hostile")).EndOfFile();
    records.LongFile("C:\\DATA\\AFTER.TXT", 0x20, 0).Block(Bytes("after")).EndOfFile();
    records.EndOfSet();
    WriteSet(records.Bytes());
    const ProgramResult made =
        Run("pakmak32", {"--archive", SetPath(), "--output", dir / "hostile.exe"});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    const std::vector<std::uint8_t> hostile = ReadHostFile(dir / "hostile.exe");
    fs::remove(dir / "hostile.exe");

    const ProgramResult r = RunSfx(hostile, {"--target", dir / "out", "--no-run"});
    EXPECT_EQ(r.exitCode, 8) << r.out << r.err; // extracted, files skipped
    EXPECT_NE(r.err.find("Skipped C:\\DATA\\..\\..\\x: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 file skipped"), std::string::npos) << r.err;
    const std::set<std::string> written = Written();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written.begin()->rfind("out/", 0), 0u) << *written.begin();
}

} // namespace
} // namespace telbrix::testing

namespace telbrix::testing {
namespace {

class OwnFileSfx : public Catalogue {};

TEST_F(OwnFileSfx, ReadsItselfInAFolderOutsideWindows1252) {
    // Two self-extractors: ours in a folder whose name Windows-1252 cannot
    // hold, another one in a folder "??" beside it, which is how our
    // folder's name reads after a trip through Windows-1252.
    const auto make = [&](const std::string& file, const std::string& output) {
        fs::remove_all(dir / "arch");
        fs::create_directories(dir / "arch");
        TArchiveWriter writer(dir / "arch", "TELBX", {});
        writer.AddFile("C:\\" + file, Bytes(file));
        writer.Write();
        // Made in the test directory and moved: the generator's own paths
        // are Windows-1252.
        const ProgramResult r =
            Run("pakmak32", {"--archive", SetPath(), "--output", dir / "made.exe"});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        fs::rename(dir / "made.exe", output);
    };
    const std::string questionMarks = "?"
                                      "?";
    for (const std::string folder : {"\xE6\x97\xA5\xE6\x9C\xAC", "\xC5\x81\xC3\xB3\x64\xC5\xBA"}) {
        fs::remove_all(dir / questionMarks);
        fs::remove_all(dir / folder);
        fs::remove_all(dir / "out");
        fs::create_directories(dir / questionMarks);
        fs::create_directories(dir / folder);
        make("OURS.TXT", dir / (folder + "/setup.exe"));
        make("OTHER.TXT", dir / (questionMarks + "/setup.exe"));

        const ProgramResult listed = Run(dir / (folder + "/setup.exe"), {"--list"});
        EXPECT_EQ(listed.exitCode, 0) << folder << ": " << listed.err;
        EXPECT_NE(listed.out.find("OURS.TXT"), std::string::npos) << folder << ": " << listed.out;
        EXPECT_EQ(listed.out.find("OTHER.TXT"), std::string::npos) << folder << ": " << listed.out;

        const ProgramResult r =
            Run(dir / (folder + "/setup.exe"), {"--target", dir / "out", "--no-run"});
        EXPECT_EQ(r.exitCode, 0) << folder << ": " << r.out << r.err;
        EXPECT_EQ(ReadHostFile(dir / "out/OURS.TXT"), Bytes("OURS.TXT")) << folder;
        EXPECT_FALSE(HostFileExists(dir / "out/OTHER.TXT")) << folder;
    }
}

} // namespace
} // namespace telbrix::testing
