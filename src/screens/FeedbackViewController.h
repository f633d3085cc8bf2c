#pragma once

#include "UIAlertView.h"
#include "UILabel.h"
#include "UITextView.h"
#include "UIViewController.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>
#include <string>

class FeedbackMenuItem;

/// Sends a text the user types to the server's feedback form. An accepted text closes the
/// screen once its pop-up is dismissed; a refused one leaves the text in place for another try.
class FeedbackViewController : public UIViewController, public UIAlertViewDelegate {
    Q_DECLARE_TR_FUNCTIONS(FeedbackViewController)

  public:
    FeedbackViewController(std::string nibName, std::shared_ptr<FeedbackMenuItem> menuItem);

    static std::shared_ptr<FeedbackViewController>
    create(std::string nibName, std::shared_ptr<FeedbackMenuItem> menuItem) {
        return std::make_shared<FeedbackViewController>(std::move(nibName), std::move(menuItem));
    }

    void viewDidLoad() override;

    /// The "Submit" button: an empty text is ignored; any other text is sent as typed.
    void submitButtonClicked(QObject* sender);

    /// Closes the screen.
    void alertViewDidDismissWithButtonIndex(UIAlertView& alertView, int buttonIndex) override;

    const std::shared_ptr<FeedbackMenuItem>& menuItem() const { return menuItem_; }
    UILabel* prompt() const { return prompt_.data(); }
    UITextView* feedback() const { return feedback_.data(); }

  private:
    QPointer<UILabel> prompt_;
    QPointer<UITextView> feedback_;
    std::shared_ptr<FeedbackMenuItem> menuItem_;
};
