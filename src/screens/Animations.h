#pragma once

class QWidget;

/// Animations the screens share.
namespace Animations {

/// Pulses the view's opacity down to 0.3 and back (0.3 s each way, ease-out, 100 times).
void doOpacityPulseAnimationWithView(QWidget* view);

} // namespace Animations
