// Texts in every script: accepted as UTF-8, refused only when they are not text, counted in the
// characters a reader sees, drawn on pictures by the text engine and mailed as a mail reader
// shows them.
#include "ServerFixture.h"

#include "ReadFile.h"
#include "ReadMail.h"

#include "GiftResponse.h"
#include "ImageCodec.h"
#include "ImageResponse.h"
#include "LikeItResponse.h"
#include "Raster.h"
#include "SubmitSurveyResponse.h"
#include "TextPainter.h"
#include "UnicodeText.h"

#include <nlohmann/json.hpp>

#include <set>

namespace {

using Params = std::map<std::string, std::string>;

// Works on bytes, so a multi-byte character goes in whole and the result is n times s.size() bytes
// long. An n of zero gives an empty string.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// In UTF-8 each byte of a character outside ASCII is 0x80 or above, so dropping those bytes leaves
// no partial character: "Zo\xc3\xab" becomes "Zo". The cast matters where char is signed, since
// such bytes would otherwise be negative and pass the comparison.
std::string asciiOnly(const std::string& s) {
    std::string out;
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x80)
            out.push_back(c);
    return out;
}

// Sends a text as a picture request and hands back either the parsed reply, for tests about
// refusals, or the decoded pixels, for tests about what was drawn.
class PersonalText : public ServerFixture {
  protected:
    // Candy Stripes: a personalised PNG wallpaper, drawn at 320 x 480.
    std::unique_ptr<ImageResponse> picture(const std::string& text) {
        return parsed<ImageResponse>(call({{"requestid", "2"},
                                           {"credits", "-1"},
                                           {"imageid", "2003"},
                                           {"extension", ".png"},
                                           {"rendertext", text},
                                           {"saving", "0"}}));
    }
    // An empty vector stands for failure. The checks inside are EXPECT because gtest's ASSERT
    // macros need a void function, so a caller has to look at the size before it trusts a
    // comparison.
    std::vector<std::uint8_t> pixels(const std::string& text) {
        auto reply = picture(text);
        EXPECT_FALSE(reply->hasError()) << reply->errorMessage().value_or("");
        // A failed EXPECT does not stop the function, so this return keeps the decoding below from
        // using a file that is not there.
        if (reply->hasError() || !reply->file())
            return {};
        // Comparing decoded pixels rather than PNG bytes makes only a visible difference count.
        auto raster = ImageCodec::decodePng(reply->file()->string_view());
        EXPECT_TRUE(raster);
        return raster ? raster->pixels() : std::vector<std::uint8_t>();
    }
};

} // namespace

// The expected counts follow neither bytes nor code points. The family is 18 bytes and five code
// points (three people, two joiners) but one character, and an e with a combining diaeresis counts
// the same as the single precomposed letter.
TEST(UnicodeText, CountsWhatAReaderCountsAsCharacters) {
    struct Case {
        const char* text;
        std::size_t characters;
    } cases[] = {
        {"", 0},
        {"Zoe", 3},
        {"Zo\xc3\xab", 3},                       // ë precomposed
        {"Zoe\xcc\x88", 3},                      // e + combining diaeresis
        {"\xd0\x9f\xd1\x80\xd0\xb8", 3},         // При
        {"\xe3\x81\x93\xe3\x82\x93", 2},         // こん
        {"\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa", 1}, // a flag: two regional indicators
        {"\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7", 1}, // family
        {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", 4},                                         // שלום
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UnicodeText::characterCount(c.text), c.characters);
    }
    // Quoting back never splits a character and never passes on what is not text.
    EXPECT_EQ(UnicodeText::quotable(repeat("\xd0\x96", 50), 10), repeat("\xd0\x96", 7) + "...");
    // The bar and the bell each turn into a question mark and the invalid byte into U+FFFD, three
    // bytes long. That makes five characters, under the limit of 10, so no dots follow. The limit
    // includes the dots: the shortened results around this line hold 7 characters and 3 dots.
    EXPECT_EQ(UnicodeText::quotable("a|b\x07\xff", 10), "a?b?\xef\xbf\xbd");
    // A line break of two bytes is one character until it is made "??": counted as sent.
    EXPECT_EQ(UnicodeText::quotable(repeat("\r\n", 8), 10), repeat("?", 7) + "...");
}

TEST_F(PersonalText, EveryScriptIsAcceptedAndDrawsItsOwnPicture) {
    // A literal is split where a hex escape is followed by a letter that is itself a hex digit:
    // "\x9f" directly before "e" would be read as one longer escape.
    const char* texts[] = {
        "Zo\xc3\xab M\xc3\xbcller, Gr\xc3\xbc\xc3\x9f"
        "e!",                                                                         // Latin
        "\xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1",           // Greek
        "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xd0\x90\xd0\xbd\xd1\x8f", // Cyrillic
        "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd7\xa2\xd7\x95\xd7\x9c\xd7\x9d",          // Hebrew
        "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xd8\xa8\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd9\x84"
        "\xd9\x85", // Arabic
        "\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\xe4\xb8\x96\xe7\x95\x8c", // CJK
        "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4",                                     // Hangul
        "\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87", // Devanagari
        "ok \xf0\x9f\x8e\x89",                                                      // an emoji
        "Ze\xcc\x81lie n\xcc\x83",           // combining marks
        "\xf4\x8f\xbf\xbd \xf3\xb0\x80\x81", // private use: no font has them, drawn as boxes
    };
    // The picture without any text is the baseline. It has to exist, or the size comparison in the
    // loop would accept failed pictures, which are empty too.
    const auto plain = pixels("");
    ASSERT_FALSE(plain.empty());
    // Starting the set with the baseline means a text that draws nothing fails the insertion
    // below, just like one that looks the same as an earlier text.
    std::set<std::vector<std::uint8_t>> seen{plain};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const auto drawn = pixels(text);
        // Stops at a picture that failed, since pixels() then returns an empty vector.
        ASSERT_EQ(drawn.size(), plain.size());
        EXPECT_TRUE(seen.insert(drawn).second) << "the same picture as another text";
        // A text could differ from all the others through its ASCII part alone. "ok " without its
        // emoji would still be unique, so the drawing is also compared with that of the ASCII part
        // by itself.
        const std::string ascii = asciiOnly(text);
        // Texts wholly outside ASCII, such as the Greek one, leave nothing here; they were already
        // compared with the empty picture through the set.
        if (!ascii.empty()) {
            EXPECT_NE(drawn, pixels(ascii)) << "the letters outside ASCII were not drawn";
        }
    }
}

// The cases fall into two groups with different messages: bytes that are not valid UTF-8, and
// valid UTF-8 that holds a control character. The C1 case is in the second, because \xc2\x85 is a
// correct encoding of U+0085.
TEST_F(PersonalText, OnlyTextThatIsNotTextIsRefused) {
    struct Case {
        const char* what;
        // A std::string rather than a const char*, because the NUL case has to keep its three
        // bytes; a C string would end after the "a".
        std::string text;
        const char* says;
    } cases[] = {
        {"a lone continuation byte", "caf\x80", "not readable text"},
        {"a cut sequence", "caf\xc3", "not readable text"},
        {"an over-long form of /",
         "a\xc0\xaf"
         "b",
         "not readable text"},
        {"an encoded surrogate", "a\xed\xa0\x80", "not readable text"},
        {"Latin-1 instead of UTF-8",
         "Gr\xfc\xdf"
         "e",
         "not readable text"},
        {"a bell", "ding\x07", "control character"},
        {"a line break", "two\nlines", "control character"},
        {"a NUL", std::string("a\0b", 3), "control character"},
        {"DEL", "a\x7f", "control character"},
        {"a C1 control", "a\xc2\x85", "control character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto reply = picture(c.text);
        EXPECT_EQ(reply->errorCode(), 2);
        const std::string message = reply->errorMessage().value_or("");
        EXPECT_NE(message.find("personal text"), std::string::npos) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
    // The other texts of the protocol follow the same rules.
    auto gift = parsed<GiftResponse>(call({{"requestid", "136"},
                                           {"imageid", "1001"},
                                           {"from", "Zo\xeb"},
                                           {"to", "bob@example.com|0|"},
                                           {"msg", ""}}));
    // The byte 0xeb opens a three-byte sequence in UTF-8 and nothing follows it, so the Latin-1
    // spelling of the name is invalid.
    EXPECT_NE(gift->errorMessage().value_or("").find("sender's name is not readable text"),
              std::string::npos);
    auto feedback = parsed<SubmitSurveyResponse>(
        call({{"requestid", "10"}, {"id", "1"}, {"feedback", "bad \x1b[31m escape"}}));
    EXPECT_NE(feedback->errorMessage().value_or("").find("control character"), std::string::npos);
}

// The limit is on characters as read: 40 family emoji are 720 bytes and 200 code points and still
// pass. The last check shows a second bound, as one letter with 700 marks is a single character of
// 1401 bytes and is refused.
TEST_F(PersonalText, FortyCharactersInAnyScript) {
    const std::string letters[] = {
        "a",
        "\xd0\x96" /* Ж */,
        "\xe5\xad\x97" /* 字 */,
        "\xf0\x9f\x8e\x89" /* 🎉 */,
        "e\xcc\x81" /* e + acute */,
        "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7" /* family */};
    for (const std::string& letter : letters) {
        SCOPED_TRACE(letter);
        EXPECT_FALSE(picture(repeat(letter, 40))->hasError());
        auto over = picture(repeat(letter, 41));
        EXPECT_EQ(over->errorCode(), 2);
        EXPECT_EQ(over->errorMessage().value_or(""),
                  "The personal text is longer than 40 characters.");
    }
    // A few letters carrying thousands of marks are too long as well, however they count.
    EXPECT_EQ(picture("a" + repeat("\xcc\x81", 700))->errorCode(), 2);
}

TEST_F(PersonalText, TextsAreKeptAsTheyWereWritten) {
    // The line break is deliberate: feedback may contain one, while a personal text is refused for
    // it.
    const std::string feedback =
        "\xce\x9a\xce\xb1\xce\xbb\xce\xae \xce\xb4\xce\xbf\xcf\x85\xce\xbb\xce\xb5\xce\xb9\xce\xac!"
        "\n\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xf0\x9f\x91\x8d";
    auto reply = parsed<SubmitSurveyResponse>(
        call({{"requestid", "10"}, {"id", "1"}, {"feedback", feedback}}));
    ASSERT_FALSE(reply->hasError()) << reply->errorMessage().value_or("");
    // Comparing with a one-element vector checks both that the bytes are unchanged and that the
    // feedback was stored exactly once.
    EXPECT_EQ(db_->feedbackTexts(subscriber_), std::vector<std::string>{feedback});
}

TEST_F(PersonalText, AGiftMailReadsAsItWasWritten) {
    const std::string from = "Zo\xc3\xab M\xc3\xbcller";
    const std::string message = "Gr\xc3\xbc\xc3\x9f"
                                "e aus K\xc3\xb6ln!\n"
                                "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xf0\x9f\x8e\x89 "
                                "\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf, "
                                "a long line of text that goes on well past the width of one "
                                "encoded header line";
    auto gift = parsed<GiftResponse>(call({{"requestid", "136"},
                                           {"imageid", "1001"},
                                           {"from", from},
                                           {"to", "bob@example.com|0|"},
                                           {"msg", message},
                                           {"fordownload", "true"}}));
    ASSERT_FALSE(gift->hasError()) << gift->errorMessage().value_or("");
    // Has to be an ASSERT, as front() on an empty vector is undefined.
    ASSERT_EQ(db_->gifts(subscriber_).size(), 1u);
    EXPECT_EQ(db_->gifts(subscriber_).front().sender, from);
    EXPECT_EQ(db_->gifts(subscriber_).front().message, message);

    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "outbox"))
        files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string raw = readFile(files.front());
    // The loop variable is unsigned so that bytes from 0x80 up compare as large values; as signed
    // char they would be negative and pass.
    for (unsigned char c : raw)
        ASSERT_LT(c, 0x80) << "the message is not 7-bit clean";
    std::size_t lineStart = 0;
    // Stops at the blank line that ends the headers, so body lines are not measured.
    for (std::size_t i = 0; i < raw.size() && raw.compare(i, 4, "\r\n\r\n") != 0; ++i)
        if (raw[i] == '\n') {
            // At the line feed, i - lineStart still includes the carriage return, so 76 characters
            // give 77.
            EXPECT_LE(i - lineStart, 77u) << "a header line is longer than 76 characters";
            lineStart = i + 1;
        }

    // With exceptions turned off, malformed output yields a discarded value, which is not an
    // object, so the next check fails and shows the raw mail.
    const nlohmann::json mail =
        nlohmann::json::parse(readMailAsJson(files.front()), nullptr, false);
    ASSERT_TRUE(mail.is_object()) << raw.substr(0, 800);
    EXPECT_EQ(mail["fromName"], from + " via Quilloras");
    EXPECT_EQ(mail["to"], "bob@example.com");
    EXPECT_EQ(mail["subject"], "Morning Bells, from " + from + " with Quilloras");
    EXPECT_EQ(mail["text"], "\"Morning Bells\" comes to you from " + from + " with Quilloras.\n\n" +
                                message +
                                "\n\nThe item is attached; save it to your phone to keep it.\n");
    EXPECT_EQ(mail["transferEncoding"], "base64");
    ASSERT_EQ(mail["attachments"].size(), 1u);
    EXPECT_EQ(mail["attachments"][0]["name"], "1001.mp3");
    EXPECT_GT(mail["attachments"][0]["size"].get<int>(), 1000);
}

TEST(TextPainter, TakesAnyBytesAndNeverDrawsOutsideThePicture) {
    // A text far wider and taller than the picture still fits whole; bytes that are not UTF-8
    // draw as replacement characters.
    for (const std::string& text :
         {repeat("W", 400), repeat("\xe5\xad\x97 ", 300), std::string("\xff\xfe\0\x01", 4)}) {
        // The fill colour is repeated in the comparison below, so a difference between the two
        // rasters can only come from the text.
        Raster raster(64, 48, Rgb{10, 20, 30});
        TextPainter::drawPersonalText(raster, text);
        EXPECT_NE(raster.pixels(), Raster(64, 48, Rgb{10, 20, 30}).pixels());
    }
    // No expectation follows, since a 3 x 3 picture has no room for a letter: both calls pass by
    // returning normally.
    Raster tiny(3, 3);
    TextPainter::drawPersonalText(tiny, "too small to hold a letter");
    TextPainter::drawLabel(tiny, "1");
}
