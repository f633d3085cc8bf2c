/*
 * Answers JSON requests, one per line on a local socket, by reading or driving the app's widgets
 * in process, and keeps a virtual sound device running when it is given one. A request goes from
 * the socket to handle(), which picks the operation by its "op": a query is answered at once,
 * while an action is checked first and then handed to schedule(), which runs it on a later turn of
 * the event loop. The answer to an action therefore means accepted, not done; how it ended is read
 * later from "busy" and "lastActionError" in the state. Widgets are looked for under tapRoots(),
 * so what an overlay covers is not found. The device has its own thread, which shares atomic
 * counters and, under a mutex, the captured samples with the UI thread.
 */
#include "AutomationChannel.h"

#include "ElidedButton.h"
#include "ElidedLabel.h"
#include "LevelMeterView.h"
#include "ModalOverlay.h"
#include "QtRunLoop.h"
#include "UIActionSheet.h"
#include "UIAlertView.h"
#include "UIButton.h"
#include "UIControl.h"
#include "UIImageView.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UIPickerView.h"
#include "UITableView.h"
#include "UITableViewCell.h"
#include "UIViewController.h"
#include "UIWindow.h"

#include "VirtualAudioDevice.h"

#include "AudioPlugins.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <map>
#include <typeinfo>
#include <variant>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Names the object's dynamic class, so a base pointer to a derived screen gives the derived name.
// Null gives an empty string, and a name that cannot be demangled is returned as the compiler
// spells it.
QString className(const UIViewController* controller) {
    if (!controller)
        return {};
    const char* mangled = typeid(*controller).name();
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && plain ? plain : mangled);
    // The demangler allocates its result with malloc, so it is freed here, after the QString has
    // copied it. On failure the pointer is null, which free accepts.
    std::free(plain);
    return name;
}

// Null both when there is no key window and when its root is some other kind of controller;
// callers treat the two alike.
UINavigationController* rootNavigation() {
    UIWindow* window = UIWindow::keyWindow();
    return window ? dynamic_cast<UINavigationController*>(window->rootViewController()) : nullptr;
}

/// The screen the user sees: the navigation stack's top, or what it presents modally.
UIViewController* frontController() {
    UIViewController* front = rootNavigation();
    // A root that is not a navigation controller is returned as it is, without looking at what it
    // presents.
    if (!front)
        return UIWindow::keyWindow() ? UIWindow::keyWindow()->rootViewController() : nullptr;
    for (;;) {
        // The modal is followed before the stack's top, since it covers the whole stack. For a
        // root stack whose top A presents a second stack with top B, the loop goes root, A, second
        // stack, B and returns B.
        if (UIViewController* modal = front->modalViewController()) {
            front = modal;
            continue;
        }
        if (auto* nav = dynamic_cast<UINavigationController*>(front);
            nav && nav->topViewController()) {
            front = nav->topViewController();
            continue;
        }
        return front;
    }
}

/// Every window the app shows, the key window first.
std::vector<QWidget*> windows() {
    // Hidden windows are left out. The key window is put in first and skipped in the loop, so that
    // it is listed once.
    std::vector<QWidget*> out;
    if (UIWindow* key = UIWindow::keyWindow(); key && key->isVisible())
        out.push_back(key);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != UIWindow::keyWindow())
            out.push_back(w);
    return out;
}

/// The topmost overlay (alert, sheet, loading sheet) of the key window; taps cannot reach below.
QWidget* frontOverlay() {
    QWidget* front = nullptr;
    // The last visible overlay found wins, so one in a window of its own comes before one in the
    // key window. Null means that nothing is laid over the screen.
    for (QWidget* window : windows())
        for (ModalOverlay* overlay : window->findChildren<ModalOverlay*>())
            if (overlay->isVisible())
                front = overlay; // later children are stacked above earlier ones
    return front;
}

/// Where taps are looked for: the front overlay when there is one, else the front screen's
/// view and, for a screen of the navigation stack, the stack's bar.
std::vector<QWidget*> tapRoots() {
    // With the overlay as the sole root, a search cannot find a widget of the screen beneath, just
    // as a finger could not reach it.
    if (QWidget* overlay = frontOverlay())
        return {overlay};
    UIViewController* front = frontController();
    // Without a loaded front view there is no screen to narrow the search to, so whole windows are
    // searched.
    if (!front || !front->isViewLoaded())
        return windows();
    std::vector<QWidget*> roots{front->view()};
    if (UINavigationController* nav = rootNavigation()) {
        const auto& stack = nav->viewControllers();
        // The bar belongs to the stack's own screens. A modal screen is not among them, and
        // offering the bar then would let a test press a back button the user cannot see.
        const bool inStack = std::any_of(stack.begin(), stack.end(),
                                         [&](const auto& c) { return c.get() == front; });
        if (inStack && !nav->isNavigationBarHidden())
            roots.push_back(&nav->navigationBar());
    }
    return roots;
}

/// Whether a finger on the widget's centre would land on it, and not on something laid over it.
bool reachable(QWidget* w) {
    // Asks the window which child is deepest at the widget's centre. The widget itself or one of
    // its descendants counts, such as a label inside a button; a sibling lying over it does not.
    // No child at that point is right for the window itself and for nothing else.
    QWidget* window = w->window();
    const QPoint at = w->mapTo(window, w->rect().center());
    QWidget* top = window->childAt(at);
    return top == w || (top && w->isAncestorOf(top)) || (!top && w == window);
}

// Kinds not listed here give an empty string, which describe() takes as no text and leaves out of
// its answer.
QString widgetText(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* t = qobject_cast<QPlainTextEdit*>(w))
        return t->toPlainText();
    if (auto* t = qobject_cast<QTextEdit*>(w))
        return t->toPlainText();
    return {};
}

// isVisible() stays true for a widget scrolled or clipped out of its parent, so the visible region
// has to be looked at as well.
bool visibleOnScreen(QWidget* w) {
    return w->isVisible() && !w->visibleRegion().isEmpty();
}

// Roots are tried in order, each before its descendants, and the first match is returned, or null.
// As tapRoots() puts the screen's view before the bar, a name used in both finds the one in the
// view.
template <class Pred> QWidget* findVisible(const std::vector<QWidget*>& roots, Pred pred) {
    for (QWidget* root : roots) {
        if (pred(root) && visibleOnScreen(root))
            return root;
        for (QWidget* w : root->findChildren<QWidget*>())
            if (visibleOnScreen(w) && pred(w))
                return w;
    }
    return nullptr;
}

// An empty name takes the first visible table. When nothing matches, the null passes through the
// cast and comes out as null.
UITableView* frontTable(const QString& name) {
    auto match = [&](QWidget* w) {
        return qobject_cast<UITableView*>(w) && (name.isEmpty() || w->objectName() == name);
    };
    return qobject_cast<UITableView*>(findVisible(tapRoots(), match));
}

// The press and release are sent straight to the target, at a point in its own coordinates.
// Nothing looks up what lies there, so the caller must have chosen the receiver.
void click(QWidget* target, QPoint at) {
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
}

/// A finger on the widget's centre, delivered to the deepest child there that takes taps.
void tapWidget(QWidget* w) {
    QPoint at = w->rect().center();
    QWidget* target = w;
    if (QWidget* child = w->childAt(at);
        child && !child->testAttribute(Qt::WA_TransparentForMouseEvents)) {
        // The point has to be given in the child's coordinates: a centre of (50, 20) in the widget
        // is (20, 10) in a child placed at (30, 10). A child that is transparent for the mouse is
        // passed over and the widget takes the click itself.
        at = child->mapFrom(w, at);
        target = child;
    }
    click(target, at);
}

// Lists the rows in view, not the whole table; describe() gives the full count beside them.
QJsonArray rowsOf(UITableView& table) {
    QJsonArray rows;
    for (const IndexPath& ip : table.indexPathsForVisibleRows()) {
        // A visible row without a cell still gets its entry, with empty text and no accessory, but
        // without the keys that are read from the cell.
        UITableViewCell* cell = table.cellForRowAtIndexPath(ip);
        QWidget* accessory = cell ? cell->accessoryView() : nullptr;
        QJsonObject row{{"section", ip.section},
                        {"row", ip.row},
                        {"text", cell ? QString::fromStdString(cell->text()) : QString()},
                        {"accessory", accessory != nullptr}};
        if (accessory && !accessory->accessibleName().isEmpty())
            row["accessoryName"] = accessory->accessibleName();
        if (cell) {
            row["playing"] = cell->isPlaying();
            if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(cell))
                row["accessibleName"] = iface->text(QAccessible::Name);
            // Global coordinates, as in describe(), so that both can be compared with a picture of
            // the display.
            const QPoint at = cell->mapToGlobal(QPoint(0, 0));
            row["rect"] = QJsonArray{at.x(), at.y(), cell->width(), cell->height()};
        }
        rows.append(row);
    }
    return rows;
}

// Keys with nothing to tell, such as "text", "accessibleName" and "underMouse", are left out
// rather than sent empty, so a client must take a missing key as empty or false.
QJsonObject describe(QWidget* w) {
    QJsonObject o{{"class", QString::fromLatin1(w->metaObject()->className())},
                  {"name", w->objectName()},
                  {"enabled", w->isEnabled()}};
    // Where it is on the screen, for tests that look at the display's own pixels.
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    o["rect"] = QJsonArray{at.x(), at.y(), w->width(), w->height()};
    const QString text = widgetText(w);
    if (!text.isEmpty())
        o["text"] = text;
    if (!w->accessibleName().isEmpty())
        o["accessibleName"] = w->accessibleName();
    if (w->underMouse())
        o["underMouse"] = true;
    // Present for checkable buttons alone, so that false means unchecked and not merely a button
    // without a check.
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable())
        o["checked"] = b->isChecked();
    if (auto* b = qobject_cast<UIButton*>(w)) {
        // The picture is recognised by the text stored in the image under "name"; an image without
        // it is not reported.
        const QString picture = b->currentImage().image().text("name");
        if (!picture.isEmpty())
            o["image"] = picture;
    }
    if (auto* m = qobject_cast<LevelMeterView*>(w)) {
        // Whether it follows a sound, and the loudest level it shows now.
        double level = 0.0;
        for (const auto& c : m->levels())
            level = std::max(level, double(c.average));
        o["attached"] = m->isAttached();
        o["level"] = level;
    }
    if (auto* p = qobject_cast<QProgressBar*>(w)) {
        o["value"] = p->value();
        o["maximum"] = p->maximum();
    }
    if (auto* t = qobject_cast<UITableView*>(w)) {
        // Counts the rows of all sections, in view or not: sections of 4, 0 and 6 rows give 10,
        // even if "rows" lists just the 5 on screen.
        int count = 0;
        for (int s = 0; s < t->numberOfSections(); ++s)
            count += t->numberOfRowsInSection(s);
        o["rowCount"] = count;
        o["rows"] = rowsOf(*t);
    }
    if (auto* v = qobject_cast<UIImageView*>(w); v && !v->image().isNull()) {
        // Where the picture is drawn, in the view, and its own size.
        const QRectF r = v->imageRect();
        o["imageRect"] = QJsonArray{r.x(), r.y(), r.width(), r.height()};
        o["imageSize"] = QJsonArray{v->image().size().width(), v->image().size().height()};
    }
    if (auto* p = qobject_cast<UIPickerView*>(w)) {
        QJsonArray titles;
        // The titles and the selection are those of component 0; further components are not
        // reported.
        for (int r = 0; r < p->numberOfRowsInComponent(0); ++r)
            titles.append(QString::fromStdString(p->titleForRow(r)));
        o["titles"] = titles;
        o["selected"] = p->selectedRowInComponent(0);
    }
    return o;
}

// Keeps plain containers out of the state's answer. Giving a widget an object name is enough to
// make it appear there, whatever its class.
bool interesting(QWidget* w) {
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w) ||
           qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
           qobject_cast<QTextEdit*>(w) || qobject_cast<QProgressBar*>(w) ||
           qobject_cast<UITableView*>(w) || qobject_cast<UIPickerView*>(w) ||
           !w->objectName().isEmpty();
}

bool insideTableCell(QWidget* w) {
    // Starts at the parent, so a table is not counted as inside itself and is still described,
    // while its viewport and cells are left to its rows.
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<UITableView*>(p))
            return true;
    return false;
}

// Used by accessibility() to find controls that announce themselves as something else, and by
// texts() for its "control" key. A role missing here makes an enabled, operable widget with that
// role appear as a problem, unless accessibility() accepts it by a rule of its own, as it does for
// dialogs and alerts.
bool isControlRole(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::Table:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::ScrollBar:
        return true;
    default:
        return false;
    }
}

QString roleName(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
        return "button";
    case QAccessible::EditableText:
        return "text field";
    case QAccessible::List:
        return "list";
    case QAccessible::ListItem:
        return "list item";
    case QAccessible::StaticText:
        return "text";
    case QAccessible::Graphic:
        return "picture";
    case QAccessible::Dialog:
        return "dialog";
    case QAccessible::AlertMessage:
        return "alert";
    case QAccessible::ProgressBar:
        return "progress bar";
    case QAccessible::ScrollBar:
        return "scroll bar";
    case QAccessible::Client:
        return "pane";
    default:
        // A role without a word here is still told apart by its number: a check box, for instance,
        // comes out as "role 44".
        return QString("role %1").arg(static_cast<int>(role));
    }
}

} // namespace

AutomationChannel::AutomationChannel(const QString& socketPath, VirtualAudioDevice* device)
    : server_(new QLocalServer(this)), device_(device) {
    // A process that ended abruptly can leave its socket file behind, and listening on that path
    // would then fail.
    QLocalServer::removeServer(socketPath);
    // The option takes effect when listening starts, so it must be set before listen(). It limits
    // connections to the user who runs the app.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A failure is just logged: the app runs on without the channel, and isListening() tells the
    // two cases apart.
    if (!server_->listen(socketPath))
        qWarning("automation: cannot listen on %s: %s", qPrintable(socketPath),
                 qPrintable(server_->errorString()));
    connect(server_, &QLocalServer::newConnection, this, &AutomationChannel::acceptConnection);
    // Without a device no thread is started, and audioState() then reports "virtual" as false with
    // its counters at rest.
    if (device_)
        deviceThread_ = std::thread([this] { runDevice(); });
}

// The thread works on this object's members, so it must have ended before they are destroyed;
// destroying a std::thread that is still joinable would also end the program.
AutomationChannel::~AutomationChannel() {
    stopDevice();
}

bool AutomationChannel::isListening() const {
    return server_->isListening();
}

// Once this returns the thread no longer touches the device. The loop looks at the flag once per
// round, so the wait is normally about one 10 ms period. A second call, or one without a thread,
// finds nothing to join and does nothing.
void AutomationChannel::stopDevice() {
    deviceStop_ = true;
    if (deviceThread_.joinable())
        deviceThread_.join();
}

void AutomationChannel::acceptConnection() {
    // One signal can stand for several connections, so the queue is emptied each time.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequests(socket); });
        // Deleted later rather than at once, because the socket may disconnect while
        // readRequests() is still using it, for instance during a write.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void AutomationChannel::readRequests(QLocalSocket* socket) {
    // Takes whole lines only. Half a request stays in the socket's buffer until the rest arrives,
    // and several requests that arrive together are answered in order.
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine();
        QJsonParseError parseError{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
        QJsonObject answer;
        // Valid JSON of another kind, such as [1], is refused here too. The connection stays open
        // after a bad line, and the next line is read as usual.
        if (!doc.isObject())
            answer = {{"ok", false}, {"error", "not a JSON object: " + parseError.errorString()}};
        else
            answer = handle(doc.object());
        // The compact form holds no line breaks, so the newline marks the end of the answer.
        socket->write(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
        // Sends the answer off now, before a scheduled action can take over the event loop and
        // hold it back.
        socket->flush();
    }
}

// Accepts one action at a time, except while the app waits for an exchange. The answer goes out
// before the action has run, so an error found while it runs cannot be part of it.
QJsonObject AutomationChannel::schedule(std::function<QString()> action) {
    // An action whose exchange the app waits for is no longer running for the user: he can act
    // again (press Escape, tap Cancel, close the window), and what he does meets the wait.
    if (actionsRunning_ > 0 && !RunLoop::main().isWaiting())
        return {{"ok", false}, {"busy", true}, {"error", "the previous action is still running"}};
    // Counted on acceptance, not at the start, so a second request in the same turn is already
    // told "busy". It is a count and not a flag because an action can run inside another's wait:
    // it then goes 1, 2, 1, and the first still counts as running.
    ++actionsRunning_;
    // The channel is the timer's context, so the action is dropped if the channel is destroyed
    // first.
    QTimer::singleShot(0, this, [this, action = std::move(action)] {
        // An empty string means success and clears the error of the action before. When one action
        // ran inside another, the outer one ends last and its result is what stays.
        lastActionError_ = action();
        --actionsRunning_;
    });
    return {{"ok", true}};
}

namespace {

// The operations of the channel. Each reads its request and gives either the answer at once (a
// query, or an action that cannot be carried out) or the action to carry out on the next turn
// of the event loop.

using Action = std::function<QString()>;
using Outcome = std::variant<QJsonObject, Action>;

QJsonObject fail(const QString& error) {
    return QJsonObject{{"ok", false}, {"error", error}};
}

/// What a row operation does with the row.
enum class RowAction { Tap, TapAccessory, Scroll };

/// Which panel a button operation presses in.
enum class Panel { Alert, Sheet };

/// A visible enabled widget, by object name or by the text it shows.
Outcome tap(const QJsonObject& request) {
    // A name goes before a text: when both are given the text is ignored. A name can match any
    // kind of widget, a text just buttons.
    const QString name = request["name"].toString(), text = request["text"].toString();
    if (name.isEmpty() && text.isEmpty())
        return fail("tap needs a name or a text");
    QWidget* w = findVisible(tapRoots(), [&](QWidget* c) {
        // Tested inside the search and not after it, so a disabled or covered widget is passed
        // over and a later one with the same name can still be found.
        if (!c->isEnabled() || !reachable(c))
            return false;
        if (!name.isEmpty())
            return c->objectName() == name;
        return qobject_cast<QAbstractButton*>(c) && widgetText(c) == text;
    });
    if (!w)
        return fail("nothing to tap named \"" + (name.isEmpty() ? text : name) + "\"");
    // The widget can be destroyed between this answer and the turn in which the action runs. The
    // QPointer is null then, and the action reports it instead of using a dead pointer.
    QPointer<QWidget> target(w);
    return Action([target] {
        if (!target)
            return QString("the widget went away");
        tapWidget(target);
        return QString();
    });
}

/// A row of the front table: tapped, its accessory tapped, or scrolled into view.
Outcome rowAction(const QJsonObject& request, RowAction what) {
    UITableView* table = frontTable(request["table"].toString());
    if (!table)
        return fail("no table on the front screen");
    // A missing section means the first one. A missing row becomes -1, which the check below
    // refuses, so that a request without a row does not tap row 0.
    const IndexPath ip{request["section"].toInt(0), request["row"].toInt(-1)};
    if (ip.section >= table->numberOfSections() || ip.row < 0 ||
        ip.row >= table->numberOfRowsInSection(ip.section))
        return fail(QString("no row %1 in section %2").arg(ip.row).arg(ip.section));
    const bool accessory = what == RowAction::TapAccessory;
    const bool scrollOnly = what == RowAction::Scroll;
    QPointer<UITableView> t(table);
    return Action([t, ip, accessory, scrollOnly] {
        if (!t)
            return QString("the table went away");
        if (scrollOnly) {
            t->scrollToRowAtIndexPath(ip, UITableViewScrollPosition::Bottom, false);
            return QString();
        }
        // The row must be in view before it is tapped, because the click below is aimed at a point
        // of the viewport. The cell and the offset are read after the scroll for the same reason.
        t->scrollToRowAtIndexPath(ip, UITableViewScrollPosition::Middle, false);
        UITableViewCell* cell = t->cellForRowAtIndexPath(ip);
        if (accessory) {
            if (!cell || !cell->accessoryView())
                return QString("the row shows no accessory");
            QWidget* view = cell->accessoryView();
            // An accessory that lets the mouse through is mere decoration: a real finger would
            // land on the table beneath it, so the click goes to the viewport at the same place.
            if (view->testAttribute(Qt::WA_TransparentForMouseEvents))
                click(t->viewport(), view->mapTo(t->viewport(), view->rect().center()));
            else
                tapWidget(view);
            return QString();
        }
        // The row's rectangle is in the coordinates of the whole content, and taking off the
        // scroll offset gives the viewport's: a centre at y 500 with an offset of 380 is clicked
        // at y 120.
        const QRect rect = t->rectForRowAtIndexPath(ip);
        click(t->viewport(), QPoint(rect.center().x(), rect.center().y() - t->contentOffset()));
        return QString();
    });
}

Outcome pointer(const QJsonObject& request) {
    // The mouse without a click: over a widget or a row ("hover"), the button held down
    // on it ("press"), then let go away from it, above its top left corner, so that
    // nothing is tapped ("releaseAway").
    const QString action = request["action"].toString();
    QWidget* target = nullptr;
    QPoint at;
    // A "row" key makes this about a table row, and "name" is then not read. The row is not
    // scrolled to but pointed at where it lies now; a "scroll" request beforehand brings it into
    // view.
    if (request.contains("row")) {
        UITableView* table = frontTable(request["table"].toString());
        const IndexPath ip{request["section"].toInt(0), request["row"].toInt(-1)};
        if (!table || ip.row < 0 || ip.section >= table->numberOfSections() ||
            ip.row >= table->numberOfRowsInSection(ip.section))
            return fail("no such row on the front screen");
        const QRect rect = table->rectForRowAtIndexPath(ip);
        target = table->viewport();
        at = QPoint(rect.center().x(), rect.center().y() - table->contentOffset());
    } else {
        const QString name = request["name"].toString();
        target = findVisible(tapRoots(), [&](QWidget* w) { return w->objectName() == name; });
        if (!target)
            return fail("no widget named \"" + name + "\"");
        at = target->rect().center();
    }
    QPointer<QWidget> t(target);
    return Action([t, at, action] {
        if (!t)
            return QString("the widget went away");
        // Through the window, as the windowing system delivers them: the toolkit then
        // sends the enter and leave events a real mouse causes.
        QWindow* window = t->window()->windowHandle();
        if (!window)
            return QString("the widget has no window");
        // The point goes from the widget over the screen to the window, which receives the event.
        // For a widget at (100, 60) in its window, releaseAway lets go at (80, 40).
        const QPoint where =
            window->mapFromGlobal(t->mapToGlobal(action == "releaseAway" ? QPoint(-20, -20) : at));
        // The name of the action is looked at when it runs, so an unknown one is accepted first
        // and then reported in "lastActionError".
        if (action == "hover")
            QTest::mouseMove(window, where);
        else if (action == "press")
            QTest::mousePress(window, Qt::LeftButton, {}, where);
        else if (action == "releaseAway")
            QTest::mouseRelease(window, Qt::LeftButton, {}, where);
        else
            return QString("pointer action is hover, press or releaseAway");
        return QString();
    });
}

/// Replaces a field's text, key by key, as typed.
Outcome type(const QJsonObject& request) {
    const QString name = request["name"].toString();
    // Without a name the first visible, enabled field is taken.
    QWidget* w = findVisible(tapRoots(), [&](QWidget* c) {
        return (qobject_cast<QLineEdit*>(c) || qobject_cast<QPlainTextEdit*>(c)) &&
               c->isEnabled() && (name.isEmpty() || c->objectName() == name);
    });
    if (!w)
        return fail("no text field named \"" + name + "\"");
    QPointer<QWidget> field(w);
    const QString text = request["text"].toString();
    const bool submit = request["submit"].toBool(false);
    return Action([field, text, submit] {
        if (!field)
            return QString("the field went away");
        // The field is given the focus before the keys, as a user's click would do, so that
        // whatever the field does on gaining focus has happened before the typing.
        field->activateWindow();
        field->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(field, Qt::Key_A,
                        Qt::ControlModifier); // select all, so typing replaces
        // The delete key clears the selection by itself, so an empty text leaves an empty field
        // and not the old contents.
        QTest::keyClick(field, Qt::Key_Delete);
        // One key event per character, as a keyboard layout or an input method sends it:
        // keyClicks knows Latin-1 only, and would split a character outside the basic
        // plane into two halves that a field refuses.
        for (const uint codePoint : text.toUcs4()) {
            // A handler of the previous key may have closed the screen and destroyed the field, so
            // it is checked again before each character.
            if (!field)
                break;
            // One round is one whole character: U+1F600, two units in a QString, is one code point
            // here and is sent as one key event.
            const char32_t character = codePoint;
            if (character < 0x80)
                QTest::keyClick(field, static_cast<char>(character));
            else
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown,
                                    QString::fromUcs4(&character, 1), Qt::NoModifier);
        }
        // Return submits a one-line field; in a QPlainTextEdit it ordinarily adds a line.
        if (submit && field)
            QTest::keyClick(field, Qt::Key_Return);
        return QString();
    });
}

/// A button of the front alert or action sheet, by index.
Outcome panelButton(const QJsonObject& request, Panel panel) {
    // A missing index becomes -1 and is refused. The index is checked before the title is asked
    // for, and the button itself is then found by that title among the overlay's widgets.
    const int index = request["index"].toInt(-1);
    QWidget* overlay = nullptr;
    QString title;
    if (panel == Panel::Alert) {
        // The last panel listed is taken as the front one, here and for sheets, so a test works
        // through stacked panels from the end of the list in the state.
        auto alerts = UIAlertView::visibleAlerts();
        if (alerts.empty())
            return fail("no alert on screen");
        if (index < 0 || index >= alerts.back()->numberOfButtons())
            return fail("the alert has no button " + QString::number(index));
        overlay = alerts.back()->overlayWidget();
        title = QString::fromStdString(alerts.back()->buttonTitleAtIndex(index));
    } else {
        auto sheets = UIActionSheet::visibleActionSheets();
        if (sheets.empty())
            return fail("no action sheet on screen");
        if (index < 0 || index >= sheets.back()->numberOfButtons())
            return fail("the sheet has no button " + QString::number(index));
        overlay = sheets.back()->overlayWidget();
        title = QString::fromStdString(sheets.back()->buttonTitleAtIndex(index));
    }
    // The button the user sees with that title (titles of one panel are distinct).
    QAbstractButton* button = nullptr;
    // A panel without an overlay leaves the button null and ends in the refusal below, as does a
    // button that is not visible.
    if (overlay)
        for (auto* b : overlay->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->text() == title)
                button = b;
    if (!button)
        return fail("the button \"" + title + "\" is not on screen");
    QPointer<QAbstractButton> target(button);
    return Action([target] {
        if (!target)
            return QString("the button went away");
        tapWidget(target);
        return QString();
    });
}

/// A row of a picker or a list.
Outcome pick(const QJsonObject& request) {
    const QString name = request["name"].toString();
    const int row = request["row"].toInt(-1);
    QWidget* w = findVisible(tapRoots(), [&](QWidget* c) {
        return (qobject_cast<UIPickerView*>(c) || qobject_cast<QAbstractItemView*>(c)) &&
               (name.isEmpty() || c->objectName() == name);
    });
    QAbstractItemView* list = qobject_cast<QAbstractItemView*>(w);
    // A picker is not an item view itself but may hold one, and that is what gets scrolled and
    // clicked. The name in the request is still the picker's own.
    if (!list && w)
        list = w->findChild<QAbstractItemView*>();
    if (!list || !list->model())
        return fail("no picker named \"" + name + "\"");
    // Checked against the model, so a row that is scrolled out of view is accepted.
    if (row < 0 || row >= list->model()->rowCount())
        return fail("the picker has no row " + QString::number(row));
    QPointer<QAbstractItemView> target(list);
    return Action([target, row] {
        if (!target)
            return QString("the picker went away");
        const QModelIndex index = target->model()->index(row, 0);
        // visualRect() gives the item's place in the viewport at the current scroll position, so
        // the scrolling has to come first.
        target->scrollTo(index);
        click(target->viewport(), target->visualRect(index).center());
        return QString();
    });
}

Outcome screenshot(const QJsonObject& request) {
    // Taken at once, between two turns of the loop: what the window shows right now,
    // alerts and sheets included (they are drawn inside it).
    UIWindow* window = UIWindow::keyWindow();
    const QString path = request["path"].toString();
    if (!window || !window->isVisible())
        return fail("no window to take");
    if (path.isEmpty())
        return fail("screenshot needs a path");
    // grab() draws the window and its children afresh into a picture, so it does not depend on
    // what other programs have on the display. The file is a PNG whatever the ending of its path.
    if (!window->grab().save(path, "PNG"))
        return fail("cannot write " + path);
    return QJsonObject{{"ok", true}};
}

Outcome accessibility(const QJsonObject&) {
    // What a screen reader finds on the front window, read in process over Qt's
    // accessibility interfaces: every object shown, and the controls among them that have
    // no name or no control role.
    QJsonArray controls, problems;
    // With an overlay up, the walk starts at it, since the screen below is out of reach for the
    // user as well.
    QWidget* root = frontOverlay();
    if (!root)
        root = UIWindow::keyWindow();
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node,
                                                               int depth) {
        // The depth limit keeps the recursion finite even if an interface reports an odd tree.
        // Null children are also caught here, so the loop below passes them on unchecked.
        if (!node || !node->isValid() || depth > 40)
            return;
        const QAccessible::State state = node->state();
        // Leaving here skips the node's children too, so nothing inside a hidden page is reported.
        if (state.invisible)
            return;
        QWidget* widget = qobject_cast<QWidget*>(node->object());
        // What a user could operate: an enabled widget that takes the focus by Tab or is of a
        // known control class. Disabled ones do not count, so a wrong role on them is no problem.
        // The focus policy is a set of bits, and StrongFocus contains the Tab bit.
        const bool operable =
            widget && widget->isEnabled() &&
            ((widget->focusPolicy() & Qt::TabFocus) || qobject_cast<QAbstractButton*>(widget) ||
             qobject_cast<UIControl*>(widget) || qobject_cast<QLineEdit*>(widget));
        const QAccessible::Role role = node->role();
        // An alert or a sheet holds the keyboard for its buttons.
        // An alert or a sheet holds the keyboard for its buttons; a page of text for its
        // links and for reading.
        const bool textPage =
            qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget);
        // A plain text role is accepted for text pages alone; on an operable widget of another
        // kind it is listed as a problem.
        const bool controlRole =
            isControlRole(role) || role == QAccessible::Dialog ||
            role == QAccessible::AlertMessage ||
            (textPage && (role == QAccessible::StaticText || role == QAccessible::Document));
        if (operable || controlRole) {
            const QString name = node->text(QAccessible::Name).trimmed();
            QJsonObject c{{"role", roleName(role)},
                          {"name", name},
                          {"description", node->text(QAccessible::Description).trimmed()},
                          {"object", widget ? widget->objectName() : QString()},
                          {"class", widget ? QString::fromLatin1(widget->metaObject()->className())
                                           : QString()}};
            controls.append(c);
            // One node can give two problems, here for its missing name and below for its role.
            if (name.isEmpty())
                problems.append("no name: " + c["class"].toString() + " " + c["object"].toString());
            if (operable && !controlRole)
                problems.append("not a control role (" + roleName(role) +
                                "): " + c["class"].toString() + " " + c["object"].toString());
        }
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    // Without any window the lists stay empty and the answer is still ok, whereas texts() refuses
    // in that case.
    if (root)
        walk(QAccessible::queryAccessibleInterface(root), 0);
    return QJsonObject{{"ok", true}, {"controls", controls}, {"problems", problems}};
}

/// Whether the widget's own text is drawn whole inside it: not shortened with "…", not wider
/// than a one-line control, not taller than a wrapping label. True for widgets with no text.
bool textFits(QWidget* w) {
    // The eliding classes are asked first, because they can tell exactly what they draw; measuring
    // them by their full text would merely estimate it. An eliding label that wraps or shows a
    // picture is left to the checks below.
    if (auto* l = qobject_cast<ElidedLabel*>(w); l && !l->wordWrap() && l->pixmap().isNull())
        return l->displayedText() == l->text();
    if (auto* b = qobject_cast<ElidedButton*>(w))
        return b->displayedText() == b->text();
    const QFontMetrics metrics = w->fontMetrics();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (b->text().isEmpty())
            return true;
        // Just the width is compared, and with the button's whole width: a text 90 wide on a
        // button 80 wide does not fit.
        return metrics.boundingRect(QRect(), Qt::AlignCenter, b->text()).width() <= b->width();
    }
    if (auto* l = qobject_cast<QLabel*>(w); l && l->pixmap().isNull() && !l->text().isEmpty()) {
        const QRect box =
            l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        // Two things can go wrong with a wrapping label: too little height for its lines, and a
        // single long word that cannot be broken and is wider than the box. The second would not
        // show in the height, so it is measured separately.
        if (l->wordWrap())
            return l->heightForWidth(l->width()) <= l->height() &&
                   metrics.boundingRect(box, Qt::TextWordWrap, l->text()).width() <= box.width();
        const QRect needed = metrics.boundingRect(QRect(), Qt::AlignLeft, l->text());
        // Two pixels of extra height are tolerated: a text 18 high passes in a box of 16, one 19
        // high does not.
        return needed.width() <= box.width() && needed.height() <= std::max(box.height(), 1) + 2;
    }
    return true;
}

/// Every text the front window gives a screen reader, with where the reader is told it is and
/// whether the widget draws it whole: the names and values of every node shown, controls and
/// plain texts alike, for the tests that read a screen in another language.
Outcome texts(const QJsonObject&) {
    QJsonArray out;
    QWidget* root = frontOverlay();
    if (!root)
        root = UIWindow::keyWindow();
    if (!root)
        return fail("no window to read");
    const QWidget* window = root->window();
    // In global coordinates, like the rectangles of the accessibility nodes it is compared with
    // below.
    const QRect windowRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node,
                                                               int depth) {
        // The limits are those of accessibility(): hidden nodes are skipped with all they contain,
        // and the depth stops at 40.
        if (!node || !node->isValid() || depth > 40 || node->state().invisible)
            return;
        QWidget* widget = qobject_cast<QWidget*>(node->object());
        const QRect r = node->rect();
        // "insideWindow" is true just when the whole rectangle lies in the window; a node that
        // sticks out by one pixel gives false.
        QJsonObject t{
            {"role", roleName(node->role())},
            {"control", isControlRole(node->role())},
            {"name", node->text(QAccessible::Name)},
            {"value", node->text(QAccessible::Value)},
            {"description", node->text(QAccessible::Description)},
            {"rect", QJsonArray{r.x(), r.y(), r.width(), r.height()}},
            {"insideWindow", windowRect.contains(r)},
            {"object", widget ? widget->objectName() : QString()},
            {"class", widget ? QString::fromLatin1(widget->metaObject()->className()) : QString()}};
        // Some nodes have no widget of their own, such as the items of a list. They lack these
        // keys, and a client must not read a missing "fits" as false.
        if (widget) {
            t["text"] = widgetText(widget);
            t["fits"] = textFits(widget);
            if (auto* e = qobject_cast<QLineEdit*>(widget))
                t["placeholder"] = e->placeholderText();
        }
        out.append(t);
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(root), 0);
    return QJsonObject{
        {"ok", true},
        {"texts", out},
        {"layoutDirection", QGuiApplication::layoutDirection() == Qt::RightToLeft ? "rtl" : "ltr"},
        {"window",
         QJsonArray{windowRect.x(), windowRect.y(), windowRect.width(), windowRect.height()}}};
}

Outcome key(const QJsonObject& request) {
    // A real key press and release, delivered where the keyboard is (the focused widget,
    // else the active window), as a user's keyboard delivers it.
    const QKeySequence keys = QKeySequence::fromString(request["keys"].toString());
    // "Ctrl+K, Ctrl+C" is a sequence of two keys and is refused, like an empty or unknown name.
    if (keys.isEmpty() || keys.count() != 1 || keys[0].key() == Qt::Key_unknown)
        return fail("key needs one key, e.g. \"Down\", \"Return\" or \"Alt+Left\"");
    const QKeyCombination combination = keys[0];
    return Action([combination] {
        // Looked up when the action runs, not when it is requested, so the key goes to whatever
        // has the focus by then. The key window is the last resort, for when no window of the app
        // is active.
        QWidget* target = QApplication::focusWidget();
        if (!target)
            target = QApplication::activeWindow();
        if (!target)
            target = UIWindow::keyWindow();
        if (!target)
            return QString("no window to type into");
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
        return QString();
    });
}

/// Closes the window, as its close button does.
Outcome quit(const QJsonObject&) {
    // Done as an action so that the answer is written before the app starts to go down. Closing
    // the window lets its close handling run, which quitting directly would pass by.
    return Action([] {
        if (UIWindow* w = UIWindow::keyWindow())
            w->close();
        else
            QCoreApplication::quit();
        return QString();
    });
}

} // namespace

QJsonObject AutomationChannel::handle(const QJsonObject& request) {
    using Operation = Outcome (*)(AutomationChannel&, const QJsonObject&);
    // Built once, at the first request. The lambdas capture nothing and so convert to plain
    // function pointers; the channel is handed in for the operations that need its state. A new
    // operation needs an entry here and nothing else in this function.
    static const std::map<QString, Operation> operations = {
        {"state", [](AutomationChannel& c, const QJsonObject&) -> Outcome { return c.state(); }},
        {"audio",
         [](AutomationChannel& c, const QJsonObject&) -> Outcome { return c.audioState(); }},
        {"capture",
         [](AutomationChannel& c, const QJsonObject& r) -> Outcome {
             // A missing "start" reads as false, so a bare "capture" fetches the samples and does
             // not begin anew.
             return c.capture(r["start"].toBool());
         }},
        {"tap", [](AutomationChannel&, const QJsonObject& r) { return tap(r); }},
        {"tapRow",
         [](AutomationChannel&, const QJsonObject& r) { return rowAction(r, RowAction::Tap); }},
        {"tapAccessory",
         [](AutomationChannel&, const QJsonObject& r) {
             return rowAction(r, RowAction::TapAccessory);
         }},
        {"scroll",
         [](AutomationChannel&, const QJsonObject& r) { return rowAction(r, RowAction::Scroll); }},
        {"pointer", [](AutomationChannel&, const QJsonObject& r) { return pointer(r); }},
        {"type", [](AutomationChannel&, const QJsonObject& r) { return type(r); }},
        {"alert",
         [](AutomationChannel&, const QJsonObject& r) { return panelButton(r, Panel::Alert); }},
        {"sheet",
         [](AutomationChannel&, const QJsonObject& r) { return panelButton(r, Panel::Sheet); }},
        {"pick", [](AutomationChannel&, const QJsonObject& r) { return pick(r); }},
        {"screenshot", [](AutomationChannel&, const QJsonObject& r) { return screenshot(r); }},
        {"accessibility",
         [](AutomationChannel&, const QJsonObject& r) { return accessibility(r); }},
        {"texts", [](AutomationChannel&, const QJsonObject& r) { return texts(r); }},
        {"key", [](AutomationChannel&, const QJsonObject& r) { return key(r); }},
        {"quit", [](AutomationChannel&, const QJsonObject& r) { return quit(r); }},
    };
    const QString op = request["op"].toString();
    const auto it = operations.find(op);
    if (it == operations.end())
        return fail("unknown op \"" + op + "\"");
    Outcome outcome = it->second(*this, request);
    // The kind of result decides: an Action is passed on to schedule(), which may still refuse it
    // as busy, while a JSON object is already the answer.
    if (auto* action = std::get_if<Action>(&outcome))
        return schedule(std::move(*action));
    return std::get<QJsonObject>(std::move(outcome));
}

QJsonObject AutomationChannel::state() const {
    QJsonObject s{{"ok", true}};
    UIViewController* front = frontController();
    s["screen"] = className(front);
    s["title"] = front ? QString::fromStdString(front->title()) : QString();
    QJsonArray stack;
    if (UINavigationController* nav = rootNavigation())
        for (const auto& c : nav->viewControllers())
            stack.append(className(c.get()));
    s["stack"] = stack;
    UINavigationController* nav = rootNavigation();
    // The UI thread waits for an exchange: the loading sheet's time. A user's taps would be
    // dropped then, so a test's ordinary action waits for it to end (AppProcess::now does not).
    s["waiting"] = RunLoop::main().isWaiting();
    // A test polls this before it looks at the result of an action. An accepted action counts from
    // its acceptance, and a screen change still in progress counts as well.
    s["busy"] =
        actionsRunning_ > 0 || RunLoop::main().isWaiting() || (nav && nav->isInTransition());
    // Everything that says "Loading..." in the window, covered or not.
    int loadingTexts = 0;
    for (QWidget* window : windows())
        for (QLabel* label : window->findChildren<QLabel*>())
            loadingTexts += label->isVisible() && label->text() == QLatin1String("Loading...");
    s["loadingTexts"] = loadingTexts;
    // The key is left out when the main run loop is of another class. The count goes out as a
    // double, as JSON numbers are held, exact up to 2^53.
    if (auto* loop = dynamic_cast<QtRunLoop*>(&RunLoop::main()))
        s["droppedInput"] = static_cast<double>(loop->droppedInput());
    if (UIWindow* w = UIWindow::keyWindow()) {
        const QPoint at = w->mapToGlobal(QPoint(0, 0));
        s["window"] =
            QJsonObject{{"id", static_cast<double>(w->winId())}, {"x", at.x()}, {"y", at.y()}};
    }
    // Holds the result of the action that finished last, so it is worth reading only once "busy"
    // is false.
    s["lastActionError"] = lastActionError_;

    QJsonArray alerts;
    // Listed in the order panelButton() uses: an "alert" request presses in the last one.
    for (const auto& a : UIAlertView::visibleAlerts()) {
        QJsonArray buttons;
        for (int i = 0; i < a->numberOfButtons(); ++i)
            buttons.append(QString::fromStdString(a->buttonTitleAtIndex(i)));
        alerts.append(QJsonObject{{"title", QString::fromStdString(a->title())},
                                  {"message", QString::fromStdString(a->message())},
                                  {"buttons", buttons}});
    }
    s["alerts"] = alerts;
    QJsonArray sheets;
    for (const auto& a : UIActionSheet::visibleActionSheets()) {
        QJsonArray buttons;
        for (int i = 0; i < a->numberOfButtons(); ++i)
            buttons.append(QString::fromStdString(a->buttonTitleAtIndex(i)));
        sheets.append(
            QJsonObject{{"title", QString::fromStdString(a->title())}, {"buttons", buttons}});
    }
    s["sheets"] = sheets;

    // What a user could read or touch, front overlay first; the cells' own widgets are given
    // with their table's rows.
    QJsonArray widgets;
    for (QWidget* root : tapRoots()) {
        // findChildren() does not include the widget it is called on, so the root is added by
        // hand.
        std::vector<QWidget*> all{root};
        for (QWidget* w : root->findChildren<QWidget*>())
            all.push_back(w);
        for (QWidget* w : all)
            if (visibleOnScreen(w) && interesting(w) && !insideTableCell(w))
                widgets.append(describe(w));
        if (root == frontOverlay())
            break;
    }
    s["widgets"] = widgets;
    s["windows"] = static_cast<int>(windows().size());
    // Where the keyboard is, and what a screen reader says of it.
    if (QWidget* focus = QApplication::focusWidget()) {
        // The focused widget is described even when the list above leaves it out, for instance
        // because it is a nameless container.
        QJsonObject f = describe(focus);
        if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(focus)) {
            // A table or list keeps the keyboard focus itself while its current item is what a
            // reader speaks. The child's name therefore replaces the one describe() put there.
            QAccessibleInterface* spoken = iface->focusChild() ? iface->focusChild() : iface;
            f["accessibleName"] = spoken->text(QAccessible::Name);
            f["accessibleRole"] = static_cast<int>(spoken->role());
        }
        if (auto* t = qobject_cast<UITableView*>(focus); t && t->currentRow())
            f["currentRow"] = t->currentRow()->row;
        s["focus"] = f;
    }
    return s;
}

// The counters are read one after another without a lock while the device thread runs on, so they
// may come from neighbouring rounds.
QJsonObject AutomationChannel::audioState() const {
    QJsonObject a{{"ok", true}};
    a["virtual"] = device_ != nullptr;
    if (device_) {
        a["outputStreams"] = static_cast<int>(device_->runningOutputStreams());
        a["inputStreams"] = static_cast<int>(device_->runningInputStreams());
    }
    a["outputFrames"] = static_cast<double>(outputFrames_.load());
    a["inputFrames"] = static_cast<double>(inputFrames_.load());
    a["outputPeak"] = static_cast<double>(outputPeak_.load());
    // Read and reset in a single step, so this query also starts the next measuring span: asking
    // twice in a row gives the peak of the short time between. "outputPeak" is not reset and keeps
    // the loudest level so far.
    a["outputPeakSinceLastQuery"] = static_cast<double>(outputPeakSinceQuery_.exchange(0.0f));
    // MIDI synthesisers alive (the plugin is never loaded for this).
    a["midiSynthesisers"] =
        AudioPlugins::midiLoaded() ? static_cast<int>(AudioPlugins::midi()->synthesisers()) : 0;
    return a;
}

// Starting throws away what was captured before. Reading neither stops the capture nor empties it,
// so a later read gives the same samples and those added since. The mutex keeps the device thread
// from appending meanwhile.
QJsonObject AutomationChannel::capture(bool start) {
    std::lock_guard lock(captureMutex_);
    if (start) {
        capturing_ = true;
        // Zero stands for not known yet; the first output round after the start fills in the rate.
        // A capture read before any sound was played gives a rate of 0 and no samples.
        captureRate_ = 0.0;
        captured_.clear();
        return {{"ok", true}};
    }
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(captured_.size() * 4));
    for (float v : captured_) {
        std::uint32_t u = 0;
        // Copies the bits of the float unchanged; a cast would convert the value instead.
        std::memcpy(&u, &v, sizeof u);
        // Lowest byte first on any machine, so a client can decode without knowing the host: 1.0
        // is 0x3f800000 and goes out as 00 00 80 3f.
        for (int i = 0; i < 4; ++i)
            bytes.append(static_cast<char>((u >> (8 * i)) & 0xff));
    }
    return {
        {"ok", true}, {"rate", captureRate_}, {"samples", QString::fromLatin1(bytes.toBase64())}};
}

void AutomationChannel::runDevice() {
    // Stands in for a sound card's clock: every 10 ms, what an output stream plays in that
    // time is taken from it and the microphone delivers as much of a quiet 440 Hz tone.
    using namespace std::chrono;
    constexpr auto kPeriod = milliseconds(10);
    double phase = 0.0;
    std::vector<float> input;
    auto next = steady_clock::now();
    while (!deviceStop_) {
        // The next time is reckoned from the previous one and not from now, so the time the work
        // takes does not add up and the average stays at 100 rounds a second.
        next += kPeriod;
        std::this_thread::sleep_until(next);
        if (device_->runningOutputStreams() > 0) {
            const double rate = device_->outputSampleRate();
            // A hundredth of a second of frames, cut to a whole number: 44100 gives 441 and 22050
            // gives 220. An unknown rate is treated as 44100.
            const auto frames = static_cast<UInt32>(rate > 0 ? rate / 100 : 441);
            const std::vector<float> out = device_->pullOutput(frames);
            float peak = 0.0f;
            // Absolute values, so a swing below zero counts as loudly as one above.
            for (float v : out)
                peak = std::max(peak, std::fabs(v));
            // At least 1, because it is a divisor below and the step of the capture loop, which
            // would not advance with 0.
            const UInt32 channels = std::max<UInt32>(1, device_->outputChannels());
            // Counted from what was delivered, not from what was asked for: 882 interleaved
            // samples on 2 channels are 441 frames.
            outputFrames_ += out.size() / channels;
            {
                // What a test listens to: the first channel, up to a minute of it.
                std::lock_guard lock(captureMutex_);
                if (capturing_) {
                    if (captureRate_ == 0.0)
                        captureRate_ = rate;
                    // At 44100 that is 2,646,000 samples. When the room is used up further sound
                    // is dropped and the beginning is kept, while the capture stays on.
                    const std::size_t room =
                        static_cast<std::size_t>(60 * (rate > 0 ? rate : 44100));
                    for (std::size_t i = 0; i < out.size() && captured_.size() < room;
                         i += channels)
                        captured_.push_back(out[i]);
                }
            }
            if (peak > outputPeak_)
                outputPeak_ = peak;
            if (peak > outputPeakSinceQuery_)
                outputPeakSinceQuery_ = peak;
        }
        if (device_->runningInputStreams() > 0) {
            const double rate = device_->inputSampleRate();
            const UInt32 channels = std::max<UInt32>(1, device_->inputChannels());
            // An unknown rate gives 80 frames, which is 10 ms at the 8000 that the phase step
            // below assumes; the two defaults must stay in step or the tone changes pitch.
            const auto frames = static_cast<UInt32>(rate > 0 ? rate / 100 : 80);
            input.resize(std::size_t(frames) * channels);
            for (UInt32 f = 0; f < frames; ++f) {
                const auto v = static_cast<float>(0.3 * std::sin(phase));
                // The phase is kept from round to round, so the tone runs on without a jump
                // between blocks. At 8000 a sample moves it by 440/8000, or 0.055 of a turn.
                phase += 2 * kPi * 440.0 / (rate > 0 ? rate : 8000.0);
                for (UInt32 c = 0; c < channels; ++c)
                    input[std::size_t(f) * channels + c] = v;
            }
            // Frames count as delivered only when the device accepts them, so "inputFrames" shows
            // what an input stream could receive.
            if (device_->pushInput(input.data(), frames))
                inputFrames_ += frames;
        }
        // A shorter delay is made up by rounds that hardly sleep. After a stop of 5 seconds that
        // would be some 500 rounds in a burst, so the clock is set anew instead and the missed
        // time is dropped.
        if (steady_clock::now() - next > seconds(1))
            next = steady_clock::now(); // fell far behind (a stopped debugger): do not race to
                                        // catch up
    }
}
