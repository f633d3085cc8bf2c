#include "CommunicationManager.h"
#include "Properties.h"
#include "QuillorasAppDelegate.h"
#include "Translations.h"

#include "Log.h"
#include "UIApplication.h"
#include "UIWindow.h"

#include "QuillorasVersion.h"

#include <QApplication>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define QUILLORAS_CHECK_LEAKS_AT_END 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define QUILLORAS_CHECK_LEAKS_AT_END 1
#endif
#endif

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr const char* kUsage =
    "usage: quilloras [--help] [--version]\n"
    "\n"
    "Browses the ringtone and wallpaper catalogue of the content server named in the settings\n"
    "(the reference server on http://127.0.0.1:8642 unless changed). Qt's own options, such as\n"
    "-platform, are understood as in every Qt program.\n"
    "\n"
    "Its own texts are in the desktop's language: the first of these environment variables\n"
    "that is set chooses it, as in every program of the desktop:\n"
    "  LANGUAGE     a list of languages in order of preference, such as fr:de\n"
    "  LC_ALL       the whole locale, such as de_DE.UTF-8\n"
    "  LC_MESSAGES  the language of messages\n"
    "  LANG         the locale for everything not set otherwise\n"
    "Translations: German (de), French (fr), Spanish (es), Japanese (ja), Arabic (ar); any\n"
    "other language shows the English texts. The catalogue's own texts are the server's and\n"
    "are shown as it sends them.\n";

} // namespace

int main(int argc, char** argv) {
    // Answered before any window or toolkit state exists, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("quilloras " QUILLORAS_VERSION);
            return 0;
        }
    }

    // The protocol's field-by-field trace is for whoever debugs an exchange, not for every run.
    Log::enableFromEnvironment("QUILLORAS_DEBUG");

    std::unique_ptr<UIWindow> window;
    std::shared_ptr<QuillorasAppDelegate> delegate;
    const int status = UIApplication::main(argc, argv, [&] {
        // Before any window: every text made from here on is in the user's language.
        Translations::install(*qApp);
        QLOG_INFO("quilloras %s: content server %s",
                  Properties::sharedInstance().propertyForKey("103").value_or("?").c_str(),
                  Properties::sharedInstance().propertyForKey("104").value_or("(none)").c_str());
        // Both go before the application object does. A search still waiting for a stalled
        // server is abandoned first: quitting never waits for it.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] {
            CommunicationManager::endBackgroundExchanges();
            delegate.reset();
            window.reset();
        });
        window = std::make_unique<UIWindow>();
        delegate = std::make_shared<QuillorasAppDelegate>(window.get());
        delegate->applicationDidFinishLaunching();
    });
#ifdef QUILLORAS_CHECK_LEAKS_AT_END
    // The sanitizer build looks for leaks here, once everything of ours is gone, rather than
    // after the toolkit's own static teardown: Qt's D-Bus thread, which the accessibility
    // bridge starts, now and then loses its thread data while it stops at exit (152 bytes that
    // none of our code allocates). What leaks from here on is not looked at again.
    __lsan_do_leak_check();
#endif
    return status;
}
