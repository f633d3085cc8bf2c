/*
 * Shows a centred message panel on a modal overlay and passes the user's answer to a delegate. The
 * constructor sets the button indices; show lays the buttons out in a display order of its own,
 * but each one keeps reporting its original index. Button clicks, the two keyboard signals of the
 * overlay and outside callers meet in finish, where answered_ lets only the first answer through.
 * Alerts on screen stay in a shared static list from show until finish or destruction. The
 * delegate is fetched at the moment of each report, so it can still be set after show.
 */
#include "UIAlertView.h"

#include "DisplayText.h"
#include "ModalOverlay.h"
#include "PanelText.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The list does not own its alerts. They are appended by show, which is what keeps them oldest
// first.
std::vector<UIAlertView*>& shown() {
    static std::vector<UIAlertView*> alerts;
    return alerts;
}

} // namespace

UIAlertView::UIAlertView(std::string title, std::string message, std::string cancelButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), message_(std::move(message)) {
    // Unlike an action sheet, the cancel button takes the first index: "Change" with {"Send"}
    // gives Change 0 and Send 1. With an empty cancel title, Send is 0 and cancelIndex_ stays -1.
    if (!cancelButtonTitle.empty()) {
        cancelIndex_ = 0;
        buttonTitles_.push_back(std::move(cancelButtonTitle));
    }
    for (auto& t : otherButtonTitles)
        buttonTitles_.push_back(std::move(t));
}

UIAlertView::~UIAlertView() {
    auto& list = shown();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The overlay is not a child of the alert, so it has to be removed here when the alert is
    // deleted unanswered. The QPointer is null if the overlay has already been destroyed.
    if (overlay_)
        overlay_->deleteLater();
}

UIAlertView* UIAlertView::create(std::string title, std::string message,
                                 std::string cancelButtonTitle,
                                 std::vector<std::string> otherButtonTitles) {
    auto* alert = new UIAlertView(std::move(title), std::move(message),
                                  std::move(cancelButtonTitle), std::move(otherButtonTitles));
    // The application as parent deletes an alert that is still unanswered when the application
    // object goes.
    alert->setParent(QCoreApplication::instance());
    return alert;
}

void UIAlertView::setDelegate(UIAlertViewDelegate* delegate) {
    delegate_.set(delegate);
}

void UIAlertView::setDelegate(std::unique_ptr<UIAlertViewDelegate> delegate) {
    delegate_.set(std::move(delegate));
}

std::string UIAlertView::buttonTitleAtIndex(int index) const {
    return index >= 0 && index < numberOfButtons() ? buttonTitles_[index] : std::string();
}

UIAlertViewDelegate* UIAlertView::currentDelegate() {
    return delegate_.get();
}

std::vector<QPointer<UIAlertView>> UIAlertView::visibleAlerts() {
    return {shown().begin(), shown().end()};
}

void UIAlertView::show() {
    // Each alert can be shown once; after an answer, even one given before it was shown, this does
    // nothing.
    if (visible_ || answered_)
        return;
    visible_ = true;
    shown().push_back(this);

    overlay_ = new ModalOverlay(nullptr, QColor(0, 0, 0, 110));
    auto* panel = new QFrame(overlay_);
    panel->setObjectName("alertPanel");
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 14, 14, 12);
    column->setSpacing(10);
    // At most 284 wide, and narrower when the overlay leaves less than 10 on each side: 320 gives
    // 284, 290 gives 270.
    const int width = std::min(284, overlay_->width() - 20);
    // Inside the panel's margins.
    PanelText texts(width - column->contentsMargins().left() - column->contentsMargins().right());
    if (!title_.empty())
        texts.addLabel("alertTitle", displayText(title_));
    // Added even when the message is empty, unlike the title.
    texts.addLabel("alertMessage", displayText(message_));

    // One or two buttons side by side (the cancel button on the left), more stacked with the
    // cancel button last.
    QBoxLayout* buttons = numberOfButtons() <= 2 ? static_cast<QBoxLayout*>(new QHBoxLayout)
                                                 : static_cast<QBoxLayout*>(new QVBoxLayout);
    buttons->setSpacing(8);
    // Holds button indices in display order. Cancel 0 with others 1 and 2 becomes 1, 2, 0 in a
    // stack; cancel 0 with only 1 stays 0, 1 in a row.
    std::vector<int> order;
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_)
            order.push_back(i);
    if (cancelIndex_ >= 0) {
        if (numberOfButtons() <= 2)
            order.insert(order.begin(), cancelIndex_);
        else
            order.push_back(cancelIndex_);
    }
    for (int index : order) {
        auto* b = new QPushButton(displayText(buttonTitles_[index]), panel);
        b->setObjectName(index == cancelIndex_ ? "alertCancelButton" : "alertButton");
        b->setProperty("buttonIndex", index);
        b->setMinimumHeight(34);
        // Captures the button's index, not its place on screen, so the delegate gets the same
        // number whatever the layout.
        connect(b, &QPushButton::clicked, this, [this, index] { pressButtonAtIndex(index); });
        buttons->addWidget(b);
        // Gives the focus to the button that the accept key would press anyway, so that what is
        // highlighted and what happens agree.
        if (index == defaultButtonIndex())
            overlay_->setInitialFocus(b);
    }
    column->addLayout(buttons);

    // As tall as its text, up to the window less a margin; a longer text scrolls inside.
    constexpr int kWindowMargin = 10;
    // Needs all labels and buttons in the column first, as the height comes from them. An overlay
    // 480 high allows at most 460.
    const int height = texts.place(panel, column, overlay_->height() - 2 * kWindowMargin, overlay_);
    panel->setFixedSize(width, height);
    panel->move((overlay_->width() - width) / 2, (overlay_->height() - height) / 2);
    connect(overlay_, &ModalOverlay::cancelKeyPressed, this, [this] {
        // Read when the key is pressed, so setEscapeButtonIndex also works on an alert already
        // showing. A negative result closes the alert with the cancel button's index, or -1 if
        // there is none, and reports no click.
        const int escape = escapeButtonIndex();
        if (escape >= 0)
            pressButtonAtIndex(escape);
        else
            dismissWithClickedButtonIndex(cancelIndex_, true);
    });
    connect(overlay_, &ModalOverlay::acceptKeyPressed, this, [this] {
        // Return on a button the user moved to presses that one.
        if (auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
            focused && overlay_ && overlay_->isAncestorOf(focused)) {
            focused->click();
            // Stops here so that one key press does not go on to the default button as well.
            return;
        }
        if (defaultButtonIndex() >= 0)
            pressButtonAtIndex(defaultButtonIndex());
    });
    // An alert without a title is announced by its message, so it still has a name.
    overlay_->setAccessibleKind(ModalOverlay::Kind::Alert,
                                displayText(title_.empty() ? message_ : title_),
                                displayText(message_));
    overlay_->present();
}

// One button is the default even if it is the cancel button. Cancel 0 with two others gives 2, the
// last index, which is shown above the cancel button in the stack. With no buttons the result is
// -1 and the accept key presses nothing.
int UIAlertView::defaultButtonIndex() const {
    if (numberOfButtons() == 1)
        return 0;
    if (numberOfButtons() > 1)
        return cancelIndex_ == numberOfButtons() - 1 ? numberOfButtons() - 2
                                                     : numberOfButtons() - 1;
    return -1;
}

void UIAlertView::pressButtonAtIndex(int index) {
    finish(index, true);
}

void UIAlertView::dismissWithClickedButtonIndex(int index, bool) {
    finish(index, false);
}

// Both kinds of answer pass through here; clicked only decides whether the click is reported
// before the dismissal.
void UIAlertView::finish(int index, bool clicked) {
    if (answered_)
        return;
    // Must come before the first callback, which may call back into this alert.
    answered_ = true;
    if (clicked)
        if (UIAlertViewDelegate* d = currentDelegate())
            d->alertViewClickedButtonAtIndex(*this, index);
    if (overlay_) {
        overlay_->hide();
        overlay_->deleteLater();
    }
    // During the click callback the alert still counts as visible and listed; by the dismissal
    // callback it is neither, so the delegate can show another alert and find only that one.
    visible_ = false;
    auto& list = shown();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (UIAlertViewDelegate* d = currentDelegate())
        d->alertViewDidDismissWithButtonIndex(*this, index);
    // Waits for the event loop because the caller may be a lambda or button signal still using
    // this alert.
    deleteLater();
}

QWidget* UIAlertView::overlayWidget() const {
    return overlay_.data();
}
