// Machines whose ALSA configuration lists no usable default device: PortAudio's enumeration
// would abort the process there, so the backend must tell "no device" first. Each case runs in
// a fresh child process, since ALSA reads its configuration once per process.
#include "AlsaDevices.h"
#include "AudioDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

class AlsaDevicesTest : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove(config_, ec);
    }

    /// A configuration file with that text, to point ALSA_CONFIG_PATH at.
    const std::filesystem::path& config(const std::string& text) {
        config_ = std::filesystem::temp_directory_path() /
                  ("quilloras-alsa-" + std::to_string(::getpid()) + ".conf");
        std::ofstream(config_) << text;
        return config_;
    }

    std::filesystem::path config_;
};

class NullStreamClient : public AudioDeviceClient {};

TEST_F(AlsaDevicesTest, OnlyAConfigurationWithADefaultOrDmixDeviceIsEnumerated) {
    const struct {
        const char* text;
        bool safe;
    } cases[] = {
        {"", false},                            // no device at all
        {"pcm.tone { type null }\n", false},    // every device opens
        {"pcm.null { type null }\n", false},    // only a plugin PortAudio skips
        {"pcm.!default { type null }\n", true}, // the test set-up of the suite
        {"pcm.dmix { type null }\npcm.x { type null }\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = config(c.text).string();
        EXPECT_EXIT(
            {
                ::setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
                std::_Exit(alsaEnumerationIsSafe() ? 0 : 1);
            },
            ::testing::ExitedWithCode(c.safe ? 0 : 1), "");
    }
}

TEST_F(AlsaDevicesTest, AnEmptyConfigurationMeansNoDeviceAndTheProcessLives) {
    const std::string path = config("").string();
    EXPECT_EXIT(
        {
            ::setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
            AudioDeviceBackend::usePortAudio();
            NullStreamClient client;
            std::unique_ptr<AudioDeviceStream> stream;
            const OSStatus out =
                AudioDeviceBackend::current()->openStream(false, 8000, 1, client, stream);
            const OSStatus in =
                AudioDeviceBackend::current()->openStream(true, 8000, 1, client, stream);
            const bool noDevice = out == kAudioHardwareBadDeviceError &&
                                  in == kAudioHardwareBadDeviceError && !stream &&
                                  AudioDeviceBackend::current()->inputChannelCount() == 0;
            std::_Exit(noDevice ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "");
}

} // namespace
