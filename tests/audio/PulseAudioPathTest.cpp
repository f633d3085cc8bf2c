// The sound-server path: the audio module on libpulse against a private PulseAudio daemon whose
// devices are null sinks and sources. They run in real time, so the tones here are short.
#include "AudioModule.h"

#include "AudioDevice.h"
#include "AudioSession.h"
#include "AudioTestSupport.h"
#include "PulseTestServer.h"

#include "Directories.h"
#include "NotificationCenter.h"
#include "PlainRunLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using audiotest::ScratchDir;

PulseTestServer* server = nullptr;

class PulseAudioPathTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server = new PulseTestServer();
        server->exportEnvironment();
    }
    static void TearDownTestSuite() {
        AudioDeviceBackend::useVirtual(); // lets the backend's connection go before the daemon
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(server->ok()) << server->error();
        auto l = std::make_unique<PlainRunLoop>();
        l->useRealClock(true);
        loop = l.get();
        RunLoop::setMain(std::move(l));
        AudioDeviceBackend::useSoundServer();
        Directories::redirect(scratch.path(), scratch.path());
    }
    void TearDown() override {
        if (!loop)
            return; // set-up stopped before the loop was made
        loop->drain();
        Directories::reset();
        // Devices a test added go; the shipped pair stays the default.
        for (std::int64_t module : modules)
            server->unloadModule(module);
        server->setDefaultSink(PulseTestServer::sinkName);
    }

    /// Runs the main loop until the condition holds or ten seconds have passed.
    bool runUntil(const std::function<bool()>& condition) {
        bool late = false;
        const auto timer = loop->addTimer(std::chrono::seconds(10), false, [&] { late = true; });
        loop->waitFor([&] { return late || condition(); });
        loop->cancelTimer(timer);
        return condition();
    }

    std::string tone(double seconds) {
        const std::string path = scratch.file("test.mp3");
        audiotest::writeWav(path, 44100, 2,
                            audiotest::sine(44100, 2, std::size_t(44100 * seconds)));
        return path;
    }

    /// A null sink of the test's own, removed afterwards.
    std::int64_t addSink(const std::string& name) {
        const std::int64_t module =
            server->loadModule("module-null-sink", "rate=48000 sink_name=" + name);
        EXPECT_GE(module, 0);
        modules.push_back(module);
        return module;
    }

    std::vector<std::string> roles(bool recordings = false) {
        std::vector<std::string> out;
        for (const auto& s : server->streams("Quilloras", recordings))
            out.push_back(s.role);
        return out;
    }

    struct Screen : AudioModuleDelegate {
        int stopped = 0;
        void playbackQueueStopped() override { ++stopped; }
    };

    /// Every route-change reason the session hands its listeners, beside the module's.
    struct RouteChanges {
        std::vector<SInt32> reasons;
        RouteChanges() {
            AudioSessionAddPropertyListener(kAudioSessionProperty_AudioRouteChange, listener, this);
        }
        ~RouteChanges() {
            AudioSessionRemovePropertyListenerWithUserData(kAudioSessionProperty_AudioRouteChange,
                                                           listener, this);
        }
        bool saw(SInt32 reason) const {
            return std::find(reasons.begin(), reasons.end(), reason) != reasons.end();
        }
        static void listener(void* self, AudioSessionPropertyID, UInt32, const void* data) {
            const auto& info = *static_cast<const AudioSessionRouteChangeDictionary*>(data);
            static_cast<RouteChanges*>(self)->reasons.push_back(
                info.at(kAudioSession_AudioRouteChangeKey_Reason));
        }
    };

    PlainRunLoop* loop = nullptr;
    ScratchDir scratch;
    std::vector<std::int64_t> modules;
};

TEST_F(PulseAudioPathTest, TheSoundServerIsChosenWhenItAnswersAndPortAudioOtherwise) {
    const std::string address = server->address();
    struct Row {
        const char* choice; // QUILLORAS_AUDIO, none when unset
        bool serverAnswers;
        bool pulse;
    } rows[] = {
        {nullptr, true, true},   {"pulse", true, true},  {"portaudio", true, false},
        {nullptr, false, false}, {"pulse", false, true}, {"", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.choice ? row.choice : "(unset)") +
                     (row.serverAnswers ? ", server answers" : ", no server"));
        if (row.choice)
            ::setenv("QUILLORAS_AUDIO", row.choice, 1);
        else
            ::unsetenv("QUILLORAS_AUDIO");
        ::setenv("PULSE_SERVER",
                 row.serverAnswers ? address.c_str()
                                   : ("unix:" + scratch.file("nobody-listens")).c_str(),
                 1);
        AudioDeviceBackend::useDefault();
        const auto backend = AudioDeviceBackend::current();
        // The backends live in the sound plugin; their type names tell which one it is.
        const AudioDeviceBackend& chosen = *backend;
        const std::string type = typeid(chosen).name();
        EXPECT_EQ(type.find("PulseAudioBackend") != std::string::npos, row.pulse) << type;
        EXPECT_EQ(type.find("PortAudioBackend") != std::string::npos, !row.pulse) << type;
        if (row.pulse && !row.serverAnswers) {
            // Chosen by name with nothing to talk to: no device, the way a machine without a
            // sound card has none.
            AudioDeviceClient client;
            std::unique_ptr<AudioDeviceStream> stream;
            EXPECT_EQ(backend->openStream(false, 44100, 2, client, stream),
                      kAudioHardwareBadDeviceError);
            EXPECT_EQ(backend->inputChannelCount(), 0u);
        }
    }
    ::unsetenv("QUILLORAS_AUDIO");
    server->exportEnvironment();
    AudioDeviceBackend::useSoundServer();
}

TEST_F(PulseAudioPathTest, NoServerOrOnlyAMonitorToRecordFromIsNoDevice) {
    {
        // A server whose default source is the monitor of its output: nothing to record a
        // voice from.
        ASSERT_TRUE(server->setDefaultSource(std::string(PulseTestServer::sinkName) + ".monitor"));
        AudioModule module;
        EXPECT_TRUE(isNoDeviceError(module.recordToFile("recordedFile.wav")));
        EXPECT_FALSE(module.isRunning());
        ASSERT_TRUE(server->setDefaultSource(PulseTestServer::sourceName));
    }
    {
        // The sound server picked by name and none answers.
        ::setenv("QUILLORAS_AUDIO", "pulse", 1);
        ::setenv("PULSE_SERVER", ("unix:" + scratch.file("nobody-listens")).c_str(), 1);
        AudioDeviceBackend::useDefault();
        AudioModule module;
        EXPECT_TRUE(isNoDeviceError(module.playFile(tone(0.2))));
        EXPECT_TRUE(isNoDeviceError(module.recordToFile("recordedFile.wav")));
        EXPECT_FALSE(module.isRunning());
        ::unsetenv("QUILLORAS_AUDIO");
        server->exportEnvironment();
    }
}

TEST_F(PulseAudioPathTest, AToneReachesTheSinkUnderTheApplicationsNameAndPlaysToTheEnd) {
    const auto clock = server->clock(PulseTestServer::sinkName);
    const auto monitor = server->record(std::string(PulseTestServer::sinkName) + ".monitor");
    AudioModule module;
    Screen screen;
    module.setDelegate(&screen);
    module.playFile(tone(0.4));
    ASSERT_TRUE(module.isRunning());
    const auto streams = server->streams("Quilloras");
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].role, "event");
    EXPECT_EQ(streams[0].iconName, "quilloras");
    EXPECT_EQ(streams[0].device, PulseTestServer::sinkName);

    // A tenth of a second of the sine comes out of the sink.
    EXPECT_TRUE(runUntil([&] { return monitor->loudFrames() >= 4800; }));
    EXPECT_TRUE(runUntil([&] { return screen.stopped == 1; }));
    EXPECT_FALSE(module.isRunning());
    module.setDelegate(nullptr);
}

TEST_F(PulseAudioPathTest, LosingTheSinkDuringPlaybackIsARouteChangeThatStopsIt) {
    // The sink goes with another to take its streams over (they are moved), or as the last one
    // (they are killed).
    for (const bool rescued : {true, false}) {
        SCOPED_TRACE(rescued ? "streams moved to the remaining sink" : "the only sink");
        const std::int64_t base = server->moduleOfSink(PulseTestServer::sinkName);
        const std::int64_t gone = addSink("quilloras_headphones");
        ASSERT_TRUE(server->setDefaultSink("quilloras_headphones"));
        if (!rescued) {
            ASSERT_TRUE(server->unloadModule(base));
        }

        AudioModule module;
        Screen screen;
        module.setDelegate(&screen);
        RouteChanges changes;
        module.playFile(tone(3));
        ASSERT_TRUE(module.isRunning());
        ASSERT_TRUE(server->unloadModule(gone));
        EXPECT_TRUE(runUntil(
            [&] { return changes.saw(kAudioSessionRouteChangeReason_OldDeviceUnavailable); }));
        EXPECT_TRUE(runUntil([&] { return screen.stopped == 1; }));
        EXPECT_FALSE(module.isRunning());
        module.setDelegate(nullptr);

        if (!rescued) {
            ASSERT_GE(server->loadModule("module-null-sink", std::string("rate=48000 sink_name=") +
                                                                 PulseTestServer::sinkName),
                      0);
        }
        server->setDefaultSink(PulseTestServer::sinkName);
        modules.clear();
    }
}

TEST_F(PulseAudioPathTest, ANewDefaultSinkLeavesPlaybackRunning) {
    AudioModule module;
    RouteChanges changes;
    module.playFile(tone(3));
    ASSERT_TRUE(module.isRunning());
    // Headphones plugged in: the new sink becomes the default and the stream follows it.
    addSink("quilloras_headphones");
    ASSERT_TRUE(server->setDefaultSink("quilloras_headphones"));
    EXPECT_TRUE(
        runUntil([&] { return changes.saw(kAudioSessionRouteChangeReason_NewDeviceAvailable); }));
    EXPECT_TRUE(PulseTestServer::waitUntil([&] {
        const auto s = server->streams("Quilloras");
        return s.size() == 1 && s[0].device == "quilloras_headphones";
    }));
    // The backend has heard of the move by now; two questions on its connection, one after the
    // other, come back after whatever it asked the server about it.
    for (int i = 0; i < 2; ++i)
        AudioDeviceBackend::current()->inputChannelCount();
    loop->drain();
    EXPECT_FALSE(changes.saw(kAudioSessionRouteChangeReason_OldDeviceUnavailable));
    EXPECT_TRUE(module.isRunning());
    module.stopAllAudio();
}

TEST_F(PulseAudioPathTest, ACallCorkingTheStreamInterruptsPlaybackUntilItEnds) {
    modules.push_back(
        server->loadModule("module-role-cork", "trigger_roles=phone cork_roles=event"));
    ASSERT_GE(modules.back(), 0);
    AudioModule module;
    Screen screen;
    module.setDelegate(&screen);
    int posted = 0;
    const auto observer = NotificationCenter::defaultCenter().addObserver(
        "playbackQueueStopped", [&](const Notification& n) {
            // The player posts one of its own, without an object, whenever its queue stops.
            const auto* object = std::any_cast<AudioModule*>(&n.object);
            posted += object && *object == &module;
        });
    module.playFile(tone(3));
    ASSERT_TRUE(module.isRunning());

    auto call = server->play("phone");
    EXPECT_TRUE(runUntil([&] { return !module.isRunning(); }));
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(module.getPlayQueue(), nullptr); // the interruption disposed of the queue
    // Nothing plays, but the stream waits on the server, corked, for the call to end.
    EXPECT_TRUE(PulseTestServer::waitUntil([&] {
        const auto s = server->streams("Quilloras");
        return s.size() == 1 && s[0].role == "event" && s[0].corked;
    }));

    call.reset();
    EXPECT_TRUE(PulseTestServer::waitUntil([&] { return roles().empty(); }));
    NotificationCenter::defaultCenter().removeObserver(observer);
    module.setDelegate(nullptr);
}

TEST_F(PulseAudioPathTest, CorkRequestsBeginAndEndAnInterruptionOfTheSession) {
    modules.push_back(
        server->loadModule("module-role-cork", "trigger_roles=phone cork_roles=event"));
    ASSERT_GE(modules.back(), 0);
    // The stream stays open through the call, or is closed when it begins, as the audio module
    // does: the end is heard either way.
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "stream closed during the call" : "stream kept open");
        struct Listener {
            std::vector<UInt32> states;
            static void heard(void* self, UInt32 state) {
                static_cast<Listener*>(self)->states.push_back(state);
            }
        } listener;
        ASSERT_EQ(AudioSessionInitialize(nullptr, nullptr, Listener::heard, &listener), noErr);
        struct Tone : AudioDeviceClient {
            void renderOutput(float* samples, UInt32 frames) noexcept override {
                for (UInt32 i = 0; i < frames; ++i)
                    samples[i] = 0.3f * float(std::sin(0.06 * double(at++)));
            }
            UInt64 at = 0;
        } client;
        std::unique_ptr<AudioDeviceStream> stream;
        ASSERT_EQ(AudioDeviceBackend::current()->openStream(false, 44100, 1, client, stream),
                  noErr);
        ASSERT_EQ(stream->start(), noErr);

        auto call = server->play("phone");
        EXPECT_TRUE(runUntil([&] { return listener.states.size() == 1; }));
        // The call goes on until the stream has corked as asked.
        EXPECT_TRUE(PulseTestServer::waitUntil([&] {
            const auto s = server->streams("Quilloras");
            return s.size() == 1 && s[0].corked;
        }));
        if (closed)
            stream.reset();
        call.reset();
        EXPECT_TRUE(runUntil([&] { return listener.states.size() == 2; }));
        EXPECT_EQ(listener.states, (std::vector<UInt32>{kAudioSessionBeginInterruption,
                                                        kAudioSessionEndInterruption}));
        stream.reset();
        EXPECT_TRUE(PulseTestServer::waitUntil([&] { return roles().empty(); }));
        AudioSessionUninitialize(&listener);
    }
}

TEST_F(PulseAudioPathTest, RecordsFromTheDefaultSource) {
    AudioModule module;
    module.recordToFile("recordedFile.wav");
    ASSERT_TRUE(module.audioRecorder().IsRunning());
    EXPECT_EQ(roles(true), std::vector<std::string>{"production"});
    EXPECT_TRUE(runUntil([&] { return module.audioRecorder().mPacketsWritten.load() >= 801; }));
    module.stopAllAudio();
    EXPECT_FALSE(module.isRunning());
    const SInt64 packets = module.audioRecorder().mPacketsWritten.load();
    EXPECT_EQ(packets % 801, 0);
    EXPECT_EQ(std::filesystem::file_size(scratch.path() / "recordedFile.wav"),
              44u + std::uintmax_t(packets) * 2 * module.audioRecorder().mFormat.mChannelsPerFrame);
}

} // namespace
