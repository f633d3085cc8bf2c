/*
 * Pins down the JSON text made from replies, first for single texts, blocks and images, then for
 * whole reply objects. A whole reply is created by class name from a '|'-separated stream, parsed,
 * and then rendered; parsing has to come before rendering because it fills the fields. Short
 * replies are compared in full, longer ones by their beginning or by telling fragments.
 */
#include "ReplyJson.h"

#include "ClientSubMenuItem.h"
#include "InitialResponse.h"
#include "ServerSubMenuItem.h"
#include "SurveyResponse.h"
#include "ToneResponse.h"

#include "ProtocolTestSupport.h"

namespace {

using ReplyJsonTest = ProtocolTest;

TEST_F(ReplyJsonTest, TextEscapingCoversEveryByte) {
    EXPECT_EQ(ReplyJson::text("plain"), "\"plain\"");
    EXPECT_EQ(ReplyJson::text("a\"b\\c"), "\"a\\\"b\\\\c\"");
    // The explicit length is needed because the text starts with a zero byte, which would
    // otherwise end it at once.
    EXPECT_EQ(ReplyJson::text(std::string_view("\x00\n\x1f\x7f", 4)),
              "\"\\u0000\\u000a\\u001f\\u007f\"");
    // Escaping works byte by byte, not by character: the two UTF-8 bytes of the accented letter
    // become two escapes.
    EXPECT_EQ(ReplyJson::text("caf\xc3\xa9"), "\"caf\\u00c3\\u00a9\"");
    EXPECT_EQ(ReplyJson::optionalText(std::nullopt), "null");
    // Every byte value yields printable ASCII only.
    std::string all;
    // An int counter, so that it can reach 256 and end the loop after byte 255.
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    for (const char c : ReplyJson::text(all))
        EXPECT_TRUE(c >= 0x20 && c <= 0x7e) << int(c);
}

TEST_F(ReplyJsonTest, BlocksAndImages) {
    EXPECT_EQ(ReplyJson::block(Bytes::copyOf(std::string_view("\x00\xff|", 3))),
              R"({"length": 3, "hex": "00ff7c"})");
    // An empty block is still an object with length 0, whereas an absent one renders as null.
    EXPECT_EQ(ReplyJson::block(Bytes()), R"({"length": 0, "hex": ""})");
    EXPECT_EQ(ReplyJson::optionalBlock(std::nullopt), "null");
    EXPECT_EQ(ReplyJson::image(Image("logo", std::nullopt)),
              R"({"name": "logo", "imageData": null})");
}

TEST_F(ReplyJsonTest, StartupReply) {
    // Lists are preceded by their count. After code 0, id 77 and name Ann, "1|104|b" is one
    // property, "1|logo|2|ab" one image with two bytes, and "1|13||Main" one root item. The next 1
    // announces its single child, "1||Pop|12".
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
    // A nonzero code is followed by its message. The fields after that keep their defaults, such
    // as 0, false and null.
    auto error = makeReply("ToneResponse", "1|No such item");
    error->parse();
    const std::string json = replyToJson(*error);
    // rfind limited to position 0 is a prefix test.
    EXPECT_EQ(
        json.rfind(
            R"({"class": "ToneResponse", "errorCode": 1, "errorMessage": "No such item", "contentType": 0)",
            0),
        0u)
        << json;
    EXPECT_NE(json.find(R"("allowFavorite": false)"), std::string::npos);
    EXPECT_NE(json.find(R"("file": null})"), std::string::npos);

    auto page = makeReply("SubMenuItemResponse", "0|2|0||0|9|0|0|0|0|0|0|0|30|0|");
    page->parse();
    const std::string pageJson = replyToJson(*page);
    EXPECT_NE(pageJson.find(R"("menuItems": [], "title": null)"), std::string::npos) << pageJson;
    // The closing brace in the pattern shows that rowHeight comes last, and that 30 prints without
    // a decimal point.
    EXPECT_NE(pageJson.find(R"("rowHeight": 30})"), std::string::npos) << pageJson;

    // The count 1 after Q announces one choice, made of the two texts a and A.
    auto survey = makeReply("SurveyResponse", "0|7|Q|1|a|A|");
    survey->parse();
    EXPECT_NE(replyToJson(*survey).find(R"("choices": [["a", "A"]])"), std::string::npos);
}

TEST_F(ReplyJsonTest, FactoryKnowsEveryReplyClass) {
    for (const std::string_view name : ReplyJson::replyClassNames()) {
        SCOPED_TRACE(name);
        // The stream ends after the success code, so every class must cope with all its other
        // fields missing.
        auto reply = makeReply(name, "0|");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->className(), name);
        reply->parse();
        EXPECT_EQ(replyToJson(*reply).rfind("{\"class\": \"" + std::string(name) + "\"", 0), 0u);
    }
    // Has to change along with the list whenever a reply class is added or removed.
    EXPECT_EQ(ReplyJson::replyClassNames().size(), 15u);
    // The media header alone: what the tone and picture replies share.
    auto media = makeReply("MediaResponse", "0|25|10|8812|Bells|Ring|2009|1|");
    ASSERT_TRUE(media);
    media->parse();
    EXPECT_EQ(replyToJson(*media),
              R"({"class": "MediaResponse", "errorCode": 0, "errorMessage": null, )"
              R"("contentType": 25, "credits": 10, "imageIdForPassback": "8812", "title": "Bells", )"
              R"("clientFileName": "", "description": "Ring", "copyright": "2009"})");
    EXPECT_FALSE(makeReply("NoSuchResponse", "0|"));
}

} // namespace
