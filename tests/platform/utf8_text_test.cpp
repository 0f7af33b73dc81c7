// The UTF-8 text type: each way in converts once, by its name, and the way
// back to Windows-1252 marks what that code page cannot hold.
#include "platform/utf8_text.h"

#include <gtest/gtest.h>
#include <string>

using namespace telbrix::platform;

namespace {

TEST(Utf8Text, EachWayInConvertsOnce) {
    struct Case {
        const char* name;
        TUtf8Text text;
        std::string utf8;
    };
    const Case cases[] = {
        {"UTF-8 kept as it is",
         TUtf8Text::FromUtf8("Gr\xC3\xBC\xC3\x9F"
                             "e"),
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"Windows-1252 letters", TUtf8Text::FromCp1252("\xC4rger \x80"),
         "\xC3\x84rger \xE2\x82\xAC"},
        {"Windows-1252 controls kept", TUtf8Text::FromCp1252("a\tb"), "a\tb"},
        {"terminal: escape sequence made harmless", TUtf8Text::ForTerminal("\x1B[2Jx"), "?[2Jx"},
        {"terminal: C1 control and unassigned code", TUtf8Text::ForTerminal("\x81\x9D\xE4"),
         "??\xC3\xA4"},
        {"empty", TUtf8Text(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text.Utf8(), c.utf8) << c.name;
}

TEST(Utf8Text, BackToWindows1252MarksWhatItCannotHold) {
    EXPECT_EQ(TUtf8Text::FromCp1252("\xC4pfel \x80").ToCp1252(), "\xC4pfel \x80");
    EXPECT_EQ(TUtf8Text::FromUtf8("\xE4\xB8\xAD x").ToCp1252(), "? x");
    // Converting the result again would change it: the type holds the one
    // conversion, and equal texts compare equal.
    EXPECT_NE(TUtf8Text::FromCp1252(TUtf8Text::FromCp1252("\xE4").Utf8()),
              TUtf8Text::FromCp1252("\xE4"));
    EXPECT_EQ(TUtf8Text::FromUtf8("\xC3\xA4"), TUtf8Text::FromCp1252("\xE4"));
}

} // namespace
