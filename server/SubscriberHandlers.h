#pragma once

#include "HandlerGroup.h"

#include <string>

/// The subscriber's own requests: the first contact and the start-up, the favourites and own
/// items, and the debit that buys an item for them.
class SubscriberHandlers : HandlerGroup {
  public:
    explicit SubscriberHandlers(ContentService& service) : HandlerGroup(service) {}

    /// First contact (request 0): a new subscriber, whose id is returned.
    std::string enrol(const Params& params, const std::string& client);
    /// The start-up reply (requests 0 and 1): the subscriber id, settings, images and menu.
    std::string startup(const std::string& subscriber);
    /// A start-up of a known subscriber (request 1), noted as its return.
    std::string startAgain(const std::string& subscriber);
    std::string debit(const std::string& subscriber, const Params& params);
    std::string listPage(const std::string& subscriber, const Params& params);
    std::string favoriteEdit(const std::string& subscriber, const Params& params);
    std::string favoritePictures(const std::string& subscriber, const Params& params);
};
