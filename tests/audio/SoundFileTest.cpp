#include "SoundFile.h"
#include "ToneCut.h"
#include "WaveformDecoder.h"

#include "AudioTestSupport.h"
#include "ToneMakerSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>

using namespace audiotest;

namespace {

/// Decodes file's waveform to the end; progress may act on the file from the decoding thread.
Result<void> decodeAll(const std::shared_ptr<SoundFile>& file,
                       std::function<void(std::int64_t)> progress = nullptr) {
    std::promise<Result<void>> outcome;
    WaveformDecoder decoder(file, {[&](std::int64_t frames, double) {
                                       if (progress)
                                           progress(frames);
                                   },
                                   [&](const Result<void>& r) { outcome.set_value(r); }});
    decoder.start();
    return outcome.get_future().get();
}

/// Opens and then decodes; the first error of the two, or success.
Result<void> openAndDecode(const std::string& path) {
    auto file = SoundFile::open(path);
    if (!file)
        return fail(file.error());
    return decodeAll(*file);
}

void truncateTo(const std::string& path, std::uintmax_t bytes) {
    std::filesystem::resize_file(path, bytes);
}

class SoundFileTest : public ::testing::Test {
  protected:
    ScratchDir scratch;
};

// Every kind of bad input gets a sentence naming the problem; nothing blocks or crashes.
TEST_F(SoundFileTest, BadInputIsRefusedWithAClearMessage) {
    const std::string text = scratch.file("notes.mp3");
    std::ofstream(text) << "These are my notes, not a song.\n";

    const std::string empty = scratch.file("empty.wav");
    std::ofstream(empty).flush();

    const std::string silent = scratch.file("silent.wav");
    writeWav(silent, 22050, 1, {});

    // Three hours made cheaply: at 2 frames a second it is 21,600 frames.
    const std::string long3h = scratch.file("three hours.wav");
    writeSoundFile(long3h, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 1,
                   std::vector<float>(3 * 3600 * 2, 0.25f));

    // An MP3 whose frame table says 20 s, cut off after a third of its bytes.
    const std::string cutShort = scratch.file("cut short.mp3");
    writeSoundFile(cutShort, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 22050, 1,
                   music(22050, 1, 22050 * 20));
    truncateTo(cutShort, std::filesystem::file_size(cutShort) / 3);

    // An MP3 cut off inside its first frames.
    const std::string stub = scratch.file("stub.mp3");
    writeSoundFile(stub, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 22050, 1,
                   music(22050, 1, 22050));
    truncateTo(stub, 60);

    const std::string fifo = scratch.file("pipe.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const struct {
        const char* what;
        std::string path;
        const char* says;
    } rows[] = {
        {"not audio", text, "is not a sound file this app reads"},
        {"empty", empty, "is empty"},
        {"0 seconds", silent, "holds no sound"},
        {"3 hours", long3h, "is 3:00:00 long; a tone can be made from a file of at most 1:00:00"},
        {"truncated MP3", cutShort, "it may be damaged or not copied whole"},
        {"MP3 stub", stub, "damaged"},
        {"FIFO (never waited on)", fifo, "is not a file but a device or a pipe"},
        {"/dev/zero", "/dev/zero", "is not a file but a device or a pipe"},
        {"a folder", scratch.path().string(), "is a folder"},
        {"gone", scratch.file("nowhere.mp3"), "is not there any more"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Result<void> outcome = openAndDecode(row.path);
        ASSERT_FALSE(outcome);
        EXPECT_NE(outcome.error().find(row.says), std::string::npos) << outcome.error();
    }
}

TEST_F(SoundFileTest, AFileWithoutReadPermissionIsNamed) {
    const std::string path = scratch.file("private.wav");
    writeWav(path, 22050, 1, music(22050, 1, 2205));
    ::chmod(path.c_str(), 0);
    auto check = [&] {
        auto file = SoundFile::open(path);
        return !file && file.error() == "You have no permission to read \u201cprivate.wav\u201d.";
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(check());
        return;
    }
    // As root permission bits do not hold: look as an ordinary user does, in a child.
    ::chmod(scratch.path().c_str(), 0711);
    EXPECT_EXIT(
        {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                std::_Exit(2);
            std::_Exit(check() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Deleted while read: the open file still reads, and a cut from it afterwards too.
TEST_F(SoundFileTest, AFileDeletedWhileReadIsReadWhole) {
    const std::string path = scratch.file("gone soon.flac");
    writeSoundFile(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 2, music(22050, 2, 22050 * 5));
    auto file = SoundFile::open(path);
    ASSERT_TRUE(file) << file.error();
    bool removed = false;
    const Result<void> outcome = decodeAll(*file, [&](std::int64_t) {
        if (!removed)
            removed = std::filesystem::remove(path);
    });
    ASSERT_TRUE(removed);
    EXPECT_TRUE(outcome) << outcome.error();
    auto tone = ToneCut::wave(**file, {22050, 22050 * 3, true, true});
    ASSERT_TRUE(tone) << tone.error();
    EXPECT_EQ(tone->size(), 44u + 2u * 22050 * 2);
}

// Shrunk while read (rewritten, or a copy over it cut short): the read ends with a message,
// and so does a later cut; the file object stays usable for nothing worse.
TEST_F(SoundFileTest, AFileThatShrinksWhileReadIsReported) {
    const std::string path = scratch.file("shrinking.wav");
    writeWav(path, 22050, 2, music(22050, 2, 22050 * 5));
    auto file = SoundFile::open(path);
    ASSERT_TRUE(file) << file.error();
    bool cut = false;
    const Result<void> outcome = decodeAll(*file, [&](std::int64_t) {
        if (!cut) {
            truncateTo(path, 1000);
            cut = true;
        }
    });
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "\u201cshrinking.wav\u201d changed while it was read (it is "
                               "shorter now). Please choose it again.");
    auto tone = ToneCut::wave(**file, {0, 22050, false, false});
    ASSERT_FALSE(tone);
    EXPECT_NE(tone.error().find("changed while it was read"), std::string::npos);
}

TEST(SoundTime, ReadsAsTheScreenShowsIt) {
    const struct {
        double seconds;
        const char* text;
    } rows[] = {{0, "0:00.0"},     {62.44, "1:02.4"},  {59.96, "1:00.0"}, {3599.9, "59:59.9"},
                {3600, "1:00:00"}, {10800, "3:00:00"}, {-1, "0:00.0"}};
    for (const auto& row : rows)
        EXPECT_EQ(formatSoundTime(row.seconds), row.text) << row.seconds;
}

} // namespace
