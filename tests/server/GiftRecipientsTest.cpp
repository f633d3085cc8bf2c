// A gift's recipients as the client writes them ("address|kind|" entries), read on their own:
// kinds, separators, the limit on their number and addresses meant to break the mail.
#include "GiftRecipients.h"
#include "RequestError.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Kind = GiftRecipient::Kind;

// One row of the table below. A row that should be read leaves out the last two fields, so
// errorCode 0 marks success; a refused row gives an empty recipients list and both of them.
struct Case {
    const char* name;
    // A std::string rather than a const char*, so that a row can carry a NUL byte inside an
    // address: that row passes its length, 19, explicitly, which also leaves off the optional
    // closing bar.
    std::string to;
    // Passed on as the limit; 0 means no limit, so three addresses are read with 0 but refused
    // with 2.
    std::size_t most;
    std::vector<GiftRecipient> recipients; ///< when read
    int errorCode = 0;                     ///< when refused
    const char* message = "";              ///< a part of the refusal
};

TEST(GiftRecipients, ReadsEntriesOrRefusesTheFirstBadOne) {
    // The rows keep two refusals apart. kBadParameter is for text that cannot be taken apart: no
    // recipient, no kind, or a kind such as "x", "+0" or 99999999999. kRefused is for entries that
    // can be read but not accepted: kind 1, an address that does not fit its kind, or too many
    // recipients.
    const Case cases[] = {
        {"one address", "ann@example.org|0|", 5, {{"ann@example.org", Kind::Email}}},
        {"closing bar optional", "ann@example.org|0", 5, {{"ann@example.org", Kind::Email}}},
        {"a phone", "+44 20-7946.0018|3|", 5, {{"+44 20-7946.0018", Kind::Phone}}},
        {"mixed, in order",
         "ann@example.org|0|555 0100|3|bo@example.net|0|",
         5,
         {{"ann@example.org", Kind::Email},
          {"555 0100", Kind::Phone},
          {"bo@example.net", Kind::Email}}},
        {"as many as allowed",
         "a@example.org|0|b@example.org|0|",
         2,
         {{"a@example.org", Kind::Email}, {"b@example.org", Kind::Email}}},
        {"no limit",
         "a@example.org|0|b@example.org|0|c@example.org|0|",
         0,
         {{"a@example.org", Kind::Email},
          {"b@example.org", Kind::Email},
          {"c@example.org", Kind::Email}}},
        {"one too many",
         "a@example.org|0|b@example.org|0|c@example.org|0|",
         2,
         {},
         service::kRefused,
         "at most 2 recipients"},
        {"empty", "", 5, {}, service::kBadParameter, "has no recipient"},
        {"no kind", "ann@example.org", 5, {}, service::kBadParameter, "has no kind"},
        {"empty kind", "ann@example.org||", 5, {}, service::kBadParameter, "no valid kind"},
        {"kind not a number", "ann@example.org|x|", 5, {}, service::kBadParameter, "no valid kind"},
        {"kind with a sign", "ann@example.org|+0|", 5, {}, service::kBadParameter, "no valid kind"},
        {"kind past int",
         "ann@example.org|99999999999|",
         5,
         {},
         service::kBadParameter,
         "no valid kind"},
        {"unknown kind", "ann@example.org|1|", 5, {}, service::kRefused, "neither"},
        {"address of the phone kind", "ann@example.org|3|", 5, {}, service::kRefused, "neither"},
        {"phone of the address kind", "555 0100|0|", 5, {}, service::kRefused, "neither"},
        {"good then bad", "ann@example.org|0|nobody|0|", 5, {}, service::kRefused, "\"nobody\""},
        {"empty address", "|0|", 5, {}, service::kRefused, "neither"},
        {"header injected",
         "ann@example.org\r\nBcc: all@example.org|0|",
         5,
         {},
         service::kRefused,
         "neither"},
        {"second address in one",
         "ann@example.org, bo@example.org|0|",
         5,
         {},
         service::kRefused,
         "neither"},
        {"display name", "Ann <ann@example.org>|0|", 5, {}, service::kRefused, "neither"},
        {"phone with letters", "555-CALL-NOW|3|", 5, {}, service::kRefused, "neither"},
        {"nul in address",
         std::string("ann@example.org\0x|0|", 19),
         5,
         {},
         service::kRefused,
         "neither"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only a RequestError is compared with the row. An exception of another type, say from a
        // number out of range, would leave the loop and fail the test before the later rows ran.
        try {
            const auto read = parseGiftRecipients(c.to, c.most);
            EXPECT_EQ(c.errorCode, 0) << "read although it should be refused";
            EXPECT_EQ(read, c.recipients);
        } catch (const service::RequestError& e) {
            EXPECT_EQ(e.code, c.errorCode) << e.what();
            // Only a part of the text is compared, so the wording around it may change. For "good
            // then bad" that part is the quoted "nobody", which shows that the message names the
            // second entry.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(GiftRecipients, APhoneIsMailedAtTheGatewayByItsDigits) {
    // The leading plus stays while spaces, dash and dot go.
    EXPECT_EQ(giftDeliveryAddress({"+44 20-7946.0018", Kind::Phone}, "sms.example"),
              "+442079460018@sms.example");
    // An e-mail address comes back unchanged, capitals included, and the gateway plays no part.
    EXPECT_EQ(giftDeliveryAddress({"Ann@Example.org", Kind::Email}, "sms.example"),
              "Ann@Example.org");
}

} // namespace
