// The message table and the restore log.
#include "restore_fixture.h"

#include <regex>

namespace telbrix::testing {
namespace {

// Some cases pass an argument to a text that has no place for it, such as id 5 with "ignored"; the
// expected text then shows that it is dropped.
struct MessageCase {
    TLanguages language;
    std::uint16_t id;
    std::string argument;
    std::string expected;
};

// Spot checks: every language and every id at least once; Windows-1252 bytes.
const std::vector<MessageCase> MessageCases = {
    {Deutsch, 1, "2", "Bitte legen Sie die 2. Diskette in das Laufwerk"},
    {Deutsch, 3, "C:\\X.TXT",
     "Die Datei C:\\X.TXT besteht bereits, soll sie \xFC"
     "berschrieben werden"},
    {Deutsch, 5, "ignored", "Legen Sie die erste Diskette in das Laufwerk"},
    {Deutsch, 7, "",
     "Legen Sie die erste Diskette in das Laufwerk - sie wird anschlie\xDF"
     "end formatiert"},
    {Deutsch, 9, "A", "Die Datei A konnte nicht gesichert werden und ist evtl. gesperrt"},
    {English, 1, "12", "Insert the 12. disk in drive"},
    {English, 2, "D:\\", "Destination directory D:\\ is not empty, delete its contents"},
    {English, 5, "x", "Please insert the first disk of the backup set in drive"},
    {English, 8, "x", "An error occured during format - try another disk"},
    {English, 9, "A", "File A could not be backed up and is probably locked or damaged"},
    {French, 3, "C:\\X.TXT",
     "Le fichier C:\\X.TXT existe, voulez-vous l'\xE9"
     "craser"},
    {French, 7, "",
     "Ins\xE9"
     "rez la premi\xE8"
     "re disquette \xE0"
     " formater dans le lecteur"},
    {French, 9, "A", "File A could not be backed up and is probably locked or damaged"},
    {Dutch, 4, "X", "Het bestand X bestaat niet, doorgaan met de andere bestanden"},
    {Dutch, 9, "A", "File A could not be backed up and is probably locked or damaged"},
    {Danish, 6, "3",
     "Inds\xE6"
     "t 3. diskette i drev - den vil blive formatteret f\xF8"
     "rst "},
    {Danish, 5, "",
     "Inds\xE6"
     "t den f\xF8"
     "rste diskette af backup-s\xE6"
     "ttet i drevet"},
    {Spanish, 2, "D:\\",
     "El directorio destino D:\\ no est\xDF"
     " vac\xED"
     "o, \xBF"
     "se borra su contenido?"},
    {Spanish, 3, "C:\\X.TXT",
     "El fichero C:\\X.TXT existe, \xBF"
     "se sobrescribe?"},
    {Spanish, 6, "4",
     "Introduzca el disquete 4 en la disquetera - se formatear\xDF"
     " previamente"},
    {Swedish, 7, "",
     "S\xE4"
     "tt den f\xF6"
     "rsta disketten i diskettl\xE4"
     "saren, den kommer f\xF6"
     "rsta att formateras "},
    {Swedish, 3, "C:\\X.TXT",
     "Filen C:\\X.TXT exsisterar, skriv \xF6"
     "ver"},
    {Swedish, 8, "",
     "Det uppstod ett fel under formateringen - s\xE4"
     "tt i en annan diskett"},
};

// One object serves all cases, with Language changed in between, so the text must follow the
// language at the moment of the call.
TEST(MessageTextTest, SpotChecks) {
    TTelbrix t(nullptr);
    for (const MessageCase& c : MessageCases) {
        t.Language = c.language;
        EXPECT_EQ(t.MessageText(c.id, c.argument), c.expected)
            << "language " << int(c.language) << " id " << c.id;
    }
}

TEST(MessageTextTest, EveryTextTakesItsArgument) {
    TTelbrix t(nullptr);
    // The loop relies on the languages being numbered without gaps from Deutsch to Swedish.
    for (int language = Deutsch; language <= Swedish; ++language) {
        t.Language = static_cast<TLanguages>(language);
        for (std::uint16_t id = 1; id <= 9; ++id) {
            const std::string text = t.MessageText(id, "<ARG>");
            // Texts 5, 7 and 8 are fixed, so the argument must be absent there; in the other six
            // it must appear in every language.
            const bool takesArgument = id != 5 && id != 7 && id != 8;
            EXPECT_EQ(text.find("<ARG>") != std::string::npos, takesArgument)
                << language << "/" << id << ": " << text;
            // This holds for both kinds of text: no placeholder may be left over for the user to
            // see.
            EXPECT_EQ(text.find("%s"), std::string::npos);
        }
    }
}

// Ids run from 1 to 9, so 0 and 10 are the nearest values outside on either side.
TEST(MessageTextTest, OutsideTheTableIsQuestionMark) {
    TTelbrix t(nullptr);
    for (int language = Deutsch; language <= Swedish; ++language) {
        t.Language = static_cast<TLanguages>(language);
        EXPECT_EQ(t.MessageText(0, "x"), "?");
        EXPECT_EQ(t.MessageText(10, "x"), "?");
    }
    // Id 3 is valid, so here the question mark can only come from the language.
    t.Language = static_cast<TLanguages>(7);
    EXPECT_EQ(t.MessageText(3, "x"), "?");
}

// The fixture sets English and leaves A: empty. The run has to ask for the first disk in the
// language set afterwards, and as no answer is prepared it ends with 1 after one prompt.
TEST_F(RestoreTest, DiskPromptFollowsLanguage) {
    t->BackupOn = "A:\\";
    t->Language = Deutsch;
    EXPECT_EQ(t->Restore(), 1);
    ASSERT_EQ(ui.calls.size(), 1u);
    EXPECT_EQ(ui.calls[0].text, "Legen Sie die erste Diskette in das Laufwerk");
}

// The log of one run: 48 asterisks, start line, empty line, one line per
// file record, empty line, end line, 55 asterisks.
void ExpectRunLines(const std::vector<std::string>& lines, std::size_t at,
                    const std::vector<std::string>& fileLines) {
    const std::regex dateTime(R"(\d\d\.\d\d\.\d{4}( \d\d:\d\d:\d\d)?)");
    // Three lines stand before the file records and three after, so a run with one file takes 7
    // lines. A failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_GE(lines.size(), at + 6 + fileLines.size());
    EXPECT_EQ(lines[at], std::string(48, '*'));
    ASSERT_EQ(lines[at + 1].rfind("    Restore started ", 0), 0u);
    // The prefix checked above is 20 characters long, and the one of the end line is 17. What
    // follows must be a date, with or without a time. The fatal check of the prefix comes first so
    // that substr always starts inside the line.
    EXPECT_TRUE(std::regex_match(lines[at + 1].substr(20), dateTime)) << lines[at + 1];
    EXPECT_EQ(lines[at + 2], "");
    for (std::size_t i = 0; i < fileLines.size(); ++i) {
        EXPECT_EQ(lines[at + 3 + i], fileLines[i]);
    }
    // Index of the empty line after the file records; for one file and `at` 0 it is 4.
    const std::size_t end = at + 3 + fileLines.size();
    EXPECT_EQ(lines[end], "");
    ASSERT_EQ(lines[end + 1].rfind("   Restore ended ", 0), 0u);
    EXPECT_TRUE(std::regex_match(lines[end + 1].substr(17), dateTime)) << lines[end + 1];
    EXPECT_EQ(lines[end + 2], std::string(55, '*'));
}

TEST_F(RestoreTest, AppendLogKeepsEveryRun) {
    TArchiveWriter writer = Writer();
    writer.AddFile("C:\\A.TXT", Bytes("a"), 0x20, Jan2nd1998);
    writer.Write();
    t->UseLogFile = APPEND_LOG;
    // The second run finds A.TXT in place. Overwrite makes it log the same restore line again
    // instead of asking.
    t->Overwrite = true;
    // Appending must also work when there is no log yet, so the test makes sure that it starts
    // without one.
    ASSERT_FALSE(HostFileExists(LogPath()));
    EXPECT_EQ(t->Restore(), 0);
    EXPECT_EQ(t->Restore(), 0);
    const std::vector<std::string> lines = LogLines();
    // Two runs of one file each give 2 times 7 lines, and the second block starts at index 7.
    ASSERT_EQ(lines.size(), 14u);
    ExpectRunLines(lines, 0, {"restore C:\\A.TXT"});
    ExpectRunLines(lines, 7, {"restore C:\\A.TXT"});
}

TEST_F(RestoreTest, OverwriteLogHoldsTheLastRunOnly) {
    TArchiveWriter writer = Writer();
    writer.AddFile("C:\\A.TXT", Bytes("a"), 0x20, Jan2nd1998);
    writer.AddFile("C:\\B.TXT", Bytes("b"), 0x20, Jan2nd1998);
    writer.Write();
    // Text that was there before the first run must disappear as well.
    WriteHostFile(LogPath(), "earlier text\r\n");
    t->UseLogFile = OVERWRITE_LOG;
    EXPECT_EQ(t->Restore(), 0);
    // Both files exist after the first run, so the second asks twice. The two refusals also make
    // its lines differ from those of the first run, which shows whose log was kept.
    ui.messageAnswers = {platform::TModalResult::mrNo, platform::TModalResult::mrNo};
    EXPECT_EQ(t->Restore(), 0); // every file skipped
    const std::vector<std::string> lines = LogLines();
    // Six frame lines and two file lines; anything left of the earlier text or the first run would
    // add to this.
    ASSERT_EQ(lines.size(), 8u);
    ExpectRunLines(lines, 0, {"skipped C:\\A.TXT", "skipped C:\\B.TXT"});
}

// The fixture has already set a log file name. The name alone must not create a log while
// UseLogFile is left as it is.
TEST_F(RestoreTest, NoLogWritesNothing) {
    TArchiveWriter writer = Writer();
    writer.AddFile("C:\\A.TXT", Bytes("a"), 0x20, Jan2nd1998);
    writer.Write();
    EXPECT_EQ(t->Restore(), 0);
    EXPECT_FALSE(HostFileExists(LogPath()));
}

TEST_F(RestoreTest, LogThatCannotBeCreatedEndsRestoreBeforeAnyVolume) {
    t->UseLogFile = APPEND_LOG;
    // The directory is never made, so creating the log fails.
    t->LogFileName = tmp / "missing-dir/telbrix.log";
    t->Encryption = true;
    t->EncryptionKey = "a key of some length";
    // The missing backslash serves as a marker: if the value is unchanged after the failure, the
    // run had not yet come to the point where it completes the directory.
    t->BackupOn = "V:";
    try {
        t->Restore();
        ADD_FAILURE() << "no exception";
    } catch (const platform::EInOutError& e) {
        // The error names the log file, so the caller can tell it from a failure on a volume.
        EXPECT_EQ(e.FileName(), t->LogFileName);
    }
    EXPECT_EQ(t->BackupOn, "V:"); // the run ended before it looked at the volumes
    // Encryption is on and a key is set, yet no cipher may be left behind when the run ends with
    // an exception.
    EXPECT_EQ(t->Cipher(), nullptr);
}

} // namespace
} // namespace telbrix::testing
