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
} // namespace FocusRing
