/*
 * Builds a small but complete application for each test and takes it apart again, so that a test
 * just scripts the server, pushes a screen and presses its buttons. The QApplication is made once
 * per process, while the directories, settings, window and delegate are made anew in SetUp and
 * released in TearDown. The reply builders turn values into stream bodies for the server to
 * return. Nothing here runs the event loop in the background, so a test has to call settle() or
 * settleUntil() before it checks what a screen did.
 */
#pragma once

// What every media screen test stands on: one offscreen QApplication, the window with a
// navigation stack over a plain root screen, the application delegate with an audio module on
// the virtual device, its own directories (documents, temporary, pictures) and a settings store
// pointing at a MediaScreensServer on loopback.

#include "MediaScreensServer.h"

#include "AudioModule.h"
#include "Properties.h"
#include "QuillorasAppDelegate.h"
#include "ResponseWriter.h"
#include "UtilitiesUI.h"

#include "AudioDevice.h"
#include "Directories.h"
#include "Files.h"
#include "LoadingSheet.h"
#include "RunLoop.h"
#include "UIActionSheet.h"
#include "UIAlertView.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UINavigationController.h"
#include "UIView.h"
#include "UIWindow.h"
#include "VirtualAudioDevice.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mediatest {

// QApplication keeps referring to argc and argv for as long as it lives, so all three are static.
// The object is never deleted and serves every test in the process.
inline QApplication& application() {
    static int argc = 1;
    static char name[] = "media-screens-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // The platform is read while this object is constructed, so the variable has to be set
        // before. The 0 passed with it keeps a value already in the environment, which lets a
        // developer choose a visible platform.
        auto* a = new QApplication(argc, argv);
        UIApplication::setUp(*a);
        return a;
    }();
    return *app;
}

/// Runs the Qt loop for a moment: posted tasks, finished transitions and appearances.
inline void settle(int rounds = 5) {
    // Handling one event can post another, hence the rounds. The 20 ms is an upper limit and not a
    // wait: a round ends early when nothing is pending, so slow work on other threads needs
    // settleUntil().
    for (int i = 0; i < rounds; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::sendPostedEvents();
    }
}

/// Runs the Qt loop until the condition holds or a generous limit passes; returns the condition.
inline bool settleUntil(const std::function<bool()>& condition, int limitMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns at once and one
    // met during the last pass still counts.
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        // The short sleep keeps the loop from spinning and gives other threads time to make
        // progress.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/// The encoded bytes of a picture of that size (PNG unless told otherwise).
inline std::string pictureBytes(int width, int height, const char* format = "PNG") {
    // A small landscape (sky, sun, hills), so a screenshot shows what a user would see.
    QImage image(width, height, QImage::Format_RGB32);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is saved. All positions are fractions of the size, which makes the scene fit any
        // picture.
        QPainter p(&image);
        QLinearGradient sky(0, 0, 0, height);
        sky.setColorAt(0, QColor(30, 60, 140));
        sky.setColorAt(0.6, QColor(240, 140, 90));
        sky.setColorAt(1, QColor(250, 210, 120));
        p.fillRect(image.rect(), sky);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 230, 150));
        p.drawEllipse(QPointF(width * 0.7, height * 0.45), width * 0.12, width * 0.12);
        p.setBrush(QColor(40, 90, 60));
        // The hills are ellipses centred below the bottom edge, so just their tops show. At a
        // height of 480 this one is centred at 504 with a radius of 144 and rises to 360.
        p.drawEllipse(QPointF(width * 0.2, height * 1.05), width * 0.8, height * 0.3);
        p.setBrush(QColor(25, 70, 45));
        p.drawEllipse(QPointF(width * 0.9, height * 1.1), width * 0.7, height * 0.3);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

/// A WAVE file of 8000 Hz 16-bit mono PCM with `frames` samples of a square wave.
inline std::string wavBytes(std::uint32_t frames) {
    // WAVE stores its numbers with the lowest byte first, so the bytes are pushed in that order
    // whatever the machine uses.
    auto le32 = [](std::string& s, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s.push_back(char((v >> (8 * i)) & 0xff));
    };
    auto le16 = [](std::string& s, std::uint16_t v) {
        s.push_back(char(v & 0xff));
        s.push_back(char(v >> 8));
    };
    std::string s = "RIFF";
    // The size counts everything after this field: 4 bytes for WAVE, 24 for the format chunk and 8
    // for the data header make 36, plus two bytes a sample. 8000 frames give 36 + 16000 = 16036.
    le32(s, 36 + frames * 2);
    s += "WAVEfmt ";
    // The format chunk is 16 bytes long: PCM, one channel, 8000 samples a second, 16000 bytes a
    // second, 2 bytes a frame and 16 bits a sample. The rates have to agree with each other if one
    // of them is changed.
    le32(s, 16);
    le16(s, 1);
    le16(s, 1);
    le32(s, 8000);
    le32(s, 16000);
    le16(s, 2);
    le16(s, 16);
    s += "data";
    le32(s, frames * 2);
    // The sign flips every 10 samples, so a period is 20 samples, or 400 Hz at this rate. The
    // negative half is stored as its 16-bit two's complement, 57536.
    for (std::uint32_t i = 0; i < frames; ++i)
        le16(s, (i / 10) % 2 ? 8000 : std::uint16_t(-8000));
    return s;
}

/// Reply bodies in the server's stream format.
namespace reply {
inline std::string tone(const std::string& passbackId, const std::string& title,
                        std::int32_t contentType, const std::string& file) {
    // The fields have to be written in this order. The leading 0 is shared by all the builders
    // here except error(), which starts with 1 and then gives the message.
    ResponseWriter w;
    w.integer(0)
        .integer(contentType)
        .integer(10)
        .string(passbackId)
        .string(title)
        .string("desc")
        .string("2009")
        .flag(true)
        .integer(3)
        .integer(7)
        .flag(false)
        .string("a")
        .string("b")
        .string("c")
        .string("wav")
        .string("tones")
        .integer(30)
        .data(file);
    return std::move(w).take();
}
inline std::string toneInfo(std::int32_t maxRecordTime, std::int32_t themeImageId) {
    ResponseWriter w;
    // No theme file is sent along: the data field is written as absent, not left out, so the reply
    // keeps its shape.
    w.integer(0)
        .integer(1000)
        .integer(maxRecordTime)
        .string("ref")
        .string("Theme")
        .integer(themeImageId)
        .data(std::nullopt);
    return std::move(w).take();
}
inline std::string upload(const std::string& voiceKey, const std::string& tempKey,
                          const std::string& file) {
    ResponseWriter w;
    w.integer(0).string("ok").string(voiceKey).string(tempKey).data(file);
    return std::move(w).take();
}
inline std::string image(const std::string& passbackId, const std::string& previewExtension,
                         const std::string& targetExtension, const std::string& file) {
    ResponseWriter w;
    w.integer(0)
        .integer(314)
        .integer(5)
        .string(passbackId)
        .string("Wallpaper")
        .string("d")
        .string("c");
    // Six filler strings hold the places between the description fields and the two extensions,
    // which would otherwise move forward.
    for (int i = 0; i < 6; ++i)
        w.string("s");
    w.string(previewExtension)
        .string(targetExtension)
        .string("x")
        .string("y")
        .string("z")
        .data(file);
    return std::move(w).take();
}
inline std::string text(const std::string& value) {
    ResponseWriter w;
    w.integer(0).string(value);
    return std::move(w).take();
}
inline std::string gift(const std::string& text) {
    ResponseWriter w;
    w.integer(0).string("G1").string(text);
    return std::move(w).take();
}
inline std::string survey(const std::string& prompt,
                          const std::vector<std::pair<std::string, std::string>>& choices) {
    ResponseWriter w;
    // The number of choices comes before the pairs. Two choices write a 2 and then four strings,
    // and an empty list writes a 0 and nothing after it.
    w.integer(0).string("7").string(prompt).integer(std::int64_t(choices.size()));
    for (auto& [code, label] : choices)
        w.string(code).string(label);
    return std::move(w).take();
}
inline std::string error(const std::string& message) {
    ResponseWriter w;
    w.integer(1).string(message);
    return std::move(w).take();
}
} // namespace reply

/// Whether the button shows that picture of the resources in its normal state.
inline bool shows(UIButton* button, const char* picture) {
    // A picture missing from the resources makes this false, so it cannot pass by matching a
    // button that has no picture either.
    const UIImage expected = UIImage::imageNamed(picture);
    return button && !expected.isNull() &&
           button->imageForState(UIControlState::Normal).image() == expected.image();
}

class MediaScreensTest : public ::testing::Test {
  protected:
    // Directories and settings are redirected before the window and delegate exist, so whatever
    // those read or write stays inside this test's own directory.
    void SetUp() override {
        application();
        // Without animations a push or a dismissal does not have to be waited out.
        UIView::setAnimationsEnabled(false);
        // The process id separates test programs running side by side, and the counter separates
        // the tests in one of them. The third test of process 4711 gets a name ending in 4711-2.
        static std::atomic<int> counter{0};
        root_ = std::filesystem::temp_directory_path() /
                ("quilloras-media-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(root_);
        for (auto dir : {"documents", "temp", "pictures"})
            std::filesystem::create_directories(root_ / dir);
        Directories::redirect(root_ / "documents", root_ / "temp", root_ / "pictures");
        // The fixture does not create this settings file. The path is changed before the shared
        // instance is dropped, so the instance fetched next carries nothing over from an earlier
        // test.
        Properties::setPropertiesFilePath(root_ / "no-settings.plist");
        Properties::resetSharedInstance();
        Properties& p = Properties::sharedInstance();
        p.updatePropertiesFrom({{"104", server.url("/catalogue")},
                                {"uploadserver", server.url("/upload")},
                                {"shareFromAddress", "Quilloras"},
                                {"shareEmailMessage", "A tone for you"}});
        p.setSubscriberId("S1");

        // The virtual device is selected before the audio module is made, so the module does not
        // start out on real hardware.
        device = &AudioDeviceBackend::useVirtual();
        window = std::make_unique<UIWindow>();
        delegate = std::make_shared<QuillorasAppDelegate>(window.get());
        delegate->setAudioModule(std::make_unique<AudioModule>());
        rootScreen = std::make_shared<UIViewController>();
        nav = UINavigationController::create(rootScreen);
        delegate->setNavController(nav);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        settle();
    }

    // Releases things in dependency order: open alerts and sheets, then sound, then the pushed
    // screens, and the window and delegate last. The settings and directories are reset after
    // that, while the loop has already been run for any late work.
    void TearDown() override {
        for (auto& alert : UIAlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        for (auto& sheet : UIActionSheet::visibleActionSheets())
            sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
        settle();
        // A test may have removed the delegate or its audio module, so both are checked before the
        // sound is stopped.
        if (delegate && delegate->hasAudioModule())
            delegate->audioModule().stopAllAudio();
        nav->popToRootViewControllerAnimated(false);
        settle();
        window.reset();
        nav.reset();
        rootScreen.reset();
        delegate.reset();
        settle();
        AudioDeviceBackend::usePortAudio();
        Properties::resetSharedInstance();
        Properties::setPropertiesFilePath(std::nullopt);
        Directories::reset();
        std::filesystem::remove_all(root_);
    }

    /// Pushes a screen and lets it appear.
    void push(const std::shared_ptr<UIViewController>& screen) {
        nav->pushViewController(screen, false);
        settle();
    }

    // A QPointer turns null by itself when its alert is deleted, so a result kept across settle()
    // has to be checked again before use.
    std::vector<QPointer<UIAlertView>> alerts() const { return UIAlertView::visibleAlerts(); }
    std::vector<std::string> alertMessages() const {
        std::vector<std::string> out;
        for (auto& a : alerts())
            out.push_back(a->message());
        return out;
    }
    /// Presses a button of the newest alert and lets the screens react.
    void pressAlert(int index) {
        // A failed ASSERT leaves just this helper and not the test that called it, so the test
        // carries on after the failure is recorded.
        auto all = alerts();
        ASSERT_FALSE(all.empty());
        all.back()->pressButtonAtIndex(index);
        settle();
    }
    QPointer<UIActionSheet> sheet() const {
        auto all = UIActionSheet::visibleActionSheets();
        return all.empty() ? nullptr : all.back();
    }
    void pressSheet(int index) {
        auto s = sheet();
        ASSERT_TRUE(s);
        s->pressButtonAtIndex(index);
        settle();
    }
    bool loadingShowing() const {
        return delegate->loadingView() && delegate->loadingView()->isShowing();
    }

    /// Speaks into the virtual microphone: a tone of that many seconds and that pitch, in
    /// device-sized steps.
    void speak(double seconds, double hz = 440.0) {
        // Rate and channels come from the device, so a recording must already be running. Without
        // one the rate is 0 and the helper fails before it divides by it.
        const double rate = device->inputSampleRate();
        const unsigned channels = device->inputChannels();
        ASSERT_GT(rate, 0.0) << "no recording runs";
        const std::size_t frames = std::size_t(rate * seconds);
        const unsigned step = 400;
        std::vector<float> block(std::size_t(step) * channels);
        // Whole blocks are pushed, so the length is rounded up to the next 400 frames. One second
        // at 44100 Hz takes 111 blocks, which is 44400 frames.
        for (std::size_t done = 0; done < frames; done += step) {
            // Samples are interleaved and the same value goes to each channel. The phase is taken
            // from done + i, so the wave runs on without a jump between blocks.
            for (unsigned i = 0; i < step; ++i)
                for (unsigned c = 0; c < channels; ++c)
                    block[i * channels + c] =
                        0.4f * float(std::sin(2 * M_PI * hz * double(done + i) / rate));
            device->pushInput(block.data(), step);
            // One round after each block lets the screens follow the recording as it grows.
            settle(1);
        }
    }

    std::filesystem::path documents() const { return root_ / "documents"; }
    std::filesystem::path temporary() const { return root_ / "temp"; }
    std::filesystem::path pictures() const { return root_ / "pictures"; }

    // Declared first and therefore destroyed last, so the server outlives the other members.
    MediaScreensServer server;
    // Not owned here: SetUp takes the address of the device the audio backend hands out.
    VirtualAudioDevice* device = nullptr;
    std::unique_ptr<UIWindow> window;
    std::shared_ptr<QuillorasAppDelegate> delegate;
    std::shared_ptr<UIViewController> rootScreen;
    std::shared_ptr<UINavigationController> nav;

  private:
    std::filesystem::path root_;
};

} // namespace mediatest
