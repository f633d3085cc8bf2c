#pragma once

#include <QAccessibleWidget>

class ModalOverlay;

/// An alert, an action sheet or the loading sheet as assistive technology sees it: an alert
/// or a dialog named by its message or title, with the message as description; the loading
/// sheet is an alert in the busy state.
class ModalOverlayAccessible : public QAccessibleWidget {
  public:
    explicit ModalOverlayAccessible(ModalOverlay* overlay);

    QAccessible::Role role() const override;
    QAccessible::State state() const override;
};
