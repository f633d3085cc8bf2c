// PortAudio probes ALSA's devices and the JACK server when it starts. On a machine where they
// are missing, both libraries complain on standard error; the program keeps that chatter in
// its diagnostic trace and out of the terminal.
#include "AudioDevice.h"

#include "Log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(PortAudioProbing, SoundLibrariesComplainOnlyIntoTheTrace) {
    // A default device on a card that does not exist, and a JACK server nobody runs: both
    // libraries have something to complain about on any machine.
    const auto config = std::filesystem::temp_directory_path() /
                        ("quilloras-alsa-missing-" + std::to_string(::getpid()) + ".conf");
    std::ofstream(config) << "pcm.!default { type plug slave.pcm \"quilloras_missing\" }\n";
    ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    ::setenv("JACK_DEFAULT_SERVER", ("quilloras-none-" + std::to_string(::getpid())).c_str(), 1);
    ::unsetenv("JACK_NO_START_SERVER");

    std::vector<std::string> trace;
    Log::setEnabled(true);
    Log::setSink([&](std::string_view line) { trace.emplace_back(line); });
    testing::internal::CaptureStderr();
    AudioDeviceBackend::usePortAudio();
    AudioDeviceClient client;
    std::unique_ptr<AudioDeviceStream> stream;
    const OSStatus status =
        AudioDeviceBackend::current()->openStream(false, 44100, 2, client, stream);
    const std::string terminal = testing::internal::GetCapturedStderr();
    Log::setSink({});
    Log::setEnabled(false);
    std::filesystem::remove(config);

    EXPECT_NE(status, noErr) << "there is no card 7";
    EXPECT_EQ(terminal, "") << "the libraries wrote to the terminal";
    bool alsaTraced = false;
    bool failureLogged = false;
    for (const auto& line : trace) {
        alsaTraced |= line.rfind("ALSA ", 0) == 0;
        failureLogged |= line.find("can't open the output device") != std::string::npos;
    }
    EXPECT_TRUE(alsaTraced) << "ALSA's messages belong in the trace";
    EXPECT_TRUE(failureLogged) << "the failure itself is an error line";
    // No JACK server was started for the probe.
    EXPECT_STREQ(std::getenv("JACK_NO_START_SERVER"), "1");
}

} // namespace
