/*
 * Keeps the text to display inside the item itself, filled from the parsed record or replaced
 * later through the setter, while the row's look comes from the base class.
 */
#pragma once

#include "SimpleArrowedMenuItem.h"

/// A text page (command 5): body menuText, textToDisplay (an HTML fragment).
class TextDisplayMenuItem : public SimpleArrowedMenuItem {
  public:
    // getCommandID is static, so it can be called before the base class is constructed.
    TextDisplayMenuItem(std::string menuText, std::string textToDisplay)
        : SimpleArrowedMenuItem(std::move(menuText), getCommandID()),
          textToDisplay_(std::move(textToDisplay)) {}

    static std::int32_t getCommandID() { return 5; }
    static std::shared_ptr<TextDisplayMenuItem> menuItemFromParser(ResponseParser& parser);

    const char* className() const override { return "TextDisplayMenuItem"; }

    const std::string& textToDisplay() const noexcept { return textToDisplay_; }
    void setTextToDisplay(std::string text) { textToDisplay_ = std::move(text); }

  private:
    std::string textToDisplay_;
};
