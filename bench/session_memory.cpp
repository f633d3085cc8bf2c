// Resident memory of the app after a session as a user has one, read from outside the process:
// the app (quilloras-e2e, the shipped program with the automation channel) against the
// reference server, every category of the demo catalogue opened and 20 tones previewed through
// the window (the MIDI ones among them), then left idle. Prints the app's VmRSS right after the
// last preview, its VmHWM, and its VmRSS once the MIDI synthesiser's idle delay has passed.
//
//   session_memory [IDLE_SECONDS [APP]]   seconds to leave the app idle before the last reading
//                                         (default 35: past the synthesiser's 30 s delay); APP
//                                         another build of quilloras-e2e to measure
//
// It uses the end-to-end suite's AppSession, so it runs as a GoogleTest program: its one test
// fails when the session could not be had, and the figures are its output.
#include "AppSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

using namespace std::chrono;

namespace {

int gIdleSeconds = 35;
std::string gApp;

/// A field of /proc/PID/status in KiB; -1 when it is not there.
long statusKiB(qint64 pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return -1;
}

double mib(long kib) {
    return double(kib) / 1024.0;
}

void open(AppProcess& app, int row, const std::string& title) {
    ASSERT_TRUE(app.tapRow(row));
    app.waitFor([&](const Screen& s) { return s.title == title && s.rowCount() > 0; });
}

/// Taps each tone row in turn and waits until its sound reaches the sound card.
void previewAll(AppProcess& app, int rows, int& previews) {
    for (int row = 0; row < rows; ++row) {
        const double before = app.audio()["outputFrames"].toDouble();
        ASSERT_TRUE(app.scrollTo(row));
        ASSERT_TRUE(app.tapRow(row));
        bool matched = false;
        app.waitForAny(
            [&](const Screen&) { return app.audio()["outputFrames"].toDouble() > before + 4000; },
            seconds(20), &matched);
        ASSERT_TRUE(matched) << "the preview of row " << row << " was not heard";
        ++previews;
    }
}

TEST(SessionMemory, EveryCategoryAndTwentyPreviews) {
    E2eWorld world;
    LaunchOptions options;
    if (!gApp.empty())
        options.command = {gApp};
    auto app = world.launch(options);
    app->waitFor(
        [](const Screen& s) { return s.title == "Main Menu" && s.rowCount() == kMainRows; });
    int previews = 0;

    open(*app, kRingtones, "Ringtones");
    previewAll(*app, 9, previews);
    ASSERT_TRUE(app->back());

    open(*app, kWallpapers, "Wallpapers");
    ASSERT_TRUE(app->back());

    open(*app, kThemes, "Browse");
    open(*app, 0, "Classic rings");
    previewAll(*app, 3, previews);
    ASSERT_TRUE(app->back());
    open(*app, 1, "Melodies");
    previewAll(*app, 8, previews);
    ASSERT_TRUE(app->back());
    open(*app, 2, "Personalise");
    ASSERT_TRUE(app->back());
    ASSERT_TRUE(app->back());

    open(*app, kMore, "More");
    open(*app, 2, "Large categories");
    open(*app, 0, "10,000 tones");
    ASSERT_TRUE(app->back());
    open(*app, 1, "2,000 pictures");
    ASSERT_TRUE(app->back());
    ASSERT_TRUE(app->back());
    ASSERT_TRUE(app->back());
    app->waitFor(
        [](const Screen& s) { return s.title == "Main Menu" && s.rowCount() == kMainRows; });
    ASSERT_EQ(previews, 20);

    const long rss = statusKiB(app->pid(), "VmRSS");
    const long hwm = statusKiB(app->pid(), "VmHWM");
    std::this_thread::sleep_for(seconds(gIdleSeconds));
    const long idle = statusKiB(app->pid(), "VmRSS");
    std::printf("session_memory: after the session VmRSS %.2f MiB, VmHWM %.2f MiB; after %d s "
                "idle VmRSS %.2f MiB\n",
                mib(rss), mib(hwm), gIdleSeconds, mib(idle));
    std::fflush(stdout);
    EXPECT_EQ(app->quit(), 0);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1)
        gIdleSeconds = std::atoi(argv[1]);
    if (argc > 2)
        gApp = argv[2];
    return RUN_ALL_TESTS();
}
