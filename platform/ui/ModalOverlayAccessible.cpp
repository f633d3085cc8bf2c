/*
 * Derives role and state from the overlay's kind whenever they are asked for, so a kind set after
 * this object was made still counts.
 */
#include "ModalOverlayAccessible.h"

#include "ModalOverlay.h"

// The role passed here does not decide the answer; role() overrides it.
ModalOverlayAccessible::ModalOverlayAccessible(ModalOverlay* overlay)
    : QAccessibleWidget(overlay, QAccessible::Dialog) {}

QAccessible::Role ModalOverlayAccessible::role() const {
    return static_cast<ModalOverlay*>(widget())->kind() == ModalOverlay::Kind::Dialog
               ? QAccessible::Dialog
               : QAccessible::AlertMessage;
}

QAccessible::State ModalOverlayAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.modal = true;
    s.busy = static_cast<ModalOverlay*>(widget())->kind() == ModalOverlay::Kind::Busy;
    return s;
}
