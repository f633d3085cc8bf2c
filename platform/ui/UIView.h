#pragma once

#include <QPointF>
#include <QRect>

class QWidget;

/// What a view offers beyond a plain QWidget: tags, centre and the app-wide switch for
/// animations. Views are QWidgets; these helpers read like the toolkit the screens expect.
namespace UIView {

/// The view's tag: the dynamic property "tag" (set in a layout), 0 when none.
int tag(const QWidget* view);
void setTag(QWidget* view, int tag);
/// The view itself or its first descendant whose tag is `tag`; nullptr when none.
QWidget* viewWithTag(QWidget* view, int tag);

/// Centre of the view in its parent's coordinates.
QPointF center(const QWidget* view);
void setCenter(QWidget* view, QPointF center);

/// A frame given left to right in the parent's coordinates, as the parent's layout direction
/// shows it: mirrored across the parent when that reads right to left.
QRect visualFrame(const QWidget* parent, const QRect& frame);
/// Places the view at the frame, mirrored in a parent that reads right to left.
void setFrame(QWidget* view, const QRect& frame);
/// Mirrors the views of a layout placed by coordinates (a loaded layout file, drawn left to
/// right) across their parents when the view reads right to left; views a Qt layout places
/// mirror themselves and are left alone, and so are the toolkit's own inner widgets.
void mirrorForLayoutDirection(QWidget* view);

/// Off in tests: transitions and animations then jump to their end state at once (their
/// completion is still reported from the run loop, never from inside the call).
bool areAnimationsEnabled();
void setAnimationsEnabled(bool enabled);

/// Puts the keyboard on the screen's main control: its list when it has one, else its first
/// control in Tab order. False when the view has nothing to take the keyboard.
bool focusMainControl(QWidget* view);

} // namespace UIView
