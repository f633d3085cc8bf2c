/*
 * Maps a class name to a new widget by exact, case-sensitive comparison, handing the given parent
 * to the constructor; other names yield nullptr.
 */
#include "UINibWidgets.h"

#include "LevelMeterView.h"
#include "UIPickerView.h"
#include "UIWebView.h"

namespace UINibWidgets {

QWidget* create(const QString& className, QWidget* parent) {
    if (className == "UIWebView")
        return new UIWebView(parent);
    if (className == "UIPickerView")
        return new UIPickerView(parent);
    if (className == "LevelMeterView")
        return new LevelMeterView(parent);
    return nullptr;
}

} // namespace UINibWidgets
