// The process dies at any moment (SIGKILL: no handler, no flush, no destructor) while it saves
// its state. Afterwards the state files hold the old or the new value, never a mix, a
// truncation or nothing; and a recording cut off while it was written is never uploaded.
//
// QUILLORAS_KILL_ROUNDS sets the number of kills per test (200 by default; `make stress`
// runs 1000).

#include "FaultServer.h"
#include "ScratchState.h"

#include "CommunicationManager.h"

#include "AudioFile.h"
#include "CFURL.h"
#include "Files.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

int killRounds() {
    const char* text = std::getenv("QUILLORAS_KILL_ROUNDS");
    const int rounds = text ? std::atoi(text) : 0;
    return rounds > 0 ? rounds : 200;
}

/// Values of different lengths, up to the longest the state files may hold, so that a torn
/// write or a mix of two shows as a value that is in none of the lists.
const std::vector<std::string> kSubscriberIds = {"77", "4538446025218829", std::string(64, '8'),
                                                 "1", std::string(63, '3')};
const std::vector<std::string> kEmails = {"ann@example.org", std::string(308, 'b') + "@example.org",
                                          "c@d.e",
                                          "someone.with.a.much.longer.name@mail.example.com"};

/// In a child: the write end of the pipe on which it tells the parent that it is under way.
int gReadyFd = -1;

void signalReady() {
    if (gReadyFd >= 0) {
        (void)!::write(gReadyFd, "r", 1);
        ::close(gReadyFd);
        gReadyFd = -1;
    }
}

/// Runs body in a child process and returns once the child has called signalReady (or died).
/// The child never returns from here.
pid_t spawnWithHandshake(const std::function<void()>& body) {
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        gReadyFd = ready[1];
        body();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte;
    (void)!::read(ready[0], &byte, 1);
    ::close(ready[0]);
    return pid;
}

void killAfter(pid_t pid, std::chrono::microseconds delay) {
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

std::vector<std::string> leftovers(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name != "subscriberid" && name != "emailFile.txt")
            names.push_back(name);
    }
    return names;
}

} // namespace

TEST(CrashSafety, StateFilesHoldTheOldOrTheNewValueWhereverTheProcessDies) {
    ScratchState state;
    Properties& store = Properties::sharedInstance();
    store.setSubscriberId(kSubscriberIds[0]);
    store.setEmailAddress(kEmails[0]);
    ASSERT_TRUE(store.saveSubscriberId());
    ASSERT_TRUE(store.saveEmailAddress());

    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> start(0, int(kSubscriberIds.size() * kEmails.size()));
    std::uniform_int_distribution<int> delayMicros(0, 4000);
    std::set<std::string> idsSeen, emailsSeen;
    const int rounds = killRounds();
    for (int round = 0; round < rounds; ++round) {
        const int first = start(random);
        pid_t pid = spawnWithHandshake([&] {
            Log::setEnabled(false);
            Properties& p = Properties::sharedInstance();
            for (int i = first;; ++i) {
                p.setSubscriberId(kSubscriberIds[i % kSubscriberIds.size()]);
                p.saveSubscriberId();
                p.setEmailAddress(kEmails[i % kEmails.size()]);
                p.saveEmailAddress();
                signalReady();
            }
        });
        ASSERT_GT(pid, 0);
        killAfter(pid, std::chrono::microseconds(delayMicros(random)));

        // What the next start reads.
        Properties& next = Properties::sharedInstance();
        next.loadSubscriberId();
        next.loadEmailAddress();
        ASSERT_TRUE(next.subscriberId()) << "round " << round;
        ASSERT_TRUE(next.emailAddress()) << "round " << round;
        ASSERT_NE(std::find(kSubscriberIds.begin(), kSubscriberIds.end(), *next.subscriberId()),
                  kSubscriberIds.end())
            << "round " << round << ": torn subscriber id of " << next.subscriberId()->size()
            << " bytes";
        ASSERT_NE(std::find(kEmails.begin(), kEmails.end(), *next.emailAddress()), kEmails.end())
            << "round " << round << ": torn address of " << next.emailAddress()->size() << " bytes";
        idsSeen.insert(*next.subscriberId());
        emailsSeen.insert(*next.emailAddress());
        // A write cut short leaves no partial copy of the id lying about once the next start
        // has read the state.
        EXPECT_EQ(leftovers(state.documents()), std::vector<std::string>{}) << "round " << round;
    }
    // The kills landed at different points of the saves.
    EXPECT_GT(idsSeen.size(), 1u);
    EXPECT_GT(emailsSeen.size(), 1u);
}

namespace {

/// True when bytes are a WAVE file whose RIFF and data lengths agree with its size.
bool completeWave(const std::string& bytes) {
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return false;
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) |
               std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 |
               std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
    };
    if (std::size_t(u32(4)) + 8 != bytes.size())
        return false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::size_t length = u32(at + 4);
        if (bytes.compare(at, 4, "data") == 0)
            return at + 8 + length == bytes.size();
        at += 8 + length + (length & 1);
    }
    return false;
}

/// Writes recordedFile.wav the way the recorder does: 8000 Hz 16-bit mono, packets as they
/// come, the header completed at close. Loops over new recordings until killed.
void recordForever(const std::filesystem::path& temporary) {
    Log::setEnabled(false);
    AudioStreamBasicDescription format{};
    format.mSampleRate = 8000;
    format.mFormatID = kAudioFormatLinearPCM;
    format.mFormatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
    format.mBytesPerPacket = 2;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 2;
    format.mChannelsPerFrame = 1;
    format.mBitsPerChannel = 16;
    std::vector<std::int16_t> buffer(800);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<std::int16_t>((i * 97) % 20000 - 10000);
    for (;;) {
        CFURLRef url = CFURLCreateWithFileSystemPath((temporary / "recordedFile.wav").string());
        AudioFileID file = nullptr;
        if (AudioFileCreateWithURL(url, kAudioFileWAVEType, &format, kAudioFileFlags_EraseFile,
                                   &file) != 0)
            ::_exit(3);
        CFRelease(url);
        SInt64 packet = 0;
        for (int chunk = 0; chunk < 20; ++chunk) {
            UInt32 packets = static_cast<UInt32>(buffer.size());
            AudioFileWritePackets(file, false, packets * 2, nullptr, packet, &packets,
                                  buffer.data());
            packet += packets;
            signalReady();
        }
        AudioFileClose(file);
    }
}

} // namespace

TEST(CrashSafety, ARecordingCutOffByACrashIsNeverUploaded) {
    FaultServer server;
    server.on("/upload", FaultServer::status(200, "0|Recording received|V1|T1|0|"));
    ScratchState state({{"uploadserver", server.url("/upload")}});
    Properties::sharedInstance().setSubscriberId("77");

    std::mt19937 random(1812);
    std::uniform_int_distribution<int> delayMicros(0, 6000);
    const int rounds = std::max(20, killRounds() / 4);
    int uploads = 0;
    for (int round = 0; round < rounds; ++round) {
        pid_t pid = spawnWithHandshake([&] { recordForever(state.temporary()); });
        ASSERT_GT(pid, 0);
        killAfter(pid, std::chrono::microseconds(delayMicros(random)));

        const std::size_t before = server.requests("/upload");
        std::unique_ptr<ToneUploadResponse> reply =
            CommunicationManager::sendUploadRequestWithThemeId("1001", "recordedFile.wav");
        ASSERT_NE(reply, nullptr);
        const Result<std::string> onDisk = Files::readAll(state.temporary() / "recordedFile.wav");
        if (server.requests("/upload") > before) {
            ++uploads;
            // Only a file that was complete when it was read goes out.
            EXPECT_TRUE(completeWave(server.lastBody()))
                << "round " << round << ": " << server.lastBody().size() << " bytes uploaded";
            EXPECT_FALSE(reply->hasError());
        } else {
            EXPECT_TRUE(reply->hasError()) << "round " << round;
            EXPECT_FALSE(onDisk && completeWave(*onDisk)) << "round " << round;
        }
    }
    std::printf("%d of %d recordings were complete when the process died\n", uploads, rounds);
}
