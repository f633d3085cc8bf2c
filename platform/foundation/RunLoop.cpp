#include "RunLoop.h"

#include "Log.h"
#include "PlainRunLoop.h"

#include <exception>
#include <mutex>
#include <utility>

namespace {

std::mutex gMainMutex;
std::unique_ptr<RunLoop> gMain;

} // namespace

RunLoop& RunLoop::main() {
    std::lock_guard lock(gMainMutex);
    if (!gMain)
        gMain = std::make_unique<PlainRunLoop>();
    return *gMain;
}

void RunLoop::setMain(std::unique_ptr<RunLoop> loop) {
    if (auto* plain = dynamic_cast<PlainRunLoop*>(loop.get()))
        plain->bindToCurrentThread();
    std::unique_ptr<RunLoop> previous;
    {
        std::lock_guard lock(gMainMutex);
        previous = std::exchange(gMain, std::move(loop));
    }
    // The old loop (and whatever its pending tasks hold) goes outside the lock, since those
    // destructors may ask for the main loop themselves.
    previous.reset();
}

void RunLoop::giveUpWaits() {
    giveUps_.fetch_add(1);
    // Wakes a loop that sleeps in its wait, so that it looks at once.
    post([] {});
}

void RunLoop::giveUpAllWaits() {
    endingWaits_.store(true);
    giveUpWaits();
}

void RunLoop::runGuarded(const Task& task) {
    try {
        task();
    } catch (const std::exception& e) {
        QLOG_ERROR("run loop task threw: %s", e.what());
    } catch (...) {
        QLOG_ERROR("run loop task threw");
    }
}
