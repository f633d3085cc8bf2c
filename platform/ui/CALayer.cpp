/*
 * Shows one view's opacity and centre and animates them through Qt animation groups kept in
 * running_ by key. addAnimation starts a group whose steps go through apply to the widget, while
 * opacity_ holds the value to return to. An end or a removal drops the entry first, then
 * restoreModel shows opacity_ again; a moved view stays where the last step left it, since
 * position is read from the widget itself.
 */
#include "CALayer.h"

#include "UIView.h"

#include "Log.h"

#include <QGraphicsOpacityEffect>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace {

// A spline curve starts at (0,0) and each segment here ends at (1,1), so a leg finishes exactly on
// its end value.
QEasingCurve curveFor(CAMediaTimingFunction f) {
    // The toolkit's named timing functions are these cubic Béziers.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    switch (f) {
    case CAMediaTimingFunction::Linear:
        return QEasingCurve(QEasingCurve::Linear);
    case CAMediaTimingFunction::EaseIn:
        curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(1.0, 1.0), QPointF(1.0, 1.0));
        break;
    case CAMediaTimingFunction::EaseOut:
        curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
        break;
    case CAMediaTimingFunction::EaseInEaseOut:
        curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
        break;
    }
    return curve;
}

} // namespace

// layerOf finds the layer by this object name among the view's direct children; under another name
// each call would make a new layer with its own opacity and animations.
CALayer::CALayer(QWidget* view) : QObject(view), view_(view) {
    setObjectName("layer");
}

CALayer& CALayer::layerOf(QWidget* view) {
    if (auto* existing = view->findChild<CALayer*>("layer", Qt::FindDirectChildrenOnly))
        return *existing;
    return *new CALayer(view);
}

void CALayer::setOpacity(float opacity) {
    // NaN and infinities become fully opaque; finite values are clamped, so 1.7 is stored as 1.0.
    opacity_ = std::isfinite(opacity) ? std::clamp(opacity, 0.0f, 1.0f) : 1.0f;
    // While an opacity animation runs it decides what shows; the new value shows after it.
    for (const auto& [key, r] : running_)
        if (r.animation.keyPath == "opacity" && r.driver)
            return;
    restoreModel("opacity");
}

QPointF CALayer::position() const {
    return UIView::center(view_);
}

void CALayer::setPosition(QPointF position) {
    UIView::setCenter(view_, position);
}

double CALayer::modelValue(const std::string& keyPath) const {
    if (keyPath == "opacity")
        return opacity_;
    if (keyPath == "position.x")
        return UIView::center(view_).x();
    if (keyPath == "position.y")
        return UIView::center(view_).y();
    return 0.0;
}

void CALayer::apply(const std::string& keyPath, double value) {
    if (keyPath == "opacity") {
        // A fully opaque layer paints as a plain widget: the effect would render it through an
        // offscreen picture on every update of any of its children.
        if (value >= 1.0) {
            if (effect_) {
                view_->setGraphicsEffect(nullptr); // deletes it
                effect_ = nullptr;
            }
            return;
        }
        if (!effect_) {
            effect_ = new QGraphicsOpacityEffect(view_);
            view_->setGraphicsEffect(effect_);
        }
        effect_->setOpacity(std::max(value, 0.0));
    } else if (keyPath == "position.x") {
        // Only one axis changes and the other is read back from the view, so x and y animations
        // under separate keys can run together.
        UIView::setCenter(view_, QPointF(value, UIView::center(view_).y()));
    } else if (keyPath == "position.y") {
        UIView::setCenter(view_, QPointF(UIView::center(view_).x(), value));
    }
}

void CALayer::restoreModel(const std::string& keyPath) {
    // Position is the view's own geometry, which the animation moved; only opacity has a
    // separate model value to go back to.
    if (keyPath == "opacity")
        apply("opacity", opacity_);
}

void CALayer::addAnimation(const CABasicAnimation& animation, const std::string& key) {
    if (animation.keyPath != "opacity" && animation.keyPath != "position.x" &&
        animation.keyPath != "position.y") {
        QLOG_ERROR("layer animation of %s is not supported", animation.keyPath.c_str());
        return;
    }
    // An unsupported key path has already returned, leaving what runs under the key alone. Removal
    // comes before the start value is read, so a replaced move goes on from where the view stands,
    // while a replaced fade starts from opacity_, not from the opacity last shown.
    removeAnimationForKey(key);
    if (!UIView::areAnimationsEnabled() || animation.duration <= 0.0) {
        restoreModel(animation.keyPath);
        return;
    }
    const double from = animation.fromValue.value_or(modelValue(animation.keyPath));
    // Rounded to milliseconds and at least 1: 0.25 s gives 250, and 0.0001 s gives 1 rather than a
    // leg of no length.
    const int ms = std::max(1, static_cast<int>(std::lround(animation.duration * 1000.0)));
    const std::string keyPath = animation.keyPath;
    auto makeLeg = [&](double a, double b) {
        auto* leg = new QVariantAnimation;
        leg->setDuration(ms);
        leg->setStartValue(a);
        leg->setEndValue(b);
        leg->setEasingCurve(curveFor(animation.timingFunction));
        connect(leg, &QVariantAnimation::valueChanged, this,
                [this, keyPath](const QVariant& v) { apply(keyPath, v.toDouble()); });
        return leg;
    };
    auto* cycle = new QSequentialAnimationGroup(this);
    cycle->addAnimation(makeLeg(from, animation.toValue));
    if (animation.autoreverses)
        cycle->addAnimation(makeLeg(animation.toValue, from));
    const double repeats = std::isfinite(animation.repeatCount) ? animation.repeatCount : 1.0;
    // Whole cycles only, at least one: 2.5 gives 3, 0.2 gives 1 and infinity gives 1. The cap at a
    // million keeps the conversion to int in range. With autoreverses, 2 cycles of 0.25 s make
    // four legs, 1 s in all.
    cycle->setLoopCount(std::max(1, static_cast<int>(std::lround(std::min(repeats, 1e6)))));
    // Shows the start value at once, before the first timer step.
    apply(keyPath, from);
    running_[key] = Running{animation, cycle};
    connect(cycle, &QAbstractAnimation::finished, this, [this, key, cycle] {
        auto it = running_.find(key);
        // The entry is erased only while it still belongs to this group, so a late finish can't
        // drop a successor under the same key. The path is copied first because erasing destroys
        // the animation it is read from.
        if (it != running_.end() && it->second.driver == cycle) {
            const std::string path = it->second.animation.keyPath;
            running_.erase(it);
            restoreModel(path);
        }
        cycle->deleteLater();
    });
    cycle->start();
}

void CALayer::removeAnimationForKey(const std::string& key) {
    auto it = running_.find(key);
    if (it == running_.end())
        return;
    const std::string path = it->second.animation.keyPath;
    QPointer<QAbstractAnimation> driver = it->second.driver;
    running_.erase(it);
    if (driver) {
        // Disconnected before stopping so that the finished handler doesn't run for a group
        // already dealt with here; deletion waits for the event loop, as the call may come from
        // one of the group's own signals.
        driver->disconnect(this);
        driver->stop();
        driver->deleteLater();
    }
    restoreModel(path);
}

void CALayer::removeAllAnimations() {
    // Walks a copy of the keys, because each removal erases from running_.
    for (const auto& key : animationKeys())
        removeAnimationForKey(key);
}

std::vector<std::string> CALayer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& [key, r] : running_)
        keys.push_back(key);
    return keys;
}

// The pointer leads into running_: it is good until this key's animation ends, is removed or is
// replaced. Adding other keys doesn't move it.
const CABasicAnimation* CALayer::animationForKey(const std::string& key) const {
    auto it = running_.find(key);
    return it == running_.end() ? nullptr : &it->second.animation;
}
