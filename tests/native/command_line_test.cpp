// Command-line splitting into the args table.
#include <string.h>

#include "app/command_line.h"
#include "tests/native/test_support.h"

class CommandLine : public CoreTest {
protected:
    void TearDown() override
    {
        FreeCommandLine();
        CoreTest::TearDown();
    }
};

TEST_F(CommandLine, SplitsAtSpacesOnlyAndKeepsQuotedTextWhole)
{
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"C:\\pixmoor.exe \"C:\\My Pictures\\a.pi1\"", {"C:\\pixmoor.exe", "C:\\My Pictures\\a.pi1"}},
        {"C:\\pixmoor.exe C:\\My Pictures\\a.pi1", {"C:\\pixmoor.exe", "C:\\My", "Pictures\\a.pi1"}},
        {"prog a\tb", {"prog", "a\tb"}},  // a tab is no separator
        {"prog", {"prog"}},
        {"", {}},
        {"   ", {}},
        {"prog   x  ", {"prog", "x"}},
        {"word\"two words\"", {"word", "two", "words"}},  // a closing quote opens nothing
        {"\"two words\"", {"two words"}},
        {"prog \"unterminated quote", {"prog", "unterminated quote"}},
        {"prog \"\" x", {"prog", "", "x"}},
    };
    for (const Case& c : cases) {
        SplitCommandLine(c.text);
        size_t i = 0;
        for (; i < c.tokens.size(); i++) {
            ASSERT_NE(appState.args[i], nullptr) << c.text << " slot " << i;
            EXPECT_STREQ(appState.args[i], c.tokens[i].c_str()) << c.text;
        }
        for (; i < ARG_SLOTS; i++) EXPECT_EQ(appState.args[i], nullptr) << c.text << " slot " << i;
        FreeCommandLine();
    }
}

TEST_F(CommandLine, TokensPastThe32ndAreDropped)
{
    std::string text;
    for (int i = 0; i < 40; i++) text += "t" + std::to_string(i) + " ";
    SplitCommandLine(text.c_str());
    EXPECT_STREQ(appState.args[0], "t0");
    EXPECT_STREQ(appState.args[31], "t31");
}

TEST_F(CommandLine, TokensPointIntoAWritableCopy)
{
    const char text[] = "prog PICTURE.PI1";
    SplitCommandLine(text);
    ASSERT_NE(appState.args[1], nullptr);
    appState.args[1][0] = 'p';  // the loader lowercases slot 1 in place
    EXPECT_STREQ(text, "prog PICTURE.PI1");
}
