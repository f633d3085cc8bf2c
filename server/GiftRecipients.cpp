/*
 * Turns the client's recipient list into checked entries, and an entry into the address its mail
 * goes to; the second step checks nothing itself, so its entries must come from the first.
 */
#include "GiftRecipients.h"

#include "HandlerSupport.h"
#include "MailMessage.h"

#include <charconv>

using namespace service;

// bar ends an entry's address and bar2 its kind. Leaving the address checks aside, "x|0|y|3" gives
// bar 1 and bar2 3, so pos moves to 4; the next pass finds bar 5 and no bar2, and pos jumps to the
// end. A recipient named twice stays in the list twice.
std::vector<GiftRecipient> parseGiftRecipients(const std::string& to, std::size_t mostRecipients) {
    std::vector<GiftRecipient> recipients;
    std::size_t pos = 0;
    while (pos < to.size()) {
        const auto bar = to.find('|', pos);
        const std::string address =
            to.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos);
        if (bar == std::string::npos)
            fail(kBadParameter,
                 "The recipient " + quote(address) + " has no kind (address|0| or number|3|).");
        const auto bar2 = to.find('|', bar + 1);
        const std::string kindText =
            to.substr(bar + 1, bar2 == std::string::npos ? std::string::npos : bar2 - bar - 1);
        int kind = -1;
        auto [ptr, ec] = std::from_chars(kindText.data(), kindText.data() + kindText.size(), kind);
        // from_chars takes no leading blank or plus sign, and ptr must reach the end, so "3x" is
        // refused, as is a number too large for int.
        if (kindText.empty() || ec != std::errc() || ptr != kindText.data() + kindText.size())
            fail(kBadParameter, "The recipient " + quote(address) + " has no valid kind.");
        const bool email = kind == static_cast<int>(GiftRecipient::Kind::Email);
        const bool phone = kind == static_cast<int>(GiftRecipient::Kind::Phone);
        if (!((email && Mail::isEmailAddress(address)) || (phone && Mail::isPhoneNumber(address))))
            fail(kRefused, "The recipient " + quote(address) +
                               " is neither an e-mail address nor a phone number.");
        recipients.push_back(
            {address, email ? GiftRecipient::Kind::Email : GiftRecipient::Kind::Phone});
        // Tested after the entry is added: a limit of 5 lets five through and fails at the sixth.
        if (mostRecipients > 0 && recipients.size() > mostRecipients)
            fail(kRefused,
                 "A gift goes to at most " + std::to_string(mostRecipients) + " recipients.");
        pos = bar2 == std::string::npos ? to.size() : bar2 + 1;
    }
    if (recipients.empty())
        fail(kBadParameter, "The gift has no recipient.");
    return recipients;
}

std::string giftDeliveryAddress(const GiftRecipient& recipient, const std::string& smsDomain) {
    if (recipient.kind == GiftRecipient::Kind::Email)
        return recipient.address;
    // Blanks and punctuation are dropped: +1 555-0100 becomes +15550100 before the @.
    std::string digits;
    for (char c : recipient.address)
        if ((c >= '0' && c <= '9') || c == '+')
            digits.push_back(c);
    return digits + "@" + smsDomain;
}
