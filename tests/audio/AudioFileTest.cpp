/*
 * Checks the file layer beneath the player and the recorder: turning paths into URLs, recognising
 * and decoding files, refusing bad ones and writing WAVE files. Most tests write bytes into a
 * scratch directory, open them through openFile, which goes by way of a URL, and drain them with
 * readAll, which asks for packets until none are left. Whatever its kind, an opened file is read
 * as interleaved float PCM with one frame per packet. The test of library loading depends on
 * order: it has to be the first in the process to open a sound.
 */
#include "AudioTestSupport.h"
#include "CrowdedMidi.h"

#include "AudioFile.h"
#include "AudioPlugins.h"
#include "AudioServices.h"
#include "CFURL.h"

#include "Files.h"

#include <sndfile.h>

#include <cstring>
#include <memory>

using namespace audiotest;

namespace {

// Lets unique_ptr release a URL through CFRelease. A null pointer never reaches the deleter, so a
// failed creation needs no special case.
struct UrlDeleter {
    void operator()(const OpaqueCFURL* u) const { CFRelease(u); }
};
using Url = std::unique_ptr<const OpaqueCFURL, UrlDeleter>;

Url urlFor(const std::string& path) {
    return Url(CFURLCreateWithFileSystemPath(path));
}

// The URL is released on return while the file stays open, and closing the file is left to the
// caller. A path that gives no URL, such as an empty or relative one, is reported as a parameter
// error without trying to open anything.
OSStatus openFile(const std::string& path, AudioFileID& file) {
    Url url = urlFor(path);
    if (!url)
        return kAudio_ParamError;
    return AudioFileOpenURL(url.get(), kAudioFileReadPermission, 0, &file);
}

// Reads from packet 0 to the end. An error and the end of the data both finish the loop quietly,
// so callers judge the result by its size or content.
std::vector<float> readAll(AudioFileID file, unsigned channels) {
    std::vector<float> out;
    std::vector<float> chunk(1000 * channels);
    SInt64 packet = 0;
    for (;;) {
        // The count goes in as the number wanted and comes out as the number read, so it has to be
        // set again for each call.
        UInt32 packets = 1000, bytes = 0;
        if (AudioFileReadPackets(file, false, &bytes, nullptr, packet, &packets, chunk.data()) !=
                noErr ||
            packets == 0)
            break;
        // A packet is one frame of 4-byte floats, so 1000 stereo packets are 8000 bytes.
        EXPECT_EQ(bytes, packets * 4 * channels);
        out.insert(out.end(), chunk.begin(), chunk.begin() + long(packets * channels));
        // Moves on by what was actually read, so a short read leaves no gap.
        packet += packets;
    }
    return out;
}

} // namespace

// A space, a percent sign, '#' and '?' would change the meaning of a URL, so they become %20, %25,
// %23 and %3F. Text outside ASCII is escaped byte by byte: the two UTF-8 bytes of an accented
// letter give %C3%A9.
TEST(FileUrl, EscapesEveryByteAPathNeedsAndReadsItBack) {
    struct Row {
        const char* path;
        const char* url;
    } rows[] = {
        {"/home/ann/My Tones/test.mp3", "file:///home/ann/My%20Tones/test.mp3"},
        {"/tmp/100%/a#b?c.wav", "file:///tmp/100%25/a%23b%3Fc.wav"},
        {"/t/\xc3\xa9t\xc3\xa9.wav", "file:///t/%C3%A9t%C3%A9.wav"},
        {"/plain/sound3.mp3", "file:///plain/sound3.mp3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        Url url = urlFor(row.path);
        ASSERT_TRUE(url);
        EXPECT_EQ(CFURLGetString(url.get()), row.url);
        EXPECT_EQ(CFURLCopyFileSystemPath(url.get()).value_or(""), row.path);
        // The escaped text is itself valid URL text.
        Url parsed(CFURLCreateWithString(row.url));
        EXPECT_TRUE(parsed);
    }
    EXPECT_FALSE(urlFor(""));
    EXPECT_FALSE(urlFor("relative/test.mp3"));
    // Ready-made URL text is held to the same rules: raw spaces and an escape cut short after one
    // digit are refused.
    EXPECT_FALSE(Url(CFURLCreateWithString("/home/ann/My Tones/test.mp3")));
    EXPECT_FALSE(Url(CFURLCreateWithString("file:///a%2")));
}

// The decoders and devices come in plugins loaded with the first sound; the synthesiser only
// with the first MIDI tone. The first test to open any file, so nothing is loaded yet.
TEST(AudioFileRead, LibrariesLoadWithTheFirstFileThatNeedsThem) {
    // Searches the process's own memory map, which lists the libraries loaded at this moment. A
    // map that cannot be read counts as not loaded.
    const auto mapped = [](const char* library) {
        return Files::readAll("/proc/self/maps").value_or("").find(library) != std::string::npos;
    };
    // Plugins stay loaded once used, so after an earlier sound the rest of this test would mean
    // nothing; hence the fatal check.
    ASSERT_FALSE(AudioPlugins::soundLoaded()) << "a test before this one opened a sound";
    ASSERT_FALSE(AudioPlugins::midiLoaded());
    EXPECT_FALSE(mapped("libportaudio"));
    EXPECT_FALSE(mapped("libfluidsynth"));

    ScratchDir dir;
    writeSoundFile(dir.file("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1,
                   sine(8000, 1, 800));
    // A system sound is only noted when it is registered, so a screen that offers sounds (the
    // soundboard on the root list) loads nothing until one is played.
    SystemSoundID effect = 0;
    CFURLRef effectUrl = CFURLCreateWithFileSystemPath(dir.file("tone.wav"));
    ASSERT_EQ(AudioServicesCreateSystemSoundID(effectUrl, &effect), noErr);
    CFRelease(effectUrl);
    EXPECT_FALSE(AudioPlugins::soundLoaded());
    EXPECT_EQ(AudioServicesDisposeSystemSoundID(effect), noErr);

    AudioFileID file = nullptr;
    ASSERT_EQ(openFile(dir.file("tone.wav"), file), noErr);
    AudioFileClose(file);
    // Asked after the file was closed: the plugin remains although no sound is open.
    EXPECT_TRUE(AudioPlugins::soundLoaded());
    EXPECT_TRUE(mapped("libportaudio"));
    // A WAV file needs the decoders but not the synthesiser, so the two plugins have to load
    // separately.
    EXPECT_FALSE(AudioPlugins::midiLoaded()) << "no MIDI tone was opened";
    EXPECT_FALSE(mapped("libfluidsynth"));

    writeBytes(dir.file("tune.mid"), midiBytes());
    ASSERT_EQ(openFile(dir.file("tune.mid"), file), noErr);
    AudioFileClose(file);
    EXPECT_TRUE(AudioPlugins::midiLoaded());
    EXPECT_TRUE(mapped("libfluidsynth"));
}

TEST(AudioFileRead, WavIsPresentedAsFloatPcmPackets) {
    ScratchDir dir;
    const auto samples = sine(8000, 2, 3000);
    // Stored as floats, so the samples read back can be compared for exact equality.
    writeSoundFile(dir.file("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 2, samples);
    AudioFileID file = nullptr;
    ASSERT_EQ(openFile(dir.file("tone.wav"), file), noErr);

    AudioStreamBasicDescription format{};
    UInt32 size = sizeof format;
    ASSERT_EQ(AudioFileGetProperty(file, kAudioFilePropertyDataFormat, &size, &format), noErr);
    EXPECT_EQ(format.mSampleRate, 8000.0);
    EXPECT_EQ(format.mFormatID, kAudioFormatLinearPCM);
    EXPECT_EQ(format.mChannelsPerFrame, 2u);
    // Two channels of 4-byte floats make 8 bytes. As all packets have the same size, the upper
    // bound asked for below is 8 as well.
    EXPECT_EQ(format.mBytesPerPacket, 8u);
    EXPECT_EQ(format.mFramesPerPacket, 1u);
    UInt32 bound = 0;
    size = sizeof bound;
    ASSERT_EQ(AudioFileGetProperty(file, kAudioFilePropertyPacketSizeUpperBound, &size, &bound),
              noErr);
    EXPECT_EQ(bound, 8u);
    // Starts at 1, so that the 0 expected below must have been written by the call.
    UInt32 cookieSize = 1, writable = 1;
    EXPECT_EQ(
        AudioFileGetPropertyInfo(file, kAudioFilePropertyMagicCookieData, &cookieSize, &writable),
        noErr);
    EXPECT_EQ(cookieSize, 0u);

    EXPECT_EQ(readAll(file, 2), samples);
    // Reading again from an earlier packet, and past the end.
    float two[4];
    UInt32 packets = 2, bytes = 0;
    ASSERT_EQ(AudioFileReadPackets(file, false, &bytes, nullptr, 10, &packets, two), noErr);
    EXPECT_EQ(packets, 2u);
    // Packet 10 of a stereo file begins at sample 20. The file has already been read to its end,
    // so this also shows that a read may go backwards.
    EXPECT_EQ(two[0], samples[20]);
    packets = 2;
    // The packets are numbered 0 to 2999, so 3000 is the first one past the end. That is no error
    // but a success with zero packets, which is how readAll knows when to stop.
    ASSERT_EQ(AudioFileReadPackets(file, false, &bytes, nullptr, 3000, &packets, two), noErr);
    EXPECT_EQ(packets, 0u);
    EXPECT_EQ(AudioFileClose(file), noErr);
}

// Each file carries an extension that belongs to another format, so a decision based on the name
// would give the wrong type.
TEST(AudioFileRead, KindIsFoundFromTheContentNotTheName) {
    ScratchDir dir;
    struct Row {
        const char* name;
        int format;
        AudioFileTypeID type;
    } rows[] = {
        {"wave.mp3", SF_FORMAT_WAV | SF_FORMAT_PCM_16, kAudioFileWAVEType},
        {"aiff.mp3", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, kAudioFileAIFFType},
        {"flac.mp3", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kAudioFileFLACType},
        {"ogg.mp3", SF_FORMAT_OGG | SF_FORMAT_VORBIS, kAudioFileOggType},
        {"mpeg.wav", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kAudioFileMP3Type},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeSoundFile(dir.file(row.name), row.format, 44100, 1, sine(44100, 1, 22050));
        AudioFileID file = nullptr;
        ASSERT_EQ(openFile(dir.file(row.name), file), noErr);
        AudioFileTypeID type = 0;
        UInt32 size = sizeof type;
        ASSERT_EQ(AudioFileGetProperty(file, kAudioFilePropertyFileFormat, &size, &type), noErr);
        EXPECT_EQ(type, row.type);
        const auto samples = readAll(file, 1);
        // 22050 frames were written, but a lossy format need not return exactly that many, so a
        // lower bound is checked.
        EXPECT_GT(samples.size(), 20000u);
        float peak = 0;
        for (float v : samples)
            peak = std::max(peak, std::fabs(v));
        // A sine at this level shows that the data was decoded and not replaced by silence.
        EXPECT_GT(peak, 0.3f);
        AudioFileClose(file);
    }

    writeBytes(dir.file("test.mp3"), midiBytes());
    AudioFileID midi = nullptr;
    ASSERT_EQ(openFile(dir.file("test.mp3"), midi), noErr);
    AudioStreamBasicDescription format{};
    UInt32 size = sizeof format;
    ASSERT_EQ(AudioFileGetProperty(midi, kAudioFilePropertyDataFormat, &size, &format), noErr);
    EXPECT_EQ(format.mSampleRate, 44100.0);
    EXPECT_EQ(format.mChannelsPerFrame, 2u);
    const auto rendered = readAll(midi, 2);
    // Two half-second notes, and the piano dying away after them.
    EXPECT_GT(rendered.size() / 2, 44100u);
    // The decay has to end: the song is cut off from growing past eight seconds at 44100 frames
    // each.
    EXPECT_LT(rendered.size() / 2, 8 * 44100u);
    float peak = 0;
    for (float v : rendered)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);
    // Starting again from packet 0 renders the song again (its voices' state differs, so the
    // samples are not the same, but the start is as loud), and the end stays where it was.
    std::vector<float> first(2 * 4410);
    // The first tenth of a second, in stereo, as the buffer above is sized for.
    UInt32 packets = 4410, bytes = 0;
    ASSERT_EQ(AudioFileReadPackets(midi, false, &bytes, nullptr, 0, &packets, first.data()), noErr);
    EXPECT_EQ(packets, 4410u);
    double again = 0, before = 0;
    // Sums the squares of both renderings over the same stretch, which compares loudness without
    // needing equal samples.
    for (std::size_t i = 0; i < first.size(); ++i) {
        again += double(first[i]) * first[i];
        before += double(rendered[i]) * rendered[i];
    }
    // Rules out a silent first rendering, which would make the ratio below a division by zero.
    ASSERT_GT(before, 0.0);
    // One decibel either way allows an energy ratio between about 0.79 and 1.26.
    EXPECT_NEAR(10 * std::log10(again / before), 0.0, 1.0);
    // Half the sample count is the number of stereo packets, so the read starts exactly at the end
    // found the first time.
    packets = 10;
    ASSERT_EQ(AudioFileReadPackets(midi, false, &bytes, nullptr, SInt64(rendered.size() / 2),
                                   &packets, first.data()),
              noErr);
    EXPECT_EQ(packets, 0u);
    AudioFileClose(midi);
}

TEST(AudioFileRead, BadBytesAreRefusedAndTheNextFileOpens) {
    ScratchDir dir;
    std::vector<unsigned char> wav;
    writeWav(dir.file("good.wav"), 8000, 1, sine(8000, 1, 800));
    // The damaged WAV row is cut from a file known to be good, so the cut is the reason for its
    // refusal.
    wav = readBytes(dir.file("good.wav"));
    auto midi = midiBytes();

    struct Row {
        const char* name;
        std::vector<unsigned char> bytes;
    } rows[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}},
        {"wav header cut", {wav.begin(), wav.begin() + 20}},
        {"midi header only", {midi.begin(), midi.begin() + 14}},
        {"midi track longer than file", {midi.begin(), midi.end() - 5}},
        {"midi zero tracks",
         [&] {
             // Changes a copy, because the other MIDI rows are taken from the same bytes.
             auto m = midi;
             m[11] = 0;
             return m;
         }()},
        {"riff without wave", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'J', 'U', 'N', 'K'}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeBytes(dir.file("test.mp3"), row.bytes);
        AudioFileID file = nullptr;
        // Any error will do here, since the damage differs from row to row. The handle must stay
        // null, so that a caller has nothing to close.
        EXPECT_NE(openFile(dir.file("test.mp3"), file), noErr);
        EXPECT_EQ(file, nullptr);
    }
    AudioFileID missing = nullptr;
    // A missing file has its own error code, apart from those for bad content.
    EXPECT_EQ(openFile(dir.file("absent.wav"), missing), kAudioFileFileNotFoundError);

    AudioFileID file = nullptr;
    ASSERT_EQ(openFile(dir.file("good.wav"), file), noErr);
    // All 800 packets arrive, so the refusals before it left nothing behind that disturbs a later
    // file.
    EXPECT_EQ(readAll(file, 1).size(), 800u);
    AudioFileClose(file);
}

// The end-of-track event counts too: 999,999 notes make exactly a million events and open, while
// 1,000,000 notes make one too many. The count covers the whole file, so spreading the notes over
// seven tracks does not help. Meta events count as well: 700,000 notes would fit on their own but
// are refused with meta events among them.
TEST(AudioFileRead, AMidiToneOfMoreThanAMillionEventsIsRefusedUnplayed) {
    ScratchDir dir;
    struct Row {
        const char* name;
        std::size_t notes;
        unsigned tracks;
        std::size_t metaEvery;
        bool opens;
    } rows[] = {
        // With the end-of-track event, a million events in all.
        {"a million events", 999'999, 1, 0, true},
        {"one more", 1'000'000, 1, 0, false},
        {"spread over tracks", 1'000'000, 7, 0, false},
        {"meta events between running notes", 700'000, 1, 2, false},
        {"five million notes at once", 5'000'000, 1, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto bytes = crowdedmidi::notesAtOnce(row.notes, row.tracks, row.metaEvery);
        // Keeps the rows to files below 16 MiB: it is the number of events that is large, not the
        // file.
        ASSERT_LT(bytes.size(), 16u << 20);
        writeBytes(dir.file("test.mp3"), bytes);
        AudioFileID file = nullptr;
        const OSStatus status = openFile(dir.file("test.mp3"), file);
        if (row.opens) {
            EXPECT_EQ(status, noErr);
            ASSERT_NE(file, nullptr);
            AudioFileClose(file);
        } else {
            // Refused when it is opened, before any packet is asked for.
            EXPECT_EQ(status, kAudioFileInvalidFileError);
            EXPECT_EQ(file, nullptr);
        }
    }
}

TEST(AudioFileRead, TruncatedDataGivesThePacketsThatAreThere) {
    ScratchDir dir;
    writeWav(dir.file("full.wav"), 8000, 1, sine(8000, 1, 8000));
    auto bytes = readBytes(dir.file("full.wav"));
    // Cuts off the second half of the audio but leaves the header as it was, so the header still
    // announces the full length.
    bytes.resize(bytes.size() / 2);
    writeBytes(dir.file("half.wav"), bytes);
    AudioFileID file = nullptr;
    ASSERT_EQ(openFile(dir.file("half.wav"), file), noErr);
    const auto samples = readAll(file, 1);
    // The bounds are loose on purpose: about half of the 8000 samples remain, and the file opens
    // in spite of its wrong header.
    EXPECT_GT(samples.size(), 3000u);
    EXPECT_LT(samples.size(), 8000u);
    AudioFileClose(file);
}

TEST(AudioFileWrite, WaveHeaderIsCompleteAfterClose) {
    ScratchDir dir;
    const AudioStreamBasicDescription format{8000,
                                             kAudioFormatLinearPCM,
                                             kLinearPCMFormatFlagIsSignedInteger |
                                                 kLinearPCMFormatFlagIsPacked,
                                             2,
                                             1,
                                             2,
                                             1,
                                             16,
                                             0};
    Url url = urlFor(dir.file("recordedFile.wav"));
    std::vector<std::int16_t> samples(801);
    // Runs from -9000 to 800 * 37 - 9000 = 20600, so both signs occur and all values fit into 16
    // bits.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int16_t(i * 37 - 9000);

    // The second round erases and rewrites the file of the first, so both creation and replacement
    // must end in the same bytes.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        AudioFileID file = nullptr;
        ASSERT_EQ(AudioFileCreateWithURL(url.get(), kAudioFileWAVEType, &format,
                                         kAudioFileFlags_EraseFile, &file),
                  noErr);
        UInt32 info = 1, writable = 1;
        EXPECT_EQ(
            AudioFileGetPropertyInfo(file, kAudioFilePropertyMagicCookieData, &info, &writable),
            noErr);
        EXPECT_EQ(writable, 0u);
        const UInt32 parts = round == 0 ? 1 : 3; // the second round writes in pieces
        SInt64 at = 0;
        for (UInt32 p = 0; p < parts; ++p) {
            // 801 divides by 3 into 267 packets exactly. A number of parts that left a remainder
            // would leave the last samples unwritten.
            UInt32 packets = UInt32(samples.size() / parts);
            ASSERT_EQ(AudioFileWritePackets(file, false, packets * 2, nullptr, at, &packets,
                                            samples.data() + at),
                      noErr);
            // The packet position is also the index into the samples, because a mono packet is one
            // sample.
            at += packets;
        }
        // Has to come before the file is read back, since the sizes in the header are complete
        // only after the close.
        EXPECT_EQ(AudioFileClose(file), noErr);

        const auto bytes = readBytes(dir.file("recordedFile.wav"));
        ASSERT_EQ(bytes.size(), 44u + 2 * 801);
        auto u32 = [&](std::size_t o) {
            std::uint32_t v;
            std::memcpy(&v, &bytes[o], 4);
            return v;
        };
        auto u16 = [&](std::size_t o) {
            std::uint16_t v;
            std::memcpy(&v, &bytes[o], 2);
            return v;
        };
        EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
        // The file has 44 + 1602 = 1646 bytes, so this field holds 1638 and the data size below
        // 1602.
        EXPECT_EQ(u32(4), bytes.size() - 8);
        EXPECT_EQ(std::memcmp(&bytes[8], "WAVEfmt ", 8), 0);
        EXPECT_EQ(u16(20), 1u); // PCM
        EXPECT_EQ(u16(22), 1u); // channels
        EXPECT_EQ(u32(24), 8000u);
        EXPECT_EQ(u16(34), 16u);
        EXPECT_EQ(std::memcmp(&bytes[36], "data", 4), 0);
        EXPECT_EQ(u32(40), 2u * 801);
        // Compares all the audio, so in the second round a gap or overlap between the three pieces
        // would show.
        EXPECT_EQ(std::memcmp(&bytes[44], samples.data(), 2 * 801), 0);
    }

    // Without the erase flag an existing file is kept.
    AudioFileID file = nullptr;
    EXPECT_EQ(AudioFileCreateWithURL(url.get(), kAudioFileWAVEType, &format, 0, &file),
              kAudioFilePermissionsError);
    // The refused creation did not shorten or empty the file written before.
    EXPECT_EQ(readBytes(dir.file("recordedFile.wav")).size(), 44u + 2 * 801);
}
