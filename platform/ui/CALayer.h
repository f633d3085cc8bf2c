#pragma once

#include "CABasicAnimation.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <map>
#include <string>
#include <vector>

class QAbstractAnimation;
class QGraphicsOpacityEffect;
class QWidget;

/// The animatable side of a view: its opacity and its position (centre), with animations
/// added under keys as the toolkit's layers have them. An animation only shows values while it
/// runs; when it ends (or is removed) the view shows the layer's own values again, so callers
/// set the end state on the layer themselves, as with Core Animation. Adding an animation under
/// a key that is in use replaces the running one.
class CALayer : public QObject {
    Q_OBJECT
  public:
    /// The layer of a view, made on first use; it lives as long as the view.
    static CALayer& layerOf(QWidget* view);

    float opacity() const { return opacity_; }
    void setOpacity(float opacity);
    QPointF position() const;
    void setPosition(QPointF position);

    void addAnimation(const CABasicAnimation& animation, const std::string& key);
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    std::vector<std::string> animationKeys() const;
    const CABasicAnimation* animationForKey(const std::string& key) const;

  private:
    explicit CALayer(QWidget* view);
    void apply(const std::string& keyPath, double value);
    double modelValue(const std::string& keyPath) const;
    void restoreModel(const std::string& keyPath);

    struct Running {
        CABasicAnimation animation;
        QPointer<QAbstractAnimation> driver;
    };
    QWidget* view_;
    QGraphicsOpacityEffect* effect_ = nullptr;
    float opacity_ = 1.0f;
    std::map<std::string, Running> running_;
};
