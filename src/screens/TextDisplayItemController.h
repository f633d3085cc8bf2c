#pragma once

#include "TextDisplayMenuItem.h"

#include "UIViewController.h"

#include <memory>
#include <string>

class UIWebView;

/// Shows the HTML text of a text page (a help or information page the server sent), white on
/// black, with the version token filled in.
class TextDisplayItemController : public UIViewController {
    Q_OBJECT
  public:
    TextDisplayItemController(std::string nibName,
                              std::shared_ptr<TextDisplayMenuItem> textDisplayItem);

    static std::shared_ptr<TextDisplayItemController>
    create(std::string nibName, std::shared_ptr<TextDisplayMenuItem> textDisplayItem) {
        return std::make_shared<TextDisplayItemController>(std::move(nibName),
                                                           std::move(textDisplayItem));
    }

    void viewDidLoad() override;
    /// Renders the item into the web view; nothing for none.
    void mapHelpItemToView(const std::shared_ptr<TextDisplayMenuItem>& item);

    /// The page for a text: the template with the text (tokens replaced) in place of "%@".
    static std::string pageForText(const std::string& textToDisplay);

    const std::shared_ptr<TextDisplayMenuItem>& textDisplayItem() const { return textDisplayItem_; }
    UIWebView* helpTextView() const { return helpTextView_; }

  private:
    UIWebView* helpTextView_ = nullptr;
    std::shared_ptr<TextDisplayMenuItem> textDisplayItem_;
};
