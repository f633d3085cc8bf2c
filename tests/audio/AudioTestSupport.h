#pragma once

#include "AudioDevice.h"
#include "PlainRunLoop.h"
#include "VirtualAudioDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace audiotest {

/// A scratch directory whose name holds a space, removed afterwards.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

/// Interleaved samples of a sine at the given level, identical on every channel.
std::vector<float> sine(double rate, unsigned channels, std::size_t frames, double hz = 440,
                        float level = 0.5f);

/// Writes a file through libsndfile; format is an SF_FORMAT_* combination.
void writeSoundFile(const std::string& path, int format, double rate, unsigned channels,
                    const std::vector<float>& interleaved);
void writeWav(const std::string& path, double rate, unsigned channels,
              const std::vector<float>& interleaved);
/// An MP3 (MPEG layer III) of a sine.
void writeMp3(const std::string& path, double rate, unsigned channels, std::size_t frames);
/// A one-track standard MIDI file playing a few notes of about a second in all.
std::vector<unsigned char> midiBytes();
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> readBytes(const std::string& path);

/// Each test gets a fresh plain main run loop and a fresh virtual device.
class AudioTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    /// Pulls frames in device-sized steps, draining the main loop after each, until the
    /// output stops or the limit is reached. Returns every sample pulled.
    std::vector<float> playOut(std::size_t maxFrames, unsigned step = 512);
    /// Pushes frames to the input in steps, draining the main loop after each.
    void pushIn(const std::vector<float>& interleaved, unsigned channels, unsigned step = 400);

    PlainRunLoop* loop = nullptr;
    VirtualAudioDevice* device = nullptr;
    ScratchDir scratch;
};

} // namespace audiotest
