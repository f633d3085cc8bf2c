#pragma once

#include "UIAlertView.h"
#include "UINavigationController.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>

/// Answers the list screen's "Send tone to: ...?" alert: "Change" opens the e-mail prompt for
/// the same item, "Send" sends the item to the stored address. The alert keeps it alive until
/// it is answered.
class ChangeEmailPromptDelegate : public UIAlertViewDelegate {
    Q_DECLARE_TR_FUNCTIONS(ChangeEmailPromptDelegate)

  public:
    void alertViewClickedButtonAtIndex(UIAlertView& alertView, int buttonIndex) override;

    UINavigationController* navigationController() const { return navigationController_; }
    void setNavigationController(UINavigationController* nav) { navigationController_ = nav; }
    const std::optional<std::string>& imageId() const { return imageId_; }
    void setImageId(std::optional<std::string> imageId) { imageId_ = std::move(imageId); }

  private:
    QPointer<UINavigationController> navigationController_;
    std::optional<std::string> imageId_;
};
