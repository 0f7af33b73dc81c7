// The listing of archives as telbrix and the self-extractor print it (JSON
// text, ISO dates), and the exit-status table of the three programs against
// their manual pages.
#include "common/exit_status.h"
#include "restore/listing.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace telbrix {
namespace {

// A file that cannot be opened gives an empty string, which ManExitStatus then reports as a page
// without the section.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The EXIT STATUS part of a manual page as "code meaning" lines, the roff
// escapes of "-" undone and each meaning on one line.
std::string ManExitStatus(const std::string& page) {
    const std::string text = ReadText(std::string(TELBRIX_SOURCE_DIR) + "/docs/man/" + page);
    const std::size_t start = text.find(".SH EXIT STATUS\n");
    if (start == std::string::npos) return "no EXIT STATUS in " + page;
    // The search starts 4 characters on, past the section's own ".SH ". For the last section of a
    // page end is npos, and substr stops at the end of the text.
    const std::size_t end = text.find(".SH ", start + 4);
    std::istringstream lines(text.substr(start, end - start));
    std::string out;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with(".TP") || line.starts_with(".SH")) continue;
        // A ".B 0" line starts a new entry, "0 ", and the text lines after it are added as its
        // meaning.
        if (line.starts_with(".B ")) {
            if (!out.empty()) out += "\n";
            out += line.substr(3) + " ";
            continue;
        }
        // Drops the backslash and keeps the "-", so "self\-extractor" becomes "self-extractor".
        for (std::size_t at = line.find("\\-"); at != std::string::npos; at = line.find("\\-"))
            line.erase(at, 1);
        // The code already ends in a space; a continued meaning line needs one put in between.
        out += (out.ends_with(" ") ? "" : " ") + line;
    }
    return out;
}

// The table from ExitStatuses() is the reference: page and --help text of each program are both
// compared with the rows whose Programs bits include it. The page must also keep the table's
// order, as it is compared as one string.
TEST(ExitStatus, ManualPagesCarryTheTableOfEachProgram) {
    const struct {
        const char* page;
        TProgram program;
    } pages[] = {{"telbrix.1", ProgramTelbrix},
                 {"pakmak32.1", ProgramGenerator},
                 {"pakrun32.1", ProgramSelfExtractor}};
    for (const auto& p : pages) {
        std::string expected;
        for (const TExitStatus& status : ExitStatuses()) {
            if ((status.Programs & p.program) == 0) continue;
            if (!expected.empty()) expected += "\n";
            expected += std::to_string(status.Code) + " " + status.Meaning;
        }
        EXPECT_EQ(ManExitStatus(p.page), expected) << p.page;
        // --help prints the same meanings, wrapped.
        std::string help = ExitStatusHelp(p.program);
        std::string flat;
        for (std::size_t i = 0; i < help.size(); ++i) {
            // A line break followed by five spaces continues a meaning and becomes one space; the
            // loop's own step passes the break, i += 5 the spaces. Breaks with less indent stay,
            // which keeps the entries apart.
            if (help[i] == '\n' && help.compare(i + 1, 5, "     ") == 0) {
                flat += ' ';
                i += 5;
            } else {
                flat += help[i];
            }
        }
        for (const TExitStatus& status : ExitStatuses()) {
            if ((status.Programs & p.program) == 0) continue;
            // The two spaces on either side of the code keep 1 from being found within 11.
            EXPECT_NE(flat.find("  " + std::to_string(status.Code) + "  " + status.Meaning),
                      std::string::npos)
                << p.page << ": " << status.Meaning;
        }
    }
}

TEST(Listing, JsonEscapesAndIsoDates) {
    // The bytes C2 85 are U+0085 in UTF-8, a control character, and get escaped; C3 BC is a
    // printable letter and stays as it is.
    EXPECT_EQ(JsonString("a\"b\\c\n\x01\x7F\xC2\x85\xC3\xBC"),
              "\"a\\\"b\\\\c\\n\\u0001\\u007f\\u0085\xC3\xBC\"");
    TArchiveEntry entry;
    // Stored paths are single-byte text: FC and DF must come out as the UTF-8 pairs C3 BC and C3
    // 9F.
    entry.Path = "C:\\Gr\xFC\xDF\"e.txt";
    entry.Size = 15;
    entry.HasDetails = true;
    entry.Attributes = 0x21;
    // The high word 0x58B1 is the date: 44 years after 1980, month 5, day 17. The low word 0x520F
    // is the time: 10 h, 16 min and 15 units of two seconds.
    entry.DosDateTime = static_cast<std::int32_t>(0x58B1520Fu); // 2024-05-17 10:16:30
    entry.Complete = true;
    EXPECT_EQ(EntryJson(entry, "ok"),
              "{\"path\":\"C:\\\\Gr\xC3\xBC\xC3\x9F\\\"e.txt\",\"size\":15,"
              "\"date\":\"2024-05-17T10:16:30\",\"attributes\":\"R--A\",\"complete\":true,"
              "\"result\":\"ok\"}\n");
    // Date and attributes still hold their values, but must print as null once HasDetails is off;
    // without a second argument there is no "result" either.
    entry.HasDetails = false;
    entry.Complete = false;
    EXPECT_EQ(EntryJson(entry), "{\"path\":\"C:\\\\Gr\xC3\xBC\xC3\x9F\\\"e.txt\",\"size\":15,"
                                "\"date\":null,\"attributes\":null,\"complete\":false}\n");
    EXPECT_EQ(IsoDateTime(0), ""); // day and month 0: no date
    // Every field at its highest valid value, year 1980 + 127. The number is negative as an int32,
    // so a sign carried into the year would show here.
    EXPECT_EQ(IsoDateTime(static_cast<std::int32_t>(0xFF9FBF7Du)), "2107-12-31 23:59:58");
}

} // namespace
} // namespace telbrix
