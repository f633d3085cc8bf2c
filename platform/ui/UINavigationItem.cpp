/*
 * Holds what the bar shows for one screen and turns an edit of the item, or a change inside one of
 * its buttons, into the one signal changed().
 */
#include "UINavigationItem.h"

UINavigationItem::UINavigationItem()
    : back_(std::make_shared<UIBarButtonItem>(tr("Back").toStdString(),
                                              UIBarButtonItemStyle::Plain)) {
    watch(back_.get());
}

void UINavigationItem::setTitle(std::string title) {
    title_ = std::move(title);
    emit changed();
}

void UINavigationItem::setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item) {
    // A replaced button may live on with another owner; left connected, it would still raise
    // changed() here, and setting the same button again would connect it twice.
    if (right_)
        right_->disconnect(this);
    right_ = std::move(item);
    watch(right_.get());
    emit changed();
}

void UINavigationItem::setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item) {
    if (left_)
        left_->disconnect(this);
    left_ = std::move(item);
    watch(left_.get());
    emit changed();
}

void UINavigationItem::setHidesBackButton(bool hides, bool) {
    if (hidesBackButton_ == hides)
        return;
    hidesBackButton_ = hides;
    emit changed();
}

void UINavigationItem::watch(UIBarButtonItem* item) {
    if (item)
        connect(item, &UIBarButtonItem::changed, this, &UINavigationItem::changed);
}
