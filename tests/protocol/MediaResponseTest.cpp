/*
 * Checks ToneResponse and ImageResponse, whose replies carry a downloadable file behind a long row
 * of fixed fields. Fields are told apart by position alone, so one skipped or added read would
 * shift the values after it. The full examples therefore also check that the parser stands at the
 * end once the file has been read.
 */
#include "ImageResponse.h"
#include "ToneResponse.h"

#include "ProtocolTestSupport.h"

namespace {

using MediaResponseTest = ProtocolTest;

TEST_F(MediaResponseTest, ToneReplyOfTheWorkedExample) {
    // The explicit size of 4 is needed because the file begins with a zero byte, where a plain
    // literal would end. The bar inside the file shows that its end is found by the length and not
    // by a separator.
    ToneResponse reply(std::string("0|25|10|8812|Bells|Ring|2009|1|3|7|0|x|y|z|mp3|tones|30|4|") +
                       std::string("\x00|\xff\x01", 4) + "|");
    reply.parse();
    EXPECT_FALSE(reply.hasError());
    EXPECT_EQ(reply.contentType(), 25);
    EXPECT_EQ(reply.credits(), 10);
    EXPECT_EQ(reply.imageIdForPassback(), "8812");
    EXPECT_EQ(reply.title(), "Bells");
    EXPECT_EQ(reply.description(), "Ring");
    EXPECT_EQ(reply.copyright(), "2009");
    EXPECT_TRUE(reply.allowFavorite());
    EXPECT_EQ(reply.installTypeId(), 3);
    EXPECT_EQ(reply.brewPlayerId(), 7);
    EXPECT_FALSE(reply.saveInShared());
    EXPECT_EQ(reply.installExtension(), "mp3");
    EXPECT_EQ(reply.installPath(), "tones");
    EXPECT_EQ(reply.maxPreviewTime(), 30);
    ASSERT_TRUE(reply.file());
    EXPECT_EQ(reply.file()->string_view(), std::string_view("\x00|\xff\x01", 4));
    EXPECT_EQ(reply.clientFileName(), "");
    EXPECT_TRUE(reply.parser().atEnd());
}

TEST_F(MediaResponseTest, ToneFlagsAndEmptyFile) {
    // The favourite flag is 2 here and still reads as true, so the test is for non-zero and not
    // for 1.
    ToneResponse reply(std::string("0|1|0|id|t|d|c|2|0|0|0|a|b|c|ext|p|0|0|"));
    reply.parse();
    EXPECT_TRUE(reply.allowFavorite());
    EXPECT_FALSE(reply.file());
}

TEST_F(MediaResponseTest, ToneErrorReplyKeepsInitialValues) {
    ToneResponse reply(std::string("1|No such item"));
    reply.parse();
    EXPECT_TRUE(reply.hasError());
    EXPECT_EQ(reply.errorMessage(), "No such item");
    EXPECT_EQ(reply.credits(), 0);
    EXPECT_FALSE(reply.file());
}

TEST_F(MediaResponseTest, PictureReply) {
    ResponseWriter w;
    w.integer(0).integer(7).integer(5).string("img-3").string("Sunset").string("d").string("c");
    for (const char* s : {"s1", "s2", "s3", "s4", "s5", "s6"})
        w.string(s);
    w.string(".png").string(".jpg").string("s7").string("s8").string("s9");
    w.data("PNGDATA");
    ImageResponse reply(std::move(w).take());
    reply.parse();
    EXPECT_EQ(reply.contentType(), 7);
    EXPECT_EQ(reply.imageIdForPassback(), "img-3");
    EXPECT_EQ(reply.somthing1(), "s1");
    EXPECT_EQ(reply.previewExtension(), ".png");
    EXPECT_EQ(reply.targetExtension(), ".jpg");
    // The numbers in these member names don't follow the position in the reply: nine such texts
    // are sent, yet the last one, s9, lands in somthing8 and somthing9 stays empty.
    EXPECT_EQ(reply.somthing8(), "s9");
    EXPECT_EQ(reply.somthing9(), "");
    EXPECT_EQ(reply.clientFileName(), "");
    ASSERT_TRUE(reply.file());
    EXPECT_EQ(reply.file()->string_view(), "PNGDATA");
    EXPECT_TRUE(reply.parser().atEnd());
}

} // namespace
