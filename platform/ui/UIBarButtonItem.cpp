/*
 * Keeps a bar button's state and announces changes through changed(). A new title is announced
 * even when equal to the old one, an enabled state only when it differs.
 */
#include "UIBarButtonItem.h"

UIBarButtonItem::UIBarButtonItem(std::string title, UIBarButtonItemStyle style, Action action)
    : title_(std::move(title)), style_(style), action_(std::move(action)) {}

void UIBarButtonItem::setTitle(std::string title) {
    title_ = std::move(title);
    emit changed();
}

void UIBarButtonItem::setEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    emit changed();
}

void UIBarButtonItem::trigger() {
    if (enabled_ && action_) {
        auto action = action_; // the action may replace itself
        action(*this);
    }
}
