#include "QuillorasAppDelegate.h"

#include "UIApplication.h"
#include "UIWindow.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv) {
    std::unique_ptr<UIWindow> window;
    std::shared_ptr<QuillorasAppDelegate> delegate;
    return UIApplication::main(argc, argv, [&] {
        // Both go before the application object does.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] {
            delegate.reset();
            window.reset();
        });
        window = std::make_unique<UIWindow>();
        delegate = std::make_shared<QuillorasAppDelegate>(window.get());
        delegate->applicationDidFinishLaunching();
    });
}
