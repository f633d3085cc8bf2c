#pragma once

// Helpers for GUI tests that drive screens as a user would, on Qt's offscreen platform.
//
//   #include "UiTestSupport.h"            // link quilloras_ui_test_support
//
//   TEST(ListScreen, OpensCategory) {
//       UiTest::application();            // once per program: QApplication + QtRunLoop + style
//       UIWindow window;  window.setRootViewController(nav);  window.makeKeyAndVisible();
//       UiTest::waitUntil([&] { return table->numberOfRowsInSection(0) == 3; });
//       UiTest::tapRow(*table, {0, 1});
//       ASSERT_TRUE(UiTest::waitUntil([] { return UiTest::currentAlert() != nullptr; }));
//       EXPECT_EQ(UiTest::currentAlert()->message(), "...");
//       UiTest::pressAlertButton(0);      // taps the alert's real button
//   }
//
// Animations are off in test programs (UIView::setAnimationsEnabled(false)); transitions
// still report viewDidAppear from the run loop, so wait for what you expect rather than
// assuming it happened inside the call. waitUntil delivers user input, unlike
// RunLoop::waitFor.

#include "IndexPath.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QApplication;
class QLineEdit;
class UIActionSheet;
class UIAlertView;
class UINavigationController;
class UITableView;

namespace UiTest {

/// The test program's QApplication, set up like the app's, with animations off. Made before
/// the first test of any program linking this library; later calls return the same one.
QApplication& application();

/// Runs the Qt loop (user input included) until the condition holds or the timeout passes;
/// returns whether it holds.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));
/// Runs the Qt loop until nothing is pending: posted tasks, queued appearance callbacks,
/// deferred deletions.
void processEvents();

/// The widget of that object name (and type) under root, root included; nullptr when none.
template <class T = QWidget> T* findView(QWidget* root, const std::string& name) {
    if (!root)
        return nullptr;
    const QString n = QString::fromStdString(name);
    if (root->objectName() == n)
        if (auto* t = qobject_cast<T*>(root))
            return t;
    return root->findChild<T*>(n);
}

/// A real press and release at the widget's centre (or at `at`, in its coordinates).
void tap(QWidget* widget);
void tap(QWidget* widget, QPoint at);
/// Scrolls the row into view and taps it. False when the row does not exist.
bool tapRow(UITableView& table, const IndexPath& indexPath);
/// Taps the row's accessory view (a button of the caller's, the detail button, or the
/// picture, which selects the row). False when the row shows no accessory.
bool tapAccessory(UITableView& table, const IndexPath& indexPath);
/// The text of the row's cell as shown; empty when the row is out of view.
std::string rowText(UITableView& table, const IndexPath& indexPath);

/// Taps the navigation bar's right button / back button. False when not shown or disabled.
bool tapRightBarButton(UINavigationController& nav);
bool tapBackButton(UINavigationController& nav);

/// The newest alert on screen, nullptr when none.
QPointer<UIAlertView> currentAlert();
/// Taps the newest alert's button of that index. False when no alert or no such button.
bool pressAlertButton(int index);
/// The newest action sheet on screen, nullptr when none.
QPointer<UIActionSheet> currentActionSheet();
bool pressActionSheetButton(int index);

/// Replaces the field's text as if typed; pressReturn presses its Return key.
void typeText(QLineEdit* field, const std::string& text);
void pressReturn(QLineEdit* field);

/// Renders the widget to a PNG file (screenshots for the docs).
bool saveScreenshot(QWidget* widget, const std::string& path);

} // namespace UiTest
