#include "TextDisplayItemController.h"

#include "Properties.h"
#include "Utilities.h"

#include "DisplayText.h"
#include "UIWebView.h"

namespace {

constexpr std::string_view kPageBefore =
    "<html><head><meta name=\"viewport\" content=\"initial-scale=1.0\"/></head>"
    "<body bgcolor=\"black\" width=\"320\"><font size=\"3\" face=\"ArialMT\" color=\"white\">";
constexpr std::string_view kPageAfter = "</font></body></html>";

/// The page's bytes as UTF-8, keeping every character (bytes that are not UTF-8 are read as
/// Latin-1), so a page with an accented letter never turns into a blank screen.
QByteArray utf8Page(const std::string& page) {
    return displayText(page).toUtf8();
}

} // namespace

TextDisplayItemController::TextDisplayItemController(
    std::string nibName, std::shared_ptr<TextDisplayMenuItem> textDisplayItem)
    : UIViewController(std::move(nibName)), textDisplayItem_(std::move(textDisplayItem)) {}

void TextDisplayItemController::viewDidLoad() {
    helpTextView_ = outlet<UIWebView>("helpTextView");
    mapHelpItemToView(textDisplayItem_);
}

std::string TextDisplayItemController::pageForText(const std::string& textToDisplay) {
    std::string page(kPageBefore);
    page += Utilities::replaceTokens(textToDisplay);
    page += kPageAfter;
    return page;
}

void TextDisplayItemController::mapHelpItemToView(
    const std::shared_ptr<TextDisplayMenuItem>& item) {
    if (!item)
        return;
    textDisplayItem_ = item;
    setTitle(item->menuText());
    if (!helpTextView_)
        return;
    const QByteArray bytes = utf8Page(pageForText(item->textToDisplay()));
    // Relative links and pictures of the text resolve against the content provider's site.
    const std::string base =
        Properties::sharedInstance().propertyForKey("helpPageBaseUrl").value_or("");
    helpTextView_->loadData({reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                             static_cast<std::size_t>(bytes.size())},
                            "text/html", "UTF-8", base);
}
