// The real device path: PortAudio on ALSA, whose default device is pointed at ALSA's null
// plugin, a device that takes and gives audio as fast as it is asked (no sound card needed).
#include "AudioModule.h"

#include "AudioDevice.h"
#include "AudioQueue.h"

#include "Directories.h"
#include "PlainRunLoop.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

class PortAudioPathTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        config_ = new std::filesystem::path(
            std::filesystem::temp_directory_path() /
            ("quilloras-alsa-null-" + std::to_string(::getpid()) + ".conf"));
        std::ofstream(*config_) << "pcm.!default { type null }\nctl.!default { type hw card 0 }\n";
        // Read by ALSA when PortAudio first starts, which happens in these tests only.
        ::setenv("ALSA_CONFIG_PATH", config_->c_str(), 1);
    }
    static void TearDownTestSuite() {
        std::filesystem::remove(*config_);
        delete config_;
    }

    void SetUp() override {
        auto l = std::make_unique<PlainRunLoop>();
        l->useRealClock(true);
        loop = l.get();
        RunLoop::setMain(std::move(l));
        AudioDeviceBackend::usePortAudio();
        dir =
            std::filesystem::temp_directory_path() / ("quilloras pa " + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        Directories::redirect(dir, dir);
    }
    void TearDown() override {
        Directories::reset();
        std::filesystem::remove_all(dir);
    }

    /// Runs the main loop until the condition holds or ten seconds have passed.
    bool runUntil(const std::function<bool()>& condition) {
        bool late = false;
        const auto timer = loop->addTimer(std::chrono::seconds(10), false, [&] { late = true; });
        loop->waitFor([&] { return late || condition(); });
        loop->cancelTimer(timer);
        return condition();
    }

    static std::filesystem::path* config_;
    PlainRunLoop* loop = nullptr;
    std::filesystem::path dir;
};

std::filesystem::path* PortAudioPathTest::config_ = nullptr;

TEST_F(PortAudioPathTest, PlaysToTheEndAndRecordsOnTheDefaultDevice) {
    const std::string tone = (dir / "test.mp3").string();
    {
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(tone.c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        // Long enough that the null device, faster than real time, is still playing it when
        // the start returns.
        std::vector<float> s(4 * 8000);
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = float(0.3 * std::sin(i * 0.1));
        sf_writef_float(f, s.data(), sf_count_t(s.size()));
        sf_close(f);
    }

    AudioModule module;
    struct Screen : AudioModuleDelegate {
        int stopped = 0;
        void playbackQueueStopped() override { ++stopped; }
    } screen;
    module.setDelegate(&screen);
    module.playFile(tone);
    ASSERT_TRUE(module.isRunning()) << "the default device did not start";
    EXPECT_TRUE(runUntil([&] { return screen.stopped == 1; }));
    EXPECT_FALSE(module.isRunning());

    module.recordToFile("recordedFile.wav");
    ASSERT_TRUE(module.audioRecorder().IsRunning());
    EXPECT_TRUE(runUntil([&] { return module.audioRecorder().mPacketsWritten.load() >= 801; }));
    module.stopAllAudio();
    EXPECT_FALSE(module.isRunning());
    const SInt64 packets = module.audioRecorder().mPacketsWritten.load();
    EXPECT_EQ(packets % 801, 0);
    EXPECT_EQ(std::filesystem::file_size(dir / "recordedFile.wav"),
              44u + std::uintmax_t(packets) * 2 * module.audioRecorder().mFormat.mChannelsPerFrame);
    module.setDelegate(nullptr);
}

} // namespace
