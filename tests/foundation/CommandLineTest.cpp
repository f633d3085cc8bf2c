/*
 * Checks the command-line parser, its help text and its number readers. A small option table,
 * whose callbacks record what they were given, is run over rows of words; each row states either
 * the exact error or the calls made and the index where reading stopped. Help is compared as one
 * whole string, so its spacing and line breaks count too.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// Parses the words after a program name against a table of a flag and a valued option.
struct Reading {
    std::vector<std::string> taken;
    // Starts as an error so that a reading that never took place cannot pass for a success.
    Result<CommandLine::Parsed> parsed = Error{"not read"};
};

// The callbacks hold a reference to the local r, so the table must not be used after this function
// returns. With operands set, a word that is no option ends the reading instead of being refused.
Reading read(std::vector<std::string> words, bool operands = false) {
    Reading r;
    const std::vector<CommandLine::Option> options = {
        {"--flag", nullptr, "a flag",
         [&r](const char* v) -> Result<void> {
             r.taken.push_back(v ? "flag with a value" : "flag");
             return {};
         }},
        CommandLine::heading("Heading:\n"),
        {"--count", "N", "a number",
         [&r](const char* v) -> Result<void> {
             if (!CommandLine::integer(v, 1, 9))
                 return fail(std::string("--count \"") + v + "\" is not a number from 1 to 9");
             r.taken.push_back(std::string("count ") + v);
             return {};
         }},
        {"--stop", nullptr, "ends the reading", [](const char*) -> Result<void> { return {}; },
         true},
    };
    // This must come before the pointers are taken: inserting moves the strings, and argv would be
    // left pointing at their old storage.
    words.insert(words.begin(), "program");
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    // The closing null is not counted in the argc passed below, as with the argv that main
    // receives.
    argv.push_back(nullptr);
    r.parsed = CommandLine::parse(static_cast<int>(words.size()), argv.data(), options, operands);
    return r;
}

} // namespace

TEST(CommandLine, TakesOptionsInOrderAndSaysWhyItRefusesOne) {
    const struct {
        std::vector<std::string> words;
        bool operands;
        std::vector<std::string> taken;
        const char* error; ///< nullptr when the line is taken
        // Index in argv of the first word not read, the program name being 0. "--flag word --count
        // 3" gives 2, the place of "word"; "--stop --nothing" gives 2 because the reading ends
        // after "--stop". Compared for accepted lines only, as is taken.
        int operandsAt;
    } rows[] = {
        {{}, false, {}, nullptr, 1},
        {{"--flag", "--count", "3", "--flag"}, false, {"flag", "count 3", "flag"}, nullptr, 5},
        {{"--count=4"}, false, {"count 4"}, nullptr, 2},
        {{"--count", "-1"}, false, {}, "--count \"-1\" is not a number from 1 to 9", 0},
        {{"--count"}, false, {}, "--count needs a value", 0},
        {{"--cou", "3"}, false, {}, "unknown option --cou", 0},
        {{"--fl"}, false, {}, "unknown option --fl", 0},
        {{"--nothing"}, false, {}, "unknown option --nothing", 0},
        {{"-x"}, false, {}, "unknown option -x", 0},
        {{"--flag=1"}, false, {}, "unknown option --flag=1", 0},
        {{"--flag", "word"}, false, {"flag"}, "unknown option word", 0},
        {{"--flag", "word", "--count", "3"}, true, {"flag"}, nullptr, 2},
        {{"--stop", "--nothing"}, false, {}, nullptr, 2},
    };
    for (const auto& row : rows) {
        std::string line;
        for (const auto& w : row.words)
            line += w + " ";
        SCOPED_TRACE(line);
        const Reading r = read(row.words, row.operands);
        if (row.error) {
            ASSERT_FALSE(r.parsed);
            EXPECT_EQ(r.parsed.error(), row.error);
        } else {
            ASSERT_TRUE(r.parsed) << r.parsed.error();
            EXPECT_EQ(r.parsed->operands, row.operandsAt);
            EXPECT_EQ(r.taken, row.taken);
        }
    }
}

TEST(CommandLine, HelpListsEveryOptionWrappedUnderItsColumn) {
    const std::vector<CommandLine::Option> options = {
        {"--short", nullptr, "one line", nullptr, false, 's'},
        CommandLine::heading("\nSection:\n"),
        {"--a-rather-long-option-name", "VALUE",
         "words that go past the width of the help are carried over to a line of their own, "
         "under the column",
         nullptr},
        {"--elsewhere", "N", "", nullptr},
    };
    // Descriptions start at column 20: "  -s, --short" is 13 characters and gets 7 spaces. The
    // long option already passes that column, so its text follows after two spaces and just the
    // carried-over line is indented by 20. An option with an empty description is left out.
    EXPECT_EQ(CommandLine::help(options, 20),
              "  -s, --short       one line\n"
              "\nSection:\n"
              "  --a-rather-long-option-name VALUE  words that go past the width of the help are "
              "carried over\n"
              "                    to a line of their own, under the column\n");
}

TEST(CommandLine, NumbersAreWholeAndInRange) {
    EXPECT_EQ(CommandLine::integer("42", 0, 100), 42);
    EXPECT_EQ(CommandLine::integer("-5", -5, 5), -5);
    // "101" and "-1" are whole numbers just outside 0 to 100; the twenty nines do not fit a 64-bit
    // integer.
    for (const char* bad :
         {"", " 1", "1 ", "+1", "1x", "0x10", "101", "-1", "99999999999999999999"})
        EXPECT_FALSE(CommandLine::integer(bad, 0, 100)) << bad;
    EXPECT_EQ(CommandLine::decimal("2.5"), 2.5);
    EXPECT_EQ(CommandLine::decimal("1e3"), 1000.0);
    // 1e999 has the form of a number but is beyond the range of a double.
    for (const char* bad : {"", "x", "1.5s", "inf", "nan", "1e999"})
        EXPECT_FALSE(CommandLine::decimal(bad)) << bad;
}
