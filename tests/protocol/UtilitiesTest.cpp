/*
 * Checks the Utilities helpers for token replacement, integer text, media file writing and
 * recipient address checks. The text and address tests run tables of inputs against expected
 * results, with SCOPED_TRACE naming the row that failed. Tests that need settings or files first
 * create an IsolatedState, which supplies the settings and the documents directory the helpers
 * then use. The file tests compare the returned path and what is on disk separately, because the
 * path comes back even when no file was kept.
 */
#include "Utilities.h"

#include "IsolatedState.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

TEST(UtilitiesTest, ReplaceTokensPutsInTheVersionSetting) {
    // Setting "103" holds the text that replaces <vers>.
    IsolatedState state({{"103", "2.1"}});
    struct Row {
        const char* text;
        const char* expected;
    };
    // Two adjacent tokens give "2.1" twice with nothing between, hence "2.12.1". Near misses such
    // as "<ver>s" and an unclosed "<vers" stay as they are.
    const Row rows[] = {
        {"Version <vers>", "Version 2.1"},
        {"<vers> and <vers>", "2.1 and 2.1"},
        {"<vers><vers>", "2.12.1"},
        {"no token here", "no token here"},
        {"<ver>s <vers", "<ver>s <vers"},
        {"<<vers>>", "<2.1>"},
        {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Utilities::replaceTokens(row.text), row.expected);
    }

    // The inserted text is not scanned again.
    state.setSetting("103", "<vers>!");
    // The setting itself contains the token, so a replacement that rescanned its own output would
    // find a new <vers> each time and never finish.
    EXPECT_EQ(Utilities::replaceTokens("v<vers>"), "v<vers>!");

    // With the setting gone, the token is still removed and becomes empty text, so the user never
    // sees a raw <vers>.
    Properties::sharedInstance().setProperties({});
    EXPECT_EQ(Utilities::replaceTokens("Version <vers>."), "Version .");
}

TEST(UtilitiesTest, StringFromIntIsPlainDecimal) {
    // INT32_MIN is the edge case: its magnitude does not fit in an int32_t, so a conversion that
    // negates first would overflow.
    const std::pair<std::int32_t, const char*> rows[] = {
        {0, "0"},
        {-1, "-1"},
        {7, "7"},
        {1234567, "1234567"},
        {INT32_MAX, "2147483647"},
        {INT32_MIN, "-2147483648"},
    };
    for (const auto& [value, text] : rows)
        EXPECT_EQ(Utilities::stringFromInt(value), text);
}

TEST(UtilitiesTest, WriteFileReplacesTheFileInTheDocumentsDirectory) {
    IsolatedState state;
    const auto path = Utilities::writeFileToTempDirectory("test.mp3", "first, longer content");
    EXPECT_EQ(path, state.documents() / "test.mp3");
    EXPECT_EQ(path, Utilities::getPathToTempDirectoryForFile("test.mp3"));

    // The explicit length keeps the zero byte and what follows; without it the string would end
    // after "ID3". At 6 bytes against the earlier 21, it would also expose an old tail left behind
    // by a write that did not truncate.
    const std::string second("ID3\0\xff|", 6);
    EXPECT_EQ(Utilities::writeFileToTempDirectory("test.mp3", second), path);
    EXPECT_EQ(Files::readAll(path), second);
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::directory_iterator(state.documents()))
        left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<std::filesystem::path>{path}) << "no stray temporary files";
}

TEST(UtilitiesTest, FailedWriteStillReturnsThePathAndLeavesNoFile) {
    IsolatedState state;
    // The parent folder does not exist, so the write fails; a returned path is therefore no proof
    // of success.
    const auto path = Utilities::writeFileToTempDirectory("no-such-folder/temp.mp3", "new");
    EXPECT_EQ(path, state.documents() / "no-such-folder" / "temp.mp3");
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A preview larger than the cap is not kept: the earlier one goes, and nothing is left to play.
TEST(UtilitiesTest, AMediaFileOverTheCapIsNotKept) {
    IsolatedState state;
    const auto path = Utilities::writeFileToTempDirectory("test.mp3", "an earlier tone");
    // The cap is inclusive: exactly kMaxMediaFileBytes is kept, one byte more is not.
    const std::string atCap(Utilities::kMaxMediaFileBytes, 'a');
    EXPECT_EQ(Utilities::writeFileToTempDirectory("test.mp3", atCap), path);
    EXPECT_EQ(std::filesystem::file_size(path), Utilities::kMaxMediaFileBytes);
    const std::string over(Utilities::kMaxMediaFileBytes + 1, 'b');
    EXPECT_EQ(Utilities::writeFileToTempDirectory("test.mp3", over), path);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// One address, one recipient: nothing that the recipient text uses as a separator, no line
// break, nothing the e-mail file could not hold.
TEST(UtilitiesTest, RecipientAddressesNameExactlyOneRecipient) {
    // The address is a std::string so that a row can contain a zero byte. The last two rows set
    // the length limit: 320 bytes pass, 321 do not.
    struct Row {
        std::string address;
        bool usable;
    } rows[] = {
        {"ann@example.org", true},
        {"555-123-4567", true},
        {"zo\xc3\xab@exampl\xc3\xa9.fr", true},
        {"", true}, // the server says what it thinks of an empty one
        {"alice@x|0|bob@y|0|carol@z", false},
        {"alice@x|", false},
        {"|", false},
        {"ann@example.org\nbcc@evil.example", false},
        {"ann@example.org\r", false},
        {"ann@\texample.org", false},
        {std::string("ann\0@x", 7), false},
        {"ann\xc2\x85@x", false},     // NEL
        {"ann\xe2\x80\xa8@x", false}, // line separator
        {"ann\xe2\x80\xa9@x", false}, // paragraph separator
        {"ann\xff@x", false},         // not UTF-8
        {std::string(320, 'a'), true},
        {std::string(321, 'a'), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        const auto problem = Utilities::recipientAddressProblem(row.address);
        // An empty optional means the address is usable; otherwise it holds the message.
        EXPECT_EQ(!problem, row.usable) << problem.value_or("");
        if (problem) {
            EXPECT_FALSE(problem->empty());
        }
    }
    EXPECT_EQ(Utilities::recipientAddressProblem("a|b").value_or(""),
              "An address cannot hold the character \"|\".");
    EXPECT_EQ(Utilities::recipientAddressProblem("a\nb").value_or(""),
              "An address cannot hold a line break or another control character.");
}

} // namespace
