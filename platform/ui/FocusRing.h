#pragma once

#include <QColor>

/// The frame around what the keyboard is on, for controls that paint themselves (picture
/// buttons, table rows); AppStyle frames the others in the same colour. Light blue on
/// the app's black is 8:1, well above the 3:1 a focus indicator needs.
namespace FocusRing {
inline constexpr double kWidth = 2.0;
inline QColor color() {
    return QColor(0x4d, 0xa3, 0xff);
}

/// The looks of a control under the mouse and held down, beside the focus frame: a light
/// frame and a light face (with dark text), both above 3:1 against every dark ground of the
/// app (the page, the bar, the panels).
inline QColor hoverColor() {
    return QColor(0xc8, 0xc8, 0xd0);
}
inline QColor pressedColor() {
    return QColor(0xd8, 0xd8, 0xe0);
}
inline QColor pressedTextColor() {
    return QColor(0x10, 0x10, 0x14);
}
} // namespace FocusRing
