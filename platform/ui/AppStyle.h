#pragma once

#include <QFont>
#include <QPalette>
#include <QProxyStyle>

class QWidget;

/// The app's dark look: black bars and lists, white text, framed rounded buttons, white
/// fields, translucent panels. A palette and this style on top of Fusion give every widget its
/// colours, fonts and frames by class and object name (the names come from platform/ui and the
/// layouts), without a style sheet: a style sheet would be matched against every widget and
/// re-applied at every reparenting, which is most of what building a screen costs.
///
/// Panels that draw a background (the navigation bar, alerts, sheets, the playback panel) get
/// it in polish(); a panel's own colour may come from its "panelColor" property (a colour
/// name, #AARRGGBB for a translucent one), the navigation bar's from its palette's window.
class AppStyle : public QProxyStyle {
    Q_OBJECT
  public:
    AppStyle();

    /// The app's palette: white text on black.
    static QPalette appPalette();
    /// The app's font: DejaVu Sans at 13 pixels.
    static QFont appFont();

    QPalette standardPalette() const override;
    void polish(QPalette& palette) override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl subControl, const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
