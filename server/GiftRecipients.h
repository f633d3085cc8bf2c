#pragma once

#include <cstddef>
#include <string>
#include <vector>

/// One recipient of a gift, as the client names it.
struct GiftRecipient {
    /// The client's numbers for the kinds, stored with the gift as they are.
    enum class Kind { Email = 0, Phone = 3 };
    std::string address;
    Kind kind = Kind::Email;

    bool operator==(const GiftRecipient&) const = default;
};

/// Reads a gift's recipients from its "to" parameter: "address|kind|" entries, one or more, the
/// last one's closing bar optional. An e-mail address must be of kind 0 and a phone number of
/// kind 3. At most mostRecipients of them (0: any number). Throws a service::RequestError
/// (bad parameter or refused) at the first entry that is not one, or when there is none.
std::vector<GiftRecipient> parseGiftRecipients(const std::string& to, std::size_t mostRecipients);

/// Where a message to the recipient goes: its e-mail address, or the phone number's digits at
/// the mail gateway of smsDomain.
std::string giftDeliveryAddress(const GiftRecipient& recipient, const std::string& smsDomain);
