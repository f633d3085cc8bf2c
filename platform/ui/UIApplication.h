#pragma once

#include <functional>

class QApplication;

/// Start-up of the Qt application the way the app runs it.
class UIApplication {
  public:
    /// Prepares a running QApplication: the dark look (AppStyle), the Qt run loop installed as
    /// RunLoop::main(), and the quit-on-last-window rule. Tests call this on their own app.
    static void setUp(QApplication& app);

    /// The program's main: makes the QApplication, sets it up, calls didFinishLaunching once
    /// the event loop runs, and returns the loop's exit status (see QCoreApplication::exit).
    static int main(int argc, char** argv, std::function<void()> didFinishLaunching);
};
