/*
 * Pins down how redactUrl and redactHeader mask a subscriber id: the name is matched whole and in
 * either case, its spelling is kept, and other parameters and headers pass through unchanged.
 */
#include "HttpClient.h"

#include <gtest/gtest.h>

TEST(HttpText, RedactUrlHidesEverySubscriberId) {
    struct Row {
        const char* url;
        const char* expected;
    } rows[] = {
        {"http://h/p?requestid=4&subscriberid=123&categoryid=9",
         "http://h/p?requestid=4&subscriberid=<redacted>&categoryid=9"},
        {"http://h/p?subscriberid=123", "http://h/p?subscriberid=<redacted>"},
        {"http://h/p?SubscriberID=1&x=2&subscriberid=3",
         "http://h/p?SubscriberID=<redacted>&x=2&subscriberid=<redacted>"},
        {"http://h/p?subscriberid=", "http://h/p?subscriberid=<redacted>"},
        {"http://h/p?subscriberid=5#frag", "http://h/p?subscriberid=<redacted>#frag"},
        {"http://h/p?notsubscriberid=5&subscriberidx=6",
         "http://h/p?notsubscriberid=5&subscriberidx=6"},
        {"http://h/p?subscriberid", "http://h/p?subscriberid"},
        {"http://h/subscriberid=5", "http://h/subscriberid=5"},
        {"http://h/p?", "http://h/p?"},
        {"", ""},
    };
    // Only the query counts: subscriberid=5 in the path stays. A value ends at & or #, so #frag
    // survives; an empty value is masked too, while a name without = is left as it is.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(redactUrl(row.url), row.expected);
    }
}

TEST(HttpText, RedactHeaderHidesTheSubscriberId) {
    EXPECT_EQ(redactHeader("subscriberid", "123"), "subscriberid: <redacted>");
    EXPECT_EQ(redactHeader("SubscriberId", "123"), "SubscriberId: <redacted>");
    EXPECT_EQ(redactHeader("themeid", "7"), "themeid: 7");
}
