#pragma once

#include <optional>
#include <string>

/// What a gift request sends: the item, to whom, from whom and with what message. Built with
/// designated initialisers, so that every text is named where it is given:
///
///   CommunicationManager::giftRequestWithImageId(
///       {.imageId = id, .from = "You", .to = "ann@example.com|0|", .message = "Hi",
///        .forDownload = true});
///
/// An absent text is left out of the request. (Every member has an initialiser, so that a
/// request may leave out the ones it does not need.)
struct GiftRequest {
    std::optional<std::string> imageId{};
    std::optional<std::string> from{};
    /// The recipient text: the address, "|", the kind code (0 e-mail, 3 phone number), "|".
    std::optional<std::string> to{};
    std::optional<std::string> message{};
    /// Sent as "true" or "false".
    bool forDownload = false;
    /// The personal text drawn on a picture sent; left out of the request when absent or empty.
    std::optional<std::string> renderText{};
};
