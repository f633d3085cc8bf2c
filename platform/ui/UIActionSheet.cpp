/*
 * Builds a column of buttons that rises from the bottom of a modal overlay and tells a delegate
 * which one was chosen. The constructor settles the button indices, and showInView turns them into
 * push buttons whose clicks come back through pressButtonAtIndex. Clicks, the cancel key and
 * outside callers all end in finish, which does its work once and then schedules the sheet's
 * deletion. The style must be set before showInView, which reads it once, while the delegate is
 * looked up only when an answer arrives. Sheets on screen are kept in one static list shared by
 * all of them.
 */
#include "UIActionSheet.h"

#include "DisplayText.h"
#include "ModalOverlay.h"
#include "PanelText.h"
#include "UIView.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Holds plain pointers that own nothing, so a sheet has to take itself out before it is destroyed;
// finish and the destructor both do so.
std::vector<UIActionSheet*>& shown() {
    static std::vector<UIActionSheet*> sheets;
    return sheets;
}
} // namespace

UIActionSheet::UIActionSheet(std::string title, std::string cancelButtonTitle,
                             std::string destructiveButtonTitle,
                             std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)) {
    // An empty title means no such button, and its index stays -1. With "Delete", "Cancel" and
    // {"Copy", "Move"} the indices are Delete 0, Copy 1, Move 2, Cancel 3; without "Delete" they
    // are Copy 0, Move 1, Cancel 2.
    if (!destructiveButtonTitle.empty()) {
        destructiveIndex_ = 0;
        buttonTitles_.push_back(std::move(destructiveButtonTitle));
    }
    for (auto& t : otherButtonTitles)
        buttonTitles_.push_back(std::move(t));
    if (!cancelButtonTitle.empty()) {
        // Taken before the push, so the size is the index the cancel button is about to get.
        cancelIndex_ = static_cast<int>(buttonTitles_.size());
        buttonTitles_.push_back(std::move(cancelButtonTitle));
    }
}

UIActionSheet::~UIActionSheet() {
    auto& list = shown();
    // Covers a sheet deleted while still on screen; after finish the list no longer holds it and
    // this changes nothing.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (overlay_)
        overlay_->deleteLater();
}

UIActionSheet* UIActionSheet::create(std::string title, std::string cancelButtonTitle,
                                     std::string destructiveButtonTitle,
                                     std::vector<std::string> otherButtonTitles) {
    auto* sheet =
        new UIActionSheet(std::move(title), std::move(cancelButtonTitle),
                          std::move(destructiveButtonTitle), std::move(otherButtonTitles));
    sheet->setParent(QCoreApplication::instance());
    return sheet;
}

void UIActionSheet::setDelegate(UIActionSheetDelegate* delegate) {
    delegate_.set(delegate);
}

void UIActionSheet::setDelegate(std::unique_ptr<UIActionSheetDelegate> delegate) {
    delegate_.set(std::move(delegate));
}

// An index outside the buttons, such as the -1 of a missing cancel button, gives an empty string.
std::string UIActionSheet::buttonTitleAtIndex(int index) const {
    return index >= 0 && index < numberOfButtons() ? buttonTitles_[index] : std::string();
}

UIActionSheetDelegate* UIActionSheet::currentDelegate() {
    return delegate_.get();
}

std::vector<QPointer<UIActionSheet>> UIActionSheet::visibleActionSheets() {
    return {shown().begin(), shown().end()};
}

void UIActionSheet::showInView(QWidget* view) {
    // A sheet goes up once: a second call while it is visible would build a second overlay, and an
    // answered sheet is only waiting to be deleted.
    if (visible_ || answered_)
        return;
    visible_ = true;
    shown().push_back(this);

    const bool dark = style_ != UIActionSheetStyle::Default;
    overlay_ = new ModalOverlay(view, QColor(0, 0, 0, 90));
    auto* panel = new QFrame(overlay_);
    panel->setObjectName("actionSheetPanel");
    panel->setProperty("sheetStyle", style_ == UIActionSheetStyle::BlackTranslucent
                                         ? "blackTranslucent"
                                     : dark ? "blackOpaque"
                                            : "default");
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(8);
    // Text gets the overlay's width less both side margins: 320 wide leaves 320 - 18 - 18 = 284.
    PanelText texts(overlay_->width() - column->contentsMargins().left() -
                    column->contentsMargins().right());
    if (!title_.empty())
        texts.addLabel("actionSheetTitle", displayText(title_));
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto* b = new QPushButton(displayText(buttonTitles_[i]), panel);
        b->setObjectName(i == cancelIndex_        ? "actionSheetCancelButton"
                         : i == destructiveIndex_ ? "actionSheetDestructiveButton"
                                                  : "actionSheetButton");
        // Lets code that finds the button on the overlay tell its index without relying on the
        // title.
        b->setProperty("buttonIndex", i);
        b->setMinimumHeight(40);
        if (i == cancelIndex_)
            column->addSpacing(6);
        // The index is captured by value because the loop variable is gone by the time of a click.
        // Passing this as context drops the connection when the sheet is destroyed.
        connect(b, &QPushButton::clicked, this, [this, i] { pressButtonAtIndex(i); });
        column->addWidget(b);
    }
    // The width is fixed before the height is settled, and the end position below needs the final
    // height: an overlay 480 high with a panel of 200 puts the top at 280.
    panel->setFixedWidth(overlay_->width());
    if (title_.empty())
        panel->adjustSize();
    else // as tall as its title, which scrolls beyond the window
        panel->setFixedHeight(texts.place(panel, column, overlay_->height(), overlay_));
    const QPoint end(0, overlay_->height() - panel->height());
    // Without a cancel button the sheet still closes, but the delegate hears only of a dismissal
    // with index -1 and of no click.
    connect(overlay_, &ModalOverlay::cancelKeyPressed, this, [this] {
        if (cancelIndex_ >= 0)
            pressButtonAtIndex(cancelIndex_);
        else
            dismissWithClickedButtonIndex(-1, true);
    });
    connect(overlay_, &ModalOverlay::acceptKeyPressed, this, [this] {
        // There is no default button here: the key does nothing unless a button on this overlay
        // has the focus. The ancestor test keeps it from clicking a focused button elsewhere in
        // the application.
        if (auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
            focused && overlay_ && overlay_->isAncestorOf(focused))
            focused->click();
    });
    overlay_->setAccessibleKind(ModalOverlay::Kind::Dialog,
                                //: What a screen reader calls an action sheet that has no title.
                                title_.empty() ? tr("Options") : displayText(title_));
    if (auto* first = panel->findChild<QPushButton*>())
        overlay_->setInitialFocus(first);
    overlay_->present();
    if (UIView::areAnimationsEnabled()) {
        // The panel starts just below the overlay's bottom edge and slides up to its resting
        // place. As the panel's child, the animation goes with it if the sheet is answered before
        // the 300 ms are over.
        auto* anim = new QPropertyAnimation(panel, "pos", panel);
        anim->setDuration(300);
        anim->setEasingCurve(QEasingCurve::OutCubic);
        anim->setStartValue(QPoint(0, overlay_->height()));
        anim->setEndValue(end);
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        panel->move(end);
    }
}

void UIActionSheet::pressButtonAtIndex(int index) {
    finish(index, true);
}

void UIActionSheet::dismissWithClickedButtonIndex(int index, bool) {
    finish(index, false);
}

// The single way out for a sheet. The order matters: mark as answered, report the click, take the
// overlay down, leave the list, report the dismissal, then ask for deletion.
void UIActionSheet::finish(int index, bool clicked) {
    if (answered_)
        return;
    // Set before the delegate is called, so a delegate that presses or dismisses the sheet from
    // its callback returns at once instead of being told twice.
    answered_ = true;
    if (clicked)
        if (UIActionSheetDelegate* d = currentDelegate())
            d->actionSheetClickedButtonAtIndex(*this, index);
    if (overlay_) {
        // Hidden now but deleted later, since this may be running inside the clicked signal of a
        // button that lives on the overlay.
        overlay_->hide();
        overlay_->deleteLater();
    }
    visible_ = false;
    auto& list = shown();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // Asked for again rather than kept from above, because the click callback may have replaced
    // the delegate or led to its end.
    if (UIActionSheetDelegate* d = currentDelegate())
        d->actionSheetDidDismissWithButtonIndex(*this, index);
    // Deferred so that the sheet outlives the callbacks and the signal handler that led here.
    deleteLater();
}

QWidget* UIActionSheet::overlayWidget() const {
    return overlay_.data();
}
