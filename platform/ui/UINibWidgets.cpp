#include "UINibWidgets.h"

namespace UINibWidgets {
QWidget* create(const QString&, QWidget*) { return nullptr; }
} // namespace UINibWidgets
