#include "PersonalizeViewController.h"

#include "ImageMenuItem.h"
#include "Properties.h"
#include "ViewManager.h"
#include "WallpaperPreviewController.h"

#include "Log.h"
#include "PictureDecoder.h"
#include "UIImageView.h"
#include "UINavigationController.h"

#include <charconv>

namespace {
constexpr int kDefaultPersonalTextLimit = 40;
}

PersonalizeViewController::PersonalizeViewController(std::string nibName,
                                                     std::shared_ptr<ImageMenuItem> menuItem)
    : UIViewController(std::move(nibName)), menuItem_(std::move(menuItem)) {}

PersonalizeViewController::~PersonalizeViewController() {
    // The field may outlive this screen for a moment (its view is deleted later).
    if (personalizeText_)
        personalizeText_->setDelegate(nullptr);
}

void PersonalizeViewController::viewDidLoad() {
    personalizeText_ = outlet<UITextField>("personalizeText");
    previewImage_ = outlet<UIImageView>("previewImage");
    remainingCharacters_ = outlet<UILabel>("remainingCharacters");
    if (personalizeText_) {
        personalizeText_->setDelegate(this);
        // The field takes no more than the server draws, and says how much is left.
        personalizeText_->setMaximumCharacters(personalTextLimit());
        QObject::connect(personalizeText_, &QLineEdit::textChanged, personalizeText_,
                         [this] { showRemainingCharacters(); });
        showRemainingCharacters();
    }
    if (previewImage_)
        previewImage_->setContentMode(UIViewContentMode::ScaleAspectFit);
}

void PersonalizeViewController::viewDidAppear(bool) {
    QLOG("Appeared");
    if (personalizeText_)
        personalizeText_->becomeFirstResponder();
    if (previewImage_ && menuItem_ && previewImage_->image().isNull()) {
        // Decoded off the UI thread; the view shows it once it is there.
        UIImageView* view = previewImage_;
        PictureDecoder::decodeLater(menuItem_->imageData().span(), view, [view](QImage picture) {
            view->setImage(UIImage(std::move(picture)));
        });
    }
}

bool PersonalizeViewController::textFieldShouldReturn(UITextField& textField) {
    auto preview = ViewManager::getPreviewControllerForMenuItem(menuItem_);
    if (preview) {
        preview->setRenderText(textField.textString());
        if (auto* nav = navigationController())
            nav->pushViewController(preview, true);
    }
    return true;
}

int PersonalizeViewController::personalTextLimit() {
    const auto setting = Properties::sharedInstance().propertyForKey("personalTextMaxLength");
    int limit = 0;
    if (!setting)
        return kDefaultPersonalTextLimit;
    const auto [end, error] =
        std::from_chars(setting->data(), setting->data() + setting->size(), limit);
    if (error != std::errc() || end != setting->data() + setting->size() || limit <= 0)
        return kDefaultPersonalTextLimit;
    return limit;
}

void PersonalizeViewController::showRemainingCharacters() {
    if (!remainingCharacters_ || !personalizeText_)
        return;
    const int left =
        std::max(0, personalizeText_->maximumCharacters() - personalizeText_->characterCount());
    // English, the source language, has its singular as a text of its own, so that it reads
    // right with no translation loaded; each translation gives its own plural forms for both.
    //: Under the personal-text field: how many more characters the text may have.
    const QString text = left == 1 ? tr("%Ln character left", nullptr, left)
                                   //: Under the personal-text field: how many more characters
                                   //: the text may have.
                                   : tr("%Ln characters left", nullptr, left);
    remainingCharacters_->setText(text.toStdString());
}
