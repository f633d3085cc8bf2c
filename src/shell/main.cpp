#include "Properties.h"
#include "QuillorasAppDelegate.h"

#include "Log.h"
#include "UIApplication.h"
#include "UIWindow.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv) {
    // The protocol's field-by-field trace is for whoever debugs an exchange, not for every run.
    Log::enableFromEnvironment("QUILLORAS_DEBUG");
    std::unique_ptr<UIWindow> window;
    std::shared_ptr<QuillorasAppDelegate> delegate;
    return UIApplication::main(argc, argv, [&] {
        QLOG_INFO("quilloras %s: content server %s",
                  Properties::sharedInstance().propertyForKey("103").value_or("?").c_str(),
                  Properties::sharedInstance().propertyForKey("104").value_or("(none)").c_str());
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
