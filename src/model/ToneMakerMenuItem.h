#pragma once

#include "SimpleArrowedMenuItem.h"

/// The row that makes a tone from one of the user's own sound files. It is made on the client,
/// never read from a reply, and shown only where the server takes such tones.
class ToneMakerMenuItem : public SimpleArrowedMenuItem {
  public:
    /// A command id of the client's own, outside the ids the server sends.
    static constexpr std::int32_t kCommandID = -34;

    explicit ToneMakerMenuItem(std::string menuText)
        : SimpleArrowedMenuItem(std::move(menuText), kCommandID) {}

    const char* className() const override { return "ToneMakerMenuItem"; }
};
