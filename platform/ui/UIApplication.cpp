#include "UIApplication.h"

#include "Accessibility.h"
#include "AppStyle.h"
#include "QtRunLoop.h"

#include <QApplication>
#include <QTimer>

void UIApplication::setUp(QApplication& app) {
    app.setApplicationName("Quilloras");
    app.setOrganizationName("Quilloras");
    // The same look on every desktop: Fusion under the app's own colours, fonts and frames.
    QApplication::setStyle(new AppStyle);
    QApplication::setPalette(AppStyle::appPalette());
    QApplication::setFont(AppStyle::appFont());
    QtRunLoop::install();
    Accessibility::install();
}

int UIApplication::main(int argc, char** argv, std::function<void()> didFinishLaunching) {
    QApplication app(argc, argv);
    setUp(app);
    QTimer::singleShot(0, &app, [fn = std::move(didFinishLaunching)] {
        if (fn)
            fn();
    });
    const int status = app.exec();
    // Tasks still queued on the Qt loop die with the app; fall back to a plain loop.
    RunLoop::setMain(nullptr);
    return status;
}
