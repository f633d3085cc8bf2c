#pragma once

#include <optional>
#include <string>

enum class CAMediaTimingFunction { Linear, EaseIn, EaseOut, EaseInEaseOut };

/// One property animation of a view's layer: key path "position.x", "position.y" or
/// "opacity", from a value (the layer's current one when absent) to a value.
struct CABasicAnimation {
    std::string keyPath;
    std::optional<double> fromValue;
    double toValue = 0.0;
    double duration = 0.25;   ///< seconds, one way
    double repeatCount = 1.0; ///< cycles; each cycle runs there and, with autoreverses, back
    bool autoreverses = false;
    CAMediaTimingFunction timingFunction = CAMediaTimingFunction::Linear;

    static CABasicAnimation animationWithKeyPath(std::string keyPath) {
        CABasicAnimation a;
        a.keyPath = std::move(keyPath);
        return a;
    }
};
