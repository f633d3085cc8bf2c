/*
 * Describes a feedback form that the user can open from a menu. The static reader takes the form's
 * values from a reply and passes them to the constructor, which hands the menu text to the base
 * class and keeps the rest. The class only stores the limits and the prompt; it does not apply
 * them to a text itself.
 */
#pragma once

#include "SimpleArrowedMenuItem.h"

/// A feedback form (command 8): body menuText, serverSendbackId, textEditType, minTextLength,
/// maxTextLength, promptText.
class FeedbackMenuItem : public SimpleArrowedMenuItem {
  public:
    FeedbackMenuItem(std::string menuText, std::int32_t serverSendbackId, std::int32_t textEditType,
                     std::int32_t minTextLength, std::int32_t maxTextLength, std::string promptText)
        : SimpleArrowedMenuItem(std::move(menuText), getCommandID()),
          serverSendbackId_(serverSendbackId), textEditType_(textEditType),
          minTextLength_(minTextLength), maxTextLength_(maxTextLength),
          promptText_(std::move(promptText)) {}

    // Static, not virtual: it hides the root's version, so it must be called on this class by
    // name. The constructor can use it for the base class because it needs no object.
    static std::int32_t getCommandID() { return 8; }
    static std::shared_ptr<FeedbackMenuItem> menuItemFromParser(ResponseParser& parser);

    const char* className() const override { return "FeedbackMenuItem"; }

    std::int32_t serverSendbackId() const noexcept { return serverSendbackId_; }
    void setServerSendbackId(std::int32_t value) noexcept { serverSendbackId_ = value; }
    std::int32_t textEditType() const noexcept { return textEditType_; }
    void setTextEditType(std::int32_t value) noexcept { textEditType_ = value; }
    std::int32_t minTextLength() const noexcept { return minTextLength_; }
    void setMinTextLength(std::int32_t value) noexcept { minTextLength_ = value; }
    std::int32_t maxTextLength() const noexcept { return maxTextLength_; }
    void setMaxTextLength(std::int32_t value) noexcept { maxTextLength_ = value; }
    const std::string& promptText() const noexcept { return promptText_; }
    void setPromptText(std::string text) { promptText_ = std::move(text); }

  private:
    std::int32_t serverSendbackId_ = 0;
    std::int32_t textEditType_ = 0;
    std::int32_t minTextLength_ = 0;
    std::int32_t maxTextLength_ = 0;
    std::string promptText_;
};
