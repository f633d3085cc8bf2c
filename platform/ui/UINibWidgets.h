#pragma once

#include <QString>

class QWidget;

/// The layout loader's factory for the heavier widget classes (web view, picker, level meter),
/// kept apart so the loader itself stays small.
namespace UINibWidgets {
/// A new widget of that class, or nullptr when the class is not one of them.
QWidget* create(const QString& className, QWidget* parent);
} // namespace UINibWidgets
