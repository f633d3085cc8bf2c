/*
 * Makes the sound and MIDI fixtures for the audio tests and drives a virtual device by hand, so
 * playback and recording need no sound card. Sample generators feed the libsndfile writers, and
 * raw bytes go straight to and from disk. The fixture's set-up installs a run loop and a device,
 * which the playing and recording helpers then step in turn, draining the loop so that queued work
 * runs between blocks.
 */
#include "AudioTestSupport.h"

#include "RunLoop.h"

#include <sndfile.h>

#include <fstream>
#include <random>

namespace audiotest {

ScratchDir::ScratchDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("quilloras audio test " + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
    // Replaces the mode create_directories left, so only the owner can list or enter the
    // directory.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
}

ScratchDir::~ScratchDir() {
    // The error_code overload reports a failed removal through ec instead of throwing, which in a
    // destructor would end the process.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<float> sine(double rate, unsigned channels, std::size_t frames, double hz,
                        float level) {
    std::vector<float> out(frames * channels);
    for (std::size_t f = 0; f < frames; ++f) {
        // The phase comes from the frame index, not a running sum, so rounding doesn't build up
        // over long tones.
        const auto v = float(level * std::sin(2 * M_PI * hz * double(f) / rate));
        for (unsigned c = 0; c < channels; ++c)
            out[f * channels + c] = v;
    }
    return out;
}

void writeSoundFile(const std::string& path, int format, double rate, unsigned channels,
                    const std::vector<float>& interleaved) {
    SF_INFO info{};
    info.samplerate = int(rate);
    info.channels = int(channels);
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // A failed assertion returns from this function only; the calling test goes on without the
    // file.
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // Counts frames, not samples: 800 samples in 2 channels are 400 frames.
    sf_writef_float(f, interleaved.data(), sf_count_t(interleaved.size() / channels));
    sf_close(f);
}

void writeWav(const std::string& path, double rate, unsigned channels,
              const std::vector<float>& interleaved) {
    writeSoundFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, channels, interleaved);
}

void writeMp3(const std::string& path, double rate, unsigned channels, std::size_t frames) {
    writeSoundFile(path, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, rate, channels,
                   sine(rate, channels, frames));
}

std::vector<unsigned char> midiBytes() {
    // Division 96 ticks per quarter note at the default 120 bpm: 96 ticks = 0.5 s.
    static const unsigned char bytes[] = {
        'M',  'T',  'h',  'd',  0, 0, 0, 6,  0, 0, 0, 1, 0, 96, // format 0, one track
        'M',  'T',  'r',  'k',  0, 0, 0, 23,                    // 23 bytes of events
        0x00, 0xC0, 0x00,                                       // program 0 (piano)
        0x00, 0x90, 60,   100,                                  // note on C4
        0x60, 0x80, 60,   0,                                    // note off after 96 ticks
        0x00, 0x90, 64,   100,                                  // note on E4
        0x60, 0x80, 64,   0,                                    // note off
        0x00, 0xFF, 0x2F, 0x00,                                 // end of track
    };
    // 22 is the 14-byte header chunk plus the track's 8-byte tag and length. Adding or removing
    // event bytes means changing the 23 both here and in the track length.
    static_assert(sizeof bytes == 22 + 23);
    return {std::begin(bytes), std::end(bytes)};
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<unsigned char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void AudioTest::SetUp() {
    auto l = std::make_unique<PlainRunLoop>();
    // Taken before the move, which leaves l null; the fixture's pointer doesn't own the loop.
    loop = l.get();
    RunLoop::setMain(std::move(l));
    device = &AudioDeviceBackend::useVirtual();
}

void AudioTest::TearDown() {
    loop->drain();
}

std::vector<float> AudioTest::playOut(std::size_t maxFrames, unsigned step) {
    std::vector<float> all;
    std::size_t frames = 0;
    // The count grows by step per pull, so the limit rounds up to whole steps: 1000 with a step of
    // 512 makes two pulls.
    while (frames < maxFrames) {
        loop->drain();
        const auto chunk = device->pullOutput(step);
        loop->drain();
        if (chunk.empty())
            break;
        all.insert(all.end(), chunk.begin(), chunk.end());
        frames += step;
    }
    return all;
}

void AudioTest::pushIn(const std::vector<float>& interleaved, unsigned channels, unsigned step) {
    const std::size_t frames = interleaved.size() / channels;
    for (std::size_t at = 0; at < frames; at += step) {
        // The last block may be short: 1000 frames in steps of 400 go as 400, 400 and 200. A step
        // of 0 would never finish.
        const auto n = unsigned(std::min<std::size_t>(step, frames - at));
        device->pushInput(interleaved.data() + at * channels, n);
        loop->drain();
    }
}

} // namespace audiotest
