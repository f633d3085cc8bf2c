#pragma once

#include "PopupDelegate.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class ModalOverlay;
class QPushButton;
class UIAlertView;

/// Told which button of an alert was pressed, then that the alert is gone. Each alert tells
/// its delegate exactly once.
class UIAlertViewDelegate {
  public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(UIAlertView& /*alertView*/, int /*buttonIndex*/) {}
    virtual void alertViewDidDismissWithButtonIndex(UIAlertView& /*alertView*/,
                                                    int /*buttonIndex*/) {}
};

/// A modal message over the window with one or more buttons. The cancel button, when given,
/// has index 0 and the other buttons follow in order. show() returns at once. The application
/// owns an alert (it is the alert's parent) until the alert has been answered; then the alert
/// deletes itself. One that is never shown is the creator's to delete. Hold an alert that may
/// go away in a QPointer. See PopupDelegate for how the delegate is held.
///
///     auto* alert = UIAlertView::create("", "Send tone to: a@b.c?", "Change", {"Send"});
///     alert->setDelegate(this);
///     alert->show();
class UIAlertView : public QObject {
    Q_OBJECT
  public:
    UIAlertView(std::string title, std::string message, std::string cancelButtonTitle,
                std::vector<std::string> otherButtonTitles);
    ~UIAlertView() override;

    /// A new alert owned by the application.
    static UIAlertView* create(std::string title, std::string message,
                               std::string cancelButtonTitle,
                               std::vector<std::string> otherButtonTitles = {});

    /// Not owned; a QObject delegate is told nothing once it is gone.
    void setDelegate(UIAlertViewDelegate* delegate);
    /// Owned by the alert, and deleted with it.
    void setDelegate(std::unique_ptr<UIAlertViewDelegate> delegate);

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }
    int numberOfButtons() const { return static_cast<int>(buttonTitles_.size()); }
    std::string buttonTitleAtIndex(int index) const;
    /// -1 when the alert has no cancel button.
    int cancelButtonIndex() const { return cancelIndex_; }
    /// The button Escape presses: the cancel button unless set; -1 makes Escape only close
    /// the alert (the delegate is told of the dismissal, of no press), for an alert whose
    /// cancel button does something ("Change").
    int escapeButtonIndex() const {
        return escapeIndex_ == kCancelButton ? cancelIndex_ : escapeIndex_;
    }
    void setEscapeButtonIndex(int index) { escapeIndex_ = index; }
    /// The button Return presses: the only one, or the last one that is not the cancel button.
    int defaultButtonIndex() const;
    bool isVisible() const { return visible_; }

    /// Puts the alert on screen and returns at once.
    void show();
    /// What a press of the button does: the delegate is told the click, then the dismissal,
    /// and the alert deletes itself once control is back in the event loop. Presses after the
    /// first are ignored.
    void pressButtonAtIndex(int index);
    /// Takes the alert away as if the button had been pressed, telling the delegate only of the
    /// dismissal.
    void dismissWithClickedButtonIndex(int index, bool animated);

    /// The layer the panel is drawn on while visible (tests find the buttons on it).
    QWidget* overlayWidget() const;

    /// Alerts on screen, oldest first (tests drive them through this).
    static std::vector<QPointer<UIAlertView>> visibleAlerts();

  private:
    UIAlertViewDelegate* currentDelegate();
    void finish(int index, bool clicked);

    std::string title_;
    std::string message_;
    std::vector<std::string> buttonTitles_;
    int cancelIndex_ = -1;
    static constexpr int kCancelButton = -2;
    int escapeIndex_ = kCancelButton;
    PopupDelegate<UIAlertViewDelegate> delegate_;
    QPointer<ModalOverlay> overlay_;
    bool visible_ = false;
    bool answered_ = false;
};
