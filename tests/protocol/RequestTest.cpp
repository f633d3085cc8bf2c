/*
 * Builds request URLs through Request and compares them with the expected text, either part by
 * part or as whole strings. A table pairs each builder call with the request id and parameters it
 * must give, and split takes the finished URL apart so that the order of parameters does not
 * matter there. The fixture puts the base URL, the identity values and a subscriber id into the
 * shared Properties, which the builders read when they are called. A test that changes those
 * settings therefore has to do so before it builds. The static assertions check at compile time
 * which argument types the builders accept.
 */
#include "Request.h"

#include "Properties.h"

#include "DeviceIdentifier.h"
#include "HttpClient.h"
#include "UrlCoding.h"

#include "IsolatedState.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// A flag is a type of its own: neither the text the server reads nor another request's flag
// takes its place, and a flag and a text given the wrong way round do not compile.
static_assert(std::is_invocable_v<decltype(&Request::favoriteRequestWithRefId), const Request&,
                                  std::string, Wishlist>);
// A string literal converts to bool without a word from the compiler, so a bool parameter would
// take "0" and read it as true. The flag's type must refuse it.
static_assert(!std::is_invocable_v<decltype(&Request::favoriteRequestWithRefId), const Request&,
                                   std::string, const char*>);
static_assert(!std::is_invocable_v<decltype(&Request::favoriteRequestWithRefId), const Request&,
                                   Wishlist, std::string>);
static_assert(!std::is_invocable_v<decltype(&Request::imageRequestWithImageId), const Request&,
                                   std::string, std::string, std::string, Wishlist>);
// A bare bool is refused as well, so a caller has to name the flag at the call.
static_assert(!std::is_invocable_v<decltype(&Request::favoriteEditRequestWithImageId),
                                   const Request&, std::int32_t, std::string, bool>);

/// A URL split back into its parts; values percent-decoded.
struct SplitUrl {
    // Everything before the first '?', or the whole URL when there is none.
    std::string base;
    // Value of the first pair, which is kept out of params and keys.
    std::string requestId;
    // A repeated key keeps only its last value here, so a duplicate shows up only in keys.
    std::map<std::string, std::string> params;
    std::vector<std::string> keys; // in URL order, duplicates kept
};

SplitUrl split(const std::string& url) {
    SplitUrl s;
    auto q = url.find('?');
    s.base = url.substr(0, q);
    std::string query = q == std::string::npos ? "" : url.substr(q + 1);
    std::size_t from = 0;
    bool first = true;
    // With <= an empty query still yields one empty pair, which fails the requestid check below
    // instead of passing unseen. A trailing '&' likewise adds an empty key that upsets the count
    // of keys.
    while (from <= query.size()) {
        auto amp = query.find('&', from);
        std::string pair = query.substr(from, amp == std::string::npos ? amp : amp - from);
        auto eq = pair.find('=');
        // Without an '=' the whole pair becomes the key and the value is empty, just as for
        // "key=".
        std::string key = pair.substr(0, eq);
        std::string value = eq == std::string::npos ? "" : percentDecode(pair.substr(eq + 1));
        if (first) {
            // The request id has to be the first pair. A failure is recorded here, but the
            // splitting goes on.
            EXPECT_EQ(key, "requestid") << url;
            s.requestId = value;
            first = false;
        } else {
            s.keys.push_back(key);
            s.params[key] = value;
        }
        if (amp == std::string::npos)
            break;
        from = amp + 1;
    }
    return s;
}

class RequestTest : public ::testing::Test {
  protected:
    // Members are built before this body runs, so the id is set after state_ is in place.
    RequestTest() { Properties::sharedInstance().setSubscriberId("77"); }

    // The keys are the settings the builders look up: 100, 101 and 102 come back as devicetag,
    // appid and versionid in identity(), and 104 is the base URL.
    IsolatedState state_{{{"100", "tag-100"},
                          {"101", "app-101"},
                          {"102", "ver-102"},
                          {"104", "http://content.example/q"},
                          {"uploadserver", "http://upload.example/u"}}};
};

using Params = std::map<std::string, std::string>;

// Parameters shared by the initialize and startup requests. The device id is asked for at run
// time, so the comparison does not depend on the machine. mdn and platform are expected to be sent
// even though they are empty.
Params identity() {
    return {{"appid", "app-101"},
            {"versionid", "ver-102"},
            {"devicetag", "tag-100"},
            {"deviceid", DeviceIdentifier::uniqueIdentifier()},
            {"mdn", ""},
            {"platform", ""},
            {"displaywidth", "320"},
            {"displayheight", "460"},
            {"appresversion", "2"},
            {"billingtype", "1"},
            {"credits", "-1"}};
}

struct KindCase {
    const char* name;
    std::function<std::string(const Request&)> build;
    const char* requestId;
    Params params; // without subscriberid
    // False for initializeRequest, whose URL must have no subscriberid even while one is set. A
    // row that leaves this out gets true.
    bool carriesSubscriber = true;
};

std::vector<KindCase> kindCases() {
    return {
        {"initializeRequest", [](const Request& r) { return r.initializeRequest(); }, "0",
         identity(), false},
        {"startupRequest", [](const Request& r) { return r.startupRequest(); }, "1", identity()},
        {"subMenuRequest",
         [](const Request& r) { return r.subMenuRequest("12", 0); },
         "4",
         {{"categoryid", "12"}, {"startindex", "0"}}},
        {"imageRequest",
         [](const Request& r) {
             // credits is expected as "-1" though the call does not pass it, and Saving::Yes goes
             // out as "1".
             return r.imageRequestWithImageId("i9", "jpg", "Hi Bo", Saving::Yes);
         },
         "2",
         {{"credits", "-1"},
          {"imageid", "i9"},
          {"extension", "jpg"},
          {"rendertext", "Hi Bo"},
          {"saving", "1"}}},
        {"toneRequest",
         [](const Request& r) { return r.toneRequestWithImageId("t5", -1, "mp3", 0); },
         "2",
         {{"imageid", "t5"}, {"parentid", "-1"}, {"extension", "mp3"}, {"saving", "0"}}},
        {"toneInfoRequest",
         [](const Request& r) { return r.toneInfoRequestWithImageId("t5"); },
         "134",
         {{"imageid", "t5"}}},
        {"favoriteRequest",
         [](const Request& r) { return r.favoriteRequestWithRefId("r1", Wishlist::No); },
         "5",
         {{"refid", "r1"}, {"wishlist", "0"}}},
        {"surveyRequest",
         [](const Request& r) { return r.surveyRequestWithSurveytId("s3"); },
         "69",
         {{"id", "s3"}}},
        {"submitSurvey",
         [](const Request& r) { return r.submitSurveyRequestWithSurveyId("s3", "yes"); },
         "9",
         {{"surveyid", "s3"}, {"answer", "yes"}}},
        {"submitFeedback",
         [](const Request& r) { return r.submitFeedbackRequestWithFeedbackId("f1", "a&b=c"); },
         "10",
         {{"id", "f1"}, {"feedback", "a&b=c"}}},
        {"debitRequest",
         [](const Request& r) {
             // The order is type, image id, search text, render text, billing type. They are
             // passed as plain texts, so each has a different value here to make a swap visible.
             return r.getDebitRequestWithType("tone", "i2", "rock", "txt", "1");
         },
         "3",
         {{"imageid", "i2"},
          {"type", "tone"},
          {"searchtext", "rock"},
          {"rendertext", "txt"},
          {"billingtype", "1"}}},
        {"giftRequest",
         [](const Request& r) {
             // forDownload is sent as the word "true", unlike saving and wishlist, which are sent
             // as digits. renderText is not set, so no rendertext may appear.
             return r.giftRequestWithImageId({.imageId = "i2",
                                              .from = "me@x.org",
                                              .to = "bo@y.org|0|",
                                              .message = "Enjoy!",
                                              .forDownload = true});
         },
         "136",
         {{"imageid", "i2"},
          {"from", "me@x.org"},
          {"to", "bo@y.org|0|"},
          {"msg", "Enjoy!"},
          {"fordownload", "true"}}},
        {"giftRequest with a personal text",
         [](const Request& r) {
             // The empty message still has to be sent as msg, while the personal text adds one
             // parameter, rendertext.
             return r.giftRequestWithImageId({.imageId = "i2",
                                              .from = "me",
                                              .to = "bo@y.org|0|",
                                              .message = "",
                                              .forDownload = false,
                                              .renderText = "Hi Bo"});
         },
         "136",
         {{"imageid", "i2"},
          {"from", "me"},
          {"to", "bo@y.org|0|"},
          {"msg", ""},
          {"fordownload", "false"},
          {"rendertext", "Hi Bo"}}},
        // An empty personal text is no personal text: the request stays the one every server
        // knows.
        {"giftRequest with an empty personal text",
         [](const Request& r) {
             return r.giftRequestWithImageId({.imageId = "i2",
                                              .from = "me",
                                              .to = "bo@y.org|0|",
                                              .message = "",
                                              .forDownload = true,
                                              .renderText = ""});
         },
         "136",
         {{"imageid", "i2"},
          {"from", "me"},
          {"to", "bo@y.org|0|"},
          {"msg", ""},
          {"fordownload", "true"}}},
        {"likeItRequest",
         [](const Request& r) { return r.doLikeItRequestWithImageId("i2", "tk", "vk", "My tone"); },
         "135",
         {{"imageid", "i2"},
          {"tempfilekey", "tk"},
          {"voicefilekey", "vk"},
          {"imagename", "My tone"}}},
    };
}

TEST_F(RequestTest, EveryKindCarriesItsRequestIdAndExactlyItsParameters) {
    // The pass with an id must come first: the fixture has set the id, and the second pass removes
    // it without putting it back.
    for (bool withSubscriber : {true, false}) {
        if (!withSubscriber)
            Properties::sharedInstance().setSubscriberId(std::nullopt);
        for (const KindCase& c : kindCases()) {
            SCOPED_TRACE(std::string(c.name) + (withSubscriber ? " with id" : " without id"));
            const std::string url = c.build(Request());
            SplitUrl s = split(url);
            EXPECT_EQ(s.base, "http://content.example/q");
            EXPECT_EQ(s.requestId, c.requestId);
            Params expected = c.params;
            if (c.carriesSubscriber && withSubscriber)
                expected["subscriberid"] = "77";
            EXPECT_EQ(s.params, expected);
            // The map has already merged any repeated key, so only the length of the key list can
            // reveal one.
            EXPECT_EQ(s.keys.size(), expected.size()) << "a key appears twice in " << url;
        }
    }
}

TEST_F(RequestTest, ValuesArePercentEncodedSoTheyCannotAddPairs) {
    struct Row {
        std::string value;
        std::string encoded;
    };
    // Letters, digits and -._~ stay as they are; a space becomes %20, not '+'. Encoding goes byte
    // by byte, so the two UTF-8 bytes of é give %C3%A9.
    const Row rows[] = {
        {"plain-._~AZaz09", "plain-._~AZaz09"},
        {"a&b=c", "a%26b%3Dc"},
        {"two words", "two%20words"},
        {"x&subscriberid=1", "x%26subscriberid%3D1"},
        {"100%", "100%25"},
        {"bo@y.org|0|", "bo%40y.org%7C0%7C"},
        {"caf\xc3\xa9", "caf%C3%A9"},
        {"line\r\nbreak#frag?q", "line%0D%0Abreak%23frag%3Fq"},
        {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        const std::string url = Request().submitFeedbackRequestWithFeedbackId("f1", row.value);
        // The whole string is compared, which also fixes the order of the parameters.
        EXPECT_EQ(url, "http://content.example/q?requestid=10&subscriberid=77&id=f1&feedback=" +
                           row.encoded);
    }
}

TEST_F(RequestTest, AbsentValuesAreLeftOutAndEmptyOnesSent) {
    // The empty extension is sent as "extension=", while the nullopt text leaves rendertext out
    // altogether.
    const std::string url = Request().imageRequestWithImageId("i9", "", std::nullopt, Saving::No);
    EXPECT_EQ(url, "http://content.example/q?requestid=2&subscriberid=77&credits=-1&imageid=i9"
                   "&extension=&saving=0");
    // genericRequest adds nothing of its own: the fixture has set a subscriber id, yet it does not
    // appear.
    EXPECT_EQ(Request().genericRequest(-3, {}), "http://content.example/q?requestid=-3");
}

TEST_F(RequestTest, SettingsAreReadAtEveryBuild) {
    // This replaces only the given key; the upload address set by the fixture is still there
    // below.
    Properties::sharedInstance().updatePropertiesFrom({{"104", "http://other.example/"}});
    EXPECT_EQ(Request().toneInfoRequestWithImageId("1"),
              "http://other.example/?requestid=134&subscriberid=77&imageid=1");
    EXPECT_EQ(Request().uploadServerUrl(), "http://upload.example/u");

    // Without a base URL the URL has no scheme and host, and its submission is a failure reply.
    Properties::sharedInstance().setProperties({});
    // setProperties has replaced the whole set, so 104 is gone, but the subscriber id is not part
    // of that set and is still sent.
    const std::string url = Request().subMenuRequest("1", 0);
    EXPECT_EQ(url, "?requestid=4&subscriberid=77&categoryid=1&startindex=0");
    // rfind from position 0 asks whether the reply starts with this text; the cause on the second
    // line is left open.
    EXPECT_EQ(Request().submitRequest(url).rfind("1|Couldn't connect to server, status 0\n", 0),
              0u);
}

} // namespace
