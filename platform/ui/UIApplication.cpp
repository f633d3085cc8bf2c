#include "UIApplication.h"

#include "Accessibility.h"
#include "AppStyle.h"
#include "PictureDecoder.h"
#include "QtRunLoop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QTimer>

namespace {

/// Return and Enter press the button that has the keyboard, as Space does: every button of
/// the app, not only a dialog's default one (the toolkit's own rule).
class ReturnPressesButtons : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled() || !button->isVisible())
            return false;
        if (!key->isAutoRepeat()) // held down, it presses once
            button->click();
        return true;
    }
};

} // namespace

// Qt lays the whole window out right to left when the translation in use says "RTL" here; the
// app's own translations say it, so the window mirrors even where Qt's own are not installed.
[[maybe_unused]] constexpr const char* kLayoutDirection[2] = QT_TRANSLATE_NOOP3(
    "QGuiApplication", "QT_LAYOUT_DIRECTION",
    "Translate this string to the string 'LTR' in left-to-right languages or to 'RTL' in "
    "right-to-left languages (such as Hebrew and Arabic) to get proper widget layout.");

void UIApplication::setUp(QApplication& app) {
    app.setApplicationName("Quilloras");
    app.setOrganizationName("Quilloras");
    // The same look on every desktop: Fusion under the app's own colours, fonts and frames.
    QApplication::setStyle(new AppStyle);
    QApplication::setPalette(AppStyle::appPalette());
    QApplication::setFont(AppStyle::appFont());
    // The numbers the client writes (counts, times) take the digits of the user's locale, and no
    // group separators, as its texts show them: "[12 of 2000] Load more ...".
    QLocale numbers = QLocale::system();
    numbers.setNumberOptions(numbers.numberOptions() | QLocale::OmitGroupSeparator);
    QLocale::setDefault(numbers);
    QtRunLoop::install();
    Accessibility::install();
    app.installEventFilter(new ReturnPressesButtons(&app));
}

int UIApplication::main(int argc, char** argv, std::function<void()> didFinishLaunching) {
    QApplication app(argc, argv);
    setUp(app);
    QTimer::singleShot(0, &app, [fn = std::move(didFinishLaunching)] {
        if (fn)
            fn();
    });
    const int status = app.exec();
    // Decodes under way end now, and nothing more is posted to the loop.
    PictureDecoder::shutdown();
    // Tasks still queued on the Qt loop die with the app; fall back to a plain loop.
    RunLoop::setMain(nullptr);
    return status;
}
