/*
 * Checks the JSON text made from replies, first for single values and then for whole replies. The
 * latter go through makeReply, which picks a class by name and gives it a stream, then parse(),
 * then replyToJson(). Expected strings are compared literally, so key order and spacing count as
 * part of the output. Absent values appear as null, while empty blocks keep their object form.
 */
#include "ReplyJson.h"

#include "ClientSubMenuItem.h"
#include "InitialResponse.h"
#include "Properties.h"
#include "ServerSubMenuItem.h"
#include "SurveyResponse.h"
#include "ToneResponse.h"

#include "ProtocolTestSupport.h"

namespace {

using ReplyJsonTest = ProtocolTest;

// Bytes that form valid UTF-8 are kept; otherwise the whole text is taken as Latin-1, not just the
// bad byte. In C3 AB FF the last byte is invalid, so all three are converted, giving C3 83, C2 AB
// and C3 BF.
TEST_F(ReplyJsonTest, TextsAreUtf8StringsAsTheAppShowsThemWithControlsEscaped) {
    // A string_view with an explicit length lets the controls row begin with a zero byte, which
    // would end a plain C string.
    struct Row {
        const char* what;
        std::string_view bytes;
        const char* json;
    } rows[] = {
        {"plain", "plain", R"("plain")"},
        {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
        {"controls", std::string_view("\x00\n\x1f\x7f", 4), R"("\u0000\u000a\u001f\u007f")"},
        {"UTF-8 as it is", "Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x8e\xb5",
         "\"Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x8e\xb5\""},
        {"not UTF-8: Latin-1", "Zo\xeb", "\"Zo\xc3\xab\""},
        {"one bad byte makes all Latin-1", "\xc3\xab\xff", "\"\xc3\x83\xc2\xab\xc3\xbf\""},
        {"OSC 0 and OSC 52", "\x1b]0;owned\x07\x1b]52;c;ZXZpbA==\x07",
         R"("\u001b]0;owned\u0007\u001b]52;c;ZXZpbA==\u0007")"},
        {"C1 CSI",
         "\xc2\x9b"
         "2J",
         R"("\u009b2J")"},
        {"C1 in Latin-1",
         "\x9b"
         "2J",
         R"("\u009b2J")"},
        {"line separator and override",
         "a\xe2\x80\xa8"
         "b\xe2\x80\xae"
         "c",
         R"("a\u2028b\u202ec")"},
        {"overlong slash is not UTF-8", "\xc0\xaf", "\"\xc3\x80\xc2\xaf\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(ReplyJson::text(row.bytes), row.json);
    }
    EXPECT_EQ(ReplyJson::optionalText(std::nullopt), "null");
    // Every byte value yields a string a terminal shows as it is: no control byte, valid UTF-8.
    std::string all;
    // All 256 values together are not valid UTF-8, so this goes through the Latin-1 path, where
    // 0x80 to 0x9F turn into control characters that need escaping.
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const std::string json = ReplyJson::text(all);
    for (const char c : json)
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << int(c);
    EXPECT_TRUE(Properties::isPrintableUtf8(json));
}

TEST_F(ReplyJsonTest, BlocksAndImages) {
    EXPECT_EQ(ReplyJson::block(Bytes::copyOf(std::string_view("\x00\xff|", 3))),
              R"({"length": 3, "hex": "00ff7c"})");
    // An empty block is still an object with length 0; only an absent one becomes null.
    EXPECT_EQ(ReplyJson::block(Bytes()), R"({"length": 0, "hex": ""})");
    EXPECT_EQ(ReplyJson::optionalBlock(std::nullopt), "null");
    EXPECT_EQ(ReplyJson::image(Image("logo", std::nullopt)),
              R"({"name": "logo", "imageData": null})");
}

TEST_F(ReplyJsonTest, StartupReply) {
    // After error code 0 come ID and name, one property (104 = b), one image "logo" with 2 raw
    // bytes, and one root item. That item is a type 13 submenu "Main" holding one type 1 record,
    // "Pop" with cartridge 12.
    auto reply =
        makeReply("InitialResponse", "0|77|Ann|1|104|b|1|logo|2|ab|1|13||Main|1|1||Pop|12|");
    ASSERT_TRUE(reply);
    reply->parse();
    EXPECT_EQ(replyToJson(*reply),
              R"({"class": "InitialResponse", "errorCode": 0, "errorMessage": null, )"
              R"("subscriberid": "77", "username": "Ann", "properties": {"104": "b"}, )"
              R"("images": [{"name": "logo", "imageData": {"length": 2, "hex": "6162"}}], )"
              R"("rootMenuItems": [{"class": "ClientSubMenuItem", "commandID": 13, )"
              R"("menuText": "Main", "subMenu": [{"class": "ServerSubMenuItem", "commandID": 1, )"
              R"("menuText": "Pop", "cartridgeID": 12}]}]})");
}

TEST_F(ReplyJsonTest, ErrorReplyAndFlagsAndFloats) {
    auto error = makeReply("ToneResponse", "1|No such item");
    error->parse();
    const std::string json = replyToJson(*error);
    // rfind with position 0 matches only at the start of the string, so this is a prefix test.
    EXPECT_EQ(
        json.rfind(
            R"({"class": "ToneResponse", "errorCode": 1, "errorMessage": "No such item", "contentType": 0)",
            0),
        0u)
        << json;
    EXPECT_NE(json.find(R"("allowFavorite": false)"), std::string::npos);
    EXPECT_NE(json.find(R"("file": null})"), std::string::npos);

    // The title field in this stream is empty and comes out as null, not as "".
    auto page = makeReply("SubMenuItemResponse", "0|2|0||0|9|0|0|0|0|0|0|0|30|0|");
    page->parse();
    const std::string pageJson = replyToJson(*page);
    EXPECT_NE(pageJson.find(R"("menuItems": [], "title": null)"), std::string::npos) << pageJson;
    EXPECT_NE(pageJson.find(R"("rowHeight": 30})"), std::string::npos) << pageJson;

    auto survey = makeReply("SurveyResponse", "0|7|Q|1|a|A|");
    survey->parse();
    EXPECT_NE(replyToJson(*survey).find(R"("choices": [["a", "A"]])"), std::string::npos);
}

TEST_F(ReplyJsonTest, FactoryKnowsEveryReplyClass) {
    for (const std::string_view name : ReplyJson::replyClassNames()) {
        SCOPED_TRACE(name);
        // Only the success code is there, so parsing has to cope with all further fields missing
        // and still leave a reply that can be written.
        auto reply = makeReply(name, "0|");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->className(), name);
        reply->parse();
        EXPECT_EQ(replyToJson(*reply).rfind("{\"class\": \"" + std::string(name) + "\"", 0), 0u);
    }
    // Must be changed together with the list of names when a reply class is added or removed.
    EXPECT_EQ(ReplyJson::replyClassNames().size(), 15u);
    // The media header alone: what the tone and picture replies share.
    auto media = makeReply("MediaResponse", "0|25|10|8812|Bells|Ring|2009|1|");
    // The header stream has no client file name, so that key shows an empty text rather than null.
    // The last field, 1, has no key in the output.
    ASSERT_TRUE(media);
    media->parse();
    EXPECT_EQ(
        replyToJson(*media),
        R"({"class": "MediaResponse", "errorCode": 0, "errorMessage": null, )"
        R"("contentType": 25, "credits": 10, "imageIdForPassback": "8812", "title": "Bells", )"
        R"("clientFileName": "", "description": "Ring", "copyright": "2009"})");
    // An unknown name gives a null pointer, so callers have to test the result before parsing.
    EXPECT_FALSE(makeReply("NoSuchResponse", "0|"));
}

} // namespace
