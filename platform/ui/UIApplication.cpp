#include "UIApplication.h"

#include "Accessibility.h"
#include "QtRunLoop.h"

#include "Log.h"
#include "Resources.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

QString UIApplication::styleSheet() {
    const auto path = Resources::pathFor("style.qss");
    if (!path) {
        QLOG_ERROR("style sheet style.qss is not shipped");
        return {};
    }
    QFile file(QString::fromStdString(path->string()));
    if (!file.open(QIODevice::ReadOnly)) {
        QLOG_ERROR("cannot read the style sheet %s", path->c_str());
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

void UIApplication::setUp(QApplication& app) {
    app.setApplicationName("Quilloras");
    app.setOrganizationName("Quilloras");
    app.setStyle("Fusion"); // the same look on every desktop; the style sheet does the rest
    app.setStyleSheet(styleSheet());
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
