#pragma once

#include "UIImage.h"

#include <QWidget>

enum class UIViewContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };

/// Shows a picture: stretched to the view (the default), fitted, filling the view with its
/// aspect kept and the overflow cropped, or centred at its own size. Taps pass through to the
/// view below unless userInteractionEnabled is set.
class UIImageView : public QWidget {
    Q_OBJECT
  public:
    explicit UIImageView(QWidget* parent = nullptr);
    explicit UIImageView(const UIImage& image, QWidget* parent = nullptr);

    const UIImage& image() const { return image_; }
    void setImage(const UIImage& image);
    UIViewContentMode contentMode() const { return mode_; }
    void setContentMode(UIViewContentMode mode);
    bool isUserInteractionEnabled() const { return interactive_; }
    void setUserInteractionEnabled(bool enabled);

    /// Where the picture is drawn, in the view's coordinates, for the current mode.
    QRectF imageRect() const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    /// A picture that takes taps takes Space and Return as a tap on its centre.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    UIImage image_;
    UIViewContentMode mode_ = UIViewContentMode::ScaleToFill;
    bool interactive_ = false;
};
