/*
 * Parses short literal replies for the survey, tone info, upload, gift, debit and like-it requests
 * and compares the getters with the fields sent. The replies share one pattern: a status comes
 * first, zero means that the type's own fields follow in fixed order, and another value means that
 * an error message follows instead. Binary fields are a length, that many bytes and a closing bar.
 */
#include "DebitResponse.h"
#include "GiftResponse.h"
#include "LikeItResponse.h"
#include "SubmitSurveyResponse.h"
#include "SurveyResponse.h"
#include "ToneInfoResponse.h"
#include "ToneUploadResponse.h"

#include "ProtocolTestSupport.h"

namespace {

using ItemResponsesTest = ProtocolTest;

TEST_F(ItemResponsesTest, Survey) {
    SurveyResponse reply(std::string("0|7|Your age?|2|a|Under 20|b|20 and over|"));
    reply.parse();
    EXPECT_EQ(reply.surveyId(), "7");
    EXPECT_EQ(reply.surveyPrompt(), "Your age?");
    EXPECT_EQ(reply.numChoices(), 2);
    const std::vector<SurveyResponse::Choice> expected = {{"a", "Under 20"}, {"b", "20 and over"}};
    EXPECT_EQ(reply.choices(), expected);
}

TEST_F(ItemResponsesTest, SurveyParsingReplacesOldChoices) {
    // The choices set by hand must vanish although the reply brings none, so parse has to replace
    // the list and not append to it.
    SurveyResponse reply(std::string("0|7|Q|0|"));
    reply.setChoices({{"old", "choice"}});
    reply.parse();
    EXPECT_TRUE(reply.choices().empty());
}

TEST_F(ItemResponsesTest, SurveyWithHugeCountInShortReply) {
    SurveyResponse reply(std::string("0|7|Q|2147483647|a|A|"));
    reply.parse();
    // numChoices keeps the number the server claimed, while choices holds just the one pair that
    // was really there. Code that walks the choices must therefore go by the size of the list. The
    // small capacity shows that no memory was reserved from the claimed count.
    EXPECT_EQ(reply.numChoices(), 2147483647);
    EXPECT_EQ(reply.choices().size(), 1u);
    EXPECT_LT(reply.choices().capacity(), 16u);
}

TEST_F(ItemResponsesTest, ToneInfo) {
    ToneInfoResponse reply(std::string("0|1000|30000|ref|Theme|42|3|abc|"));
    reply.parse();
    EXPECT_EQ(reply.minRecordTime(), 1000);
    EXPECT_EQ(reply.maxRecordTime(), 30000);
    EXPECT_EQ(reply.referenceString(), "ref");
    EXPECT_EQ(reply.title(), "Theme");
    EXPECT_EQ(reply.imageId(), 42);
    ASSERT_TRUE(reply.image());
    // The record has no field for an image name, so the image takes the title of the tone.
    EXPECT_EQ(reply.image()->name(), "Theme");
    ASSERT_TRUE(reply.image()->imageData());
    EXPECT_EQ(reply.image()->imageData()->string_view(), "abc");
}

TEST_F(ItemResponsesTest, UploadReply) {
    ToneUploadResponse reply(std::string("0|ok|V1|T1|0|"));
    reply.parse();
    EXPECT_EQ(reply.statusMessage(), "ok");
    EXPECT_EQ(reply.voiceFileKey(), "V1");
    EXPECT_EQ(reply.tempFileKey(), "T1");
    // A length of zero means no file at all, not an empty one.
    EXPECT_FALSE(reply.file());

    ToneUploadResponse withTone(std::string("0|ok|V1|T1|2|\x01\x02|"));
    withTone.parse();
    ASSERT_TRUE(withTone.file());
    EXPECT_EQ(withTone.file()->size(), 2u);
}

TEST_F(ItemResponsesTest, OneAndTwoTextReplies) {
    GiftResponse gift(std::string("0|G7|Thanks|"));
    gift.parse();
    EXPECT_EQ(gift.giftId(), "G7");
    EXPECT_EQ(gift.text(), "Thanks");

    SubmitSurveyResponse submitted(std::string("0|Thank you!|"));
    submitted.parse();
    EXPECT_EQ(submitted.successMessage(), "Thank you!");

    DebitResponse debit(std::string("0|Check your mail|"));
    debit.parse();
    EXPECT_EQ(debit.instructionText(), "Check your mail");

    LikeItResponse likeIt(std::string("0|9001|"));
    likeIt.parse();
    EXPECT_EQ(likeIt.imageId(), "9001");
}

TEST_F(ItemResponsesTest, ErrorRepliesLeaveFieldsEmpty) {
    // Status 2 is an error just like status 1. The text after it becomes the message, and G7 and
    // Thanks must not reach the gift's fields.
    GiftResponse gift(std::string("2|Not allowed|G7|Thanks|"));
    gift.parse();
    EXPECT_TRUE(gift.hasError());
    EXPECT_EQ(gift.giftId(), "");
    EXPECT_EQ(gift.text(), "");
    ToneInfoResponse info(std::string("1|x"));
    info.parse();
    EXPECT_FALSE(info.image());
    EXPECT_EQ(info.maxRecordTime(), 0);
}

} // namespace
