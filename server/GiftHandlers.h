#pragma once

#include "GiftRecipients.h"
#include "HandlerGroup.h"

#include <cstdint>
#include <string>
#include <vector>

/// Gifts: an item sent to e-mail addresses and phones, a message for each in the outbox and a
/// row for each in the store.
class GiftHandlers : HandlerGroup {
  public:
    explicit GiftHandlers(ContentService& service) : HandlerGroup(service) {}

    std::string gift(const std::string& subscriber, const Params& params,
                     const std::string& client);

  private:
    /// What a gift sends: the item's title, and its file as the messages attach it.
    struct Attachment {
        std::string title, bytes, name, type;
    };
    /// A tone's file, a picture with the personal text drawn on it (as JPEG), or a voice tone
    /// of the subscriber's.
    Attachment attachmentOf(const std::string& subscriber, int id, const std::string& renderText);
    /// The message to one recipient, whole.
    std::string compose(const Attachment& attachment, const GiftRecipient& recipient,
                        const std::string& deliveryAddress, const std::string& from,
                        const std::string& message, bool forDownload) const;
    /// Stores the gift's row and its message in the outbox together, or neither.
    std::int64_t storeGift(const Database::Gift& gift, const std::string& composed);
    /// Counts a gift's messages (their delivery addresses), or refuses them all when a limit
    /// is met.
    void chargeGift(const std::string& subscriber, const std::string& client,
                    const std::vector<std::string>& recipients);
    std::string writeToOutbox(std::int64_t giftId, const std::string& message);
};
