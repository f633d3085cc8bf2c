/*
 * Pulses a widget through its layer, starting from the opacity it has now; at 0.3 s each way, the
 * 100 rounds last about 60 s.
 */
#include "Animations.h"

#include "CALayer.h"

namespace Animations {

void doOpacityPulseAnimationWithView(QWidget* view) {
    if (!view)
        return;
    CALayer& layer = CALayer::layerOf(view);
    CABasicAnimation pulse = CABasicAnimation::animationWithKeyPath("opacity");
    pulse.fromValue = layer.opacity();
    pulse.toValue = 0.3;
    pulse.duration = 0.3;
    pulse.repeatCount = 100;
    pulse.autoreverses = true;
    pulse.timingFunction = CAMediaTimingFunction::EaseOut;
    layer.addAnimation(pulse, "opacity");
}

} // namespace Animations
