/*
 * Drives widgets with synthetic mouse and key events and runs the Qt loop around them, so that
 * tests see the results of a tap as a user would. The helpers for rows, bars, alerts and sheets
 * first find the widget on screen, then go through tap, which clicks and lets processEvents
 * deliver what follows. Those that return bool report whether there was something to act on, not
 * what the action led to. All of it rests on one QApplication, made before the first test and
 * shared by the whole program.
 */
#include "UiTestSupport.h"

#include "UIActionSheet.h"
#include "UIAlertView.h"
#include "UIApplication.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UITableView.h"
#include "UIView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace UiTest {

QApplication& application() {
    // QApplication keeps a reference to argc and the argv pointer for its whole life, so these are
    // static rather than local.
    static int argc = 1;
    static char name[] = "quilloras-gui-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        UIApplication::setUp(*a);
        UIView::setAnimationsEnabled(false);
        return a;
    }();
    return *app;
}

namespace {
// Fixtures may hold widgets as members, made before SetUp runs: the application has to exist
// before the first test.
struct ApplicationEnvironment : ::testing::Environment {
    void SetUp() override { application(); }
};
// The variable exists only so that the registration runs during static initialization, before main
// starts the tests. GoogleTest owns the environment and deletes it.
[[maybe_unused]] const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);
} // namespace

// The condition is tested before the clock, so one that already holds returns true without running
// any events. After the timeout it gets one last test.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeout.count())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents alone leaves objects given to deleteLater alive when no event loop is
        // running, so their deletion is sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void processEvents() {
    // Each round can pick up what the one before it posted, such as work queued by a deletion. The
    // count is fixed, so events that keep posting new ones cannot hang a test; for longer chains
    // use waitUntil.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void tap(QWidget* widget) {
    if (widget)
        tap(widget, widget->rect().center());
}

// The events run after the click include deferred deletions, so the widget may be gone on return
// and callers must not touch it again without checking.
void tap(QWidget* widget, QPoint at) {
    if (!widget)
        return;
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
    processEvents();
}

bool tapRow(UITableView& table, const IndexPath& ip) {
    if (ip.section < 0 || ip.section >= table.numberOfSections() || ip.row < 0 ||
        ip.row >= table.numberOfRowsInSection(ip.section))
        return false;
    table.scrollToRowAtIndexPath(ip, UITableViewScrollPosition::None, false);
    processEvents();
    const QRect r = table.rectForRowAtIndexPath(ip);
    // The row's rectangle is in content coordinates and the click in the viewport's: a row centred
    // at y 500 with the content scrolled by 300 is tapped at y 200.
    const QPoint at(r.center().x(), r.center().y() - table.contentOffset());
    tap(table.viewport(), at);
    return true;
}

bool tapAccessory(UITableView& table, const IndexPath& ip) {
    table.scrollToRowAtIndexPath(ip, UITableViewScrollPosition::None, false);
    processEvents();
    UITableViewCell* cell = table.cellForRowAtIndexPath(ip);
    if (!cell || !cell->accessoryView())
        return false;
    QWidget* accessory = cell->accessoryView();
    // An accessory that lets mouse events through cannot take the click itself, so the viewport
    // gets it at the same spot.
    if (accessory->testAttribute(Qt::WA_TransparentForMouseEvents)) {
        tap(table.viewport(), accessory->mapTo(table.viewport(), accessory->rect().center()));
        return true;
    }
    // The deepest child under the centre that takes taps (a button inside a custom view).
    QWidget* target = accessory;
    QPoint at = accessory->rect().center();
    if (QWidget* child = accessory->childAt(at);
        child && !child->testAttribute(Qt::WA_TransparentForMouseEvents)) {
        // The click position counts from the target's own corner: the point (40, 20) of the
        // accessory is (10, 5) in a child placed at (30, 15).
        at = child->mapFrom(accessory, at);
        target = child;
    }
    tap(target, at);
    return true;
}

std::string rowText(UITableView& table, const IndexPath& ip) {
    UITableViewCell* cell = table.cellForRowAtIndexPath(ip);
    return cell ? cell->text() : std::string();
}

namespace {
bool tapIfUsable(QPushButton* b) {
    // isVisible is also false while a parent is hidden, so a button on a bar that is not shown
    // counts as unusable.
    if (!b || !b->isVisible() || !b->isEnabled())
        return false;
    tap(b);
    return true;
}

QPushButton* buttonOnOverlay(QWidget* overlay, int index) {
    if (!overlay)
        return nullptr;
    // Buttons are matched by their buttonIndex property, not by their order. The isValid test
    // matters for index 0: a missing property also converts to 0, and an unrelated button would
    // match.
    for (QPushButton* b : overlay->findChildren<QPushButton*>())
        if (b->property("buttonIndex").isValid() && b->property("buttonIndex").toInt() == index)
            return b;
    return nullptr;
}
} // namespace

bool tapRightBarButton(UINavigationController& nav) {
    return tapIfUsable(nav.navigationBar().rightButton());
}

bool tapBackButton(UINavigationController& nav) {
    return tapIfUsable(nav.navigationBar().backButton());
}

QPointer<UIAlertView> currentAlert() {
    auto alerts = UIAlertView::visibleAlerts();
    return alerts.empty() ? nullptr : alerts.back();
}

bool pressAlertButton(int index) {
    auto alert = currentAlert();
    if (!alert)
        return false;
    QPushButton* b = buttonOnOverlay(alert->overlayWidget(), index);
    if (!b)
        return false;
    tap(b);
    return true;
}

QPointer<UIActionSheet> currentActionSheet() {
    auto sheets = UIActionSheet::visibleActionSheets();
    return sheets.empty() ? nullptr : sheets.back();
}

bool pressActionSheetButton(int index) {
    auto sheet = currentActionSheet();
    if (!sheet)
        return false;
    QPushButton* b = buttonOnOverlay(sheet->overlayWidget(), index);
    if (!b)
        return false;
    tap(b);
    return true;
}

void typeText(QLineEdit* field, const std::string& text) {
    if (!field)
        return;
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, QString::fromStdString(text));
    processEvents();
}

void pressReturn(QLineEdit* field) {
    if (!field)
        return;
    QTest::keyClick(field, Qt::Key_Return);
    processEvents();
}

bool saveScreenshot(QWidget* widget, const std::string& path) {
    if (!widget)
        return false;
    // Lets pending layout and repaint work finish first, so the picture shows the current state.
    // The format is PNG whatever the path's extension, and a failed write returns false.
    processEvents();
    return widget->grab().save(QString::fromStdString(path), "PNG");
}

} // namespace UiTest
