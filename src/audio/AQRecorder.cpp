#include "AQRecorder.h"

#include "CAXException.h"

#include "AudioSession.h"
#include "CFURL.h"

#include "Directories.h"
#include "HostClock.h"
#include "Log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numeric>
#include <vector>

namespace {

constexpr float kBufferDurationSeconds = 0.1f;
// With several buffers the queue can go on capturing into one while the handler writes out
// another.
constexpr int kNumberRecordBuffers = 3;

/// The host clock's time base: nanoseconds = ticks / denom * numer.
struct Timebase {
    UInt64 numer;
    UInt64 denom;
};

// Worked out once, on first use, and reduced by the greatest common divisor. At 24000000 ticks per
// second the divisor is 8000000, giving numer 125 and denom 3. A reported rate of zero is taken as
// 1, so denom is never zero.
const Timebase& timebase() {
    static const Timebase tb = [] {
        const UInt64 ticks = hostTicksPerSecond();
        const UInt64 g = std::gcd<UInt64>(1000000000ull, ticks ? ticks : 1);
        return Timebase{1000000000ull / g, (ticks ? ticks : 1) / g};
    }();
    return tb;
}

} // namespace

// Floating point avoids the overflow that multiplying large tick counts as integers could cause.
// Above 2^53 ns, about 104 days, single nanoseconds are no longer exact, which does not matter for
// durations in milliseconds.
UInt64 AQRecorder::hostNanos() {
    const Timebase& tb = timebase();
    return UInt64(Float64(mach_absolute_time()) / Float64(tb.denom) * Float64(tb.numer));
}

AQRecorder::AQRecorder() = default;

// The queue goes first, so that no handler call can write to a file already closed.
AQRecorder::~AQRecorder() {
    if (mQueueRef)
        AudioQueueDispose(mQueueRef, true);
    if (mFileID)
        AudioFileClose(mFileID);
}

// Returns the bytes needed for the given seconds, or 0 if the queue cannot tell its packet size.
// The queue is asked only when the format fixes neither bytes per frame nor bytes per packet, so
// mQueueRef must exist by then.
int AQRecorder::ComputeRecordBufferSize(const AudioStreamBasicDescription* format, float seconds) {
    try {
        // Rounding up matters here: 0.1f is slightly more than 0.1, so at 8000 Hz this gives 801
        // frames, or 1602 bytes for 16-bit mono.
        const auto frames = SInt64(std::ceil(Float64(seconds) * format->mSampleRate));
        SInt64 bytes;
        if (format->mBytesPerFrame > 0) {
            bytes = frames * format->mBytesPerFrame;
        } else {
            UInt32 maxPacketSize;
            if (format->mBytesPerPacket > 0) {
                maxPacketSize = format->mBytesPerPacket;
            } else {
                UInt32 propertySize = sizeof maxPacketSize;
                XThrowIfError(AudioQueueGetProperty(mQueueRef,
                                                    kAudioQueueProperty_MaximumOutputPacketSize,
                                                    &maxPacketSize, &propertySize),
                              "couldn't get queue's maximum output packet size");
            }
            // Without a fixed number of frames per packet, the count assumes one frame in each,
            // the largest number of packets possible.
            SInt64 packets =
                format->mFramesPerPacket > 0 ? frames / format->mFramesPerPacket : frames;
            // A packet longer than the interval divides to zero, as 801 frames by 1024 do, yet the
            // buffer must hold at least one.
            if (packets == 0)
                packets = 1;
            bytes = packets * maxPacketSize;
        }
        return int(std::clamp<SInt64>(bytes, 0, std::numeric_limits<int>::max()));
    } catch (const CAXException& e) {
        e.print();
        return 0;
    }
}

// Having no cookie is normal and ends the copy quietly. Other failures throw, so callers need a
// handler for CAXException. It runs once before recording and again after the stop, because an
// encoder may change its cookie while it works.
void AQRecorder::CopyEncoderCookieToFile() {
    UInt32 propertySize = 0;
    OSStatus err =
        AudioQueueGetPropertySize(mQueueRef, kAudioQueueProperty_MagicCookie, &propertySize);
    if (err != noErr || propertySize == 0)
        return;
    std::vector<char> magicCookie(propertySize);
    XThrowIfError(AudioQueueGetProperty(mQueueRef, kAudioQueueProperty_MagicCookie,
                                        magicCookie.data(), &propertySize),
                  "get audio converter's magic cookie");
    UInt32 willEatTheCookie = 0;
    // Asks whether this file type accepts a cookie at all; one that does not is left without it.
    err = AudioFileGetPropertyInfo(mFileID, kAudioFilePropertyMagicCookieData, nullptr,
                                   &willEatTheCookie);
    if (err == noErr && willEatTheCookie)
        XThrowIfError(AudioFileSetProperty(mFileID, kAudioFilePropertyMagicCookieData, propertySize,
                                           magicCookie.data()),
                      "set audio file's magic cookie");
}

void AQRecorder::MyInputBufferHandler(void* inUserData, AudioQueueRef inAQ,
                                      AudioQueueBufferRef inBuffer, const AudioTimeStamp*,
                                      UInt32 inNumPackets,
                                      const AudioStreamPacketDescription* inPacketDesc) {
    // Exceptions are caught within this function, since they must not travel through the audio
    // queue code that calls it.
    auto* aqr = static_cast<AQRecorder*>(inUserData);
    try {
        if (inNumPackets > 0) {
            XThrowIfError(AudioFileWritePackets(aqr->mFileID, false, inBuffer->mAudioDataByteSize,
                                                inPacketDesc, aqr->mPacketsWritten, &inNumPackets,
                                                inBuffer->mAudioData),
                          "AudioFileWritePackets failed");
            // The write call replaces inNumPackets with the number actually written, so the
            // position moves on by exactly that much.
            aqr->mPacketsWritten += inNumPackets;
        }
        if (aqr->IsRunning())
            XThrowIfError(AudioQueueEnqueueBuffer(inAQ, inBuffer, 0, nullptr),
                          "AudioQueueEnqueueBuffer failed");
    } catch (const CAXException& e) {
        e.print();
    }
}

OSStatus AQRecorder::StartRecord(const std::string& inRecordFile) {
    CFURLRef url = nullptr;
    try {
        const UInt32 category = kAudioSessionCategory_RecordAudio;
        XThrowIfError(AudioSessionSetProperty(kAudioSessionProperty_AudioCategory, sizeof category,
                                              &category),
                      "couldn't set audio category!");
        XThrowIfError(AudioSessionSetActive(true), "AudioSessionSetActive (true) failed");

        mName = inRecordFile;

        mFormat.mSampleRate = 8000.0;
        UInt32 size = sizeof mFormat.mSampleRate;
        XThrowIfError(AudioSessionSetProperty(kAudioSessionProperty_PreferredHardwareSampleRate,
                                              size, &mFormat.mSampleRate),
                      "couldn't set hardware sample rate");
        size = sizeof mFormat.mChannelsPerFrame;
        XThrowIfError(
            AudioSessionGetProperty(kAudioSessionProperty_CurrentHardwareInputNumberChannels, &size,
                                    &mFormat.mChannelsPerFrame),
            "couldn't get input channel count");
        mFormat.mFormatID = kAudioFormatLinearPCM;
        mFormat.mFormatFlags = kLinearPCMFormatFlagIsSignedInteger | kLinearPCMFormatFlagIsPacked;
        mFormat.mBitsPerChannel = 16;
        mFormat.mBytesPerPacket = mFormat.mBytesPerFrame =
            (mFormat.mBitsPerChannel / 8) * mFormat.mChannelsPerFrame;
        mFormat.mFramesPerPacket = 1;
        mFormat.mReserved = 0;

        XThrowIfError(AudioQueueNewInput(&mFormat, MyInputBufferHandler, this, nullptr, nullptr, 0,
                                         &mQueueRef),
                      "AudioQueueNewInput failed");
        mPacketsWritten = 0;
        size = sizeof(AudioStreamBasicDescription);
        XThrowIfError(AudioQueueGetProperty(mQueueRef, kAudioQueueProperty_StreamDescription,
                                            static_cast<AudioStreamBasicDescription*>(&mFormat),
                                            &size),
                      "couldn't get queue's format");

        // Every byte of the path is escaped, so that a temporary directory with a space works.
        const std::string recordFile = (Directories::temporary() / inRecordFile).string();
        url = CFURLCreateWithFileSystemPath(recordFile);
        if (!url)
            std::printf("can't parse file path\n");
        XThrowIfError(AudioFileCreateWithURL(url, kAudioFileWAVEType, &mFormat,
                                             kAudioFileFlags_EraseFile, &mFileID),
                      "AudioFileCreateWithURL failed");
        CFRelease(url);
        url = nullptr;

        CopyEncoderCookieToFile();

        const int bufferByteSize = ComputeRecordBufferSize(&mFormat, kBufferDurationSeconds);
        for (int i = 0; i < kNumberRecordBuffers; ++i) {
            AudioQueueBufferRef buffer = nullptr;
            XThrowIfError(AudioQueueAllocateBuffer(mQueueRef, UInt32(bufferByteSize), &buffer),
                          "AudioQueueAllocateBuffer failed");
            XThrowIfError(AudioQueueEnqueueBuffer(mQueueRef, buffer, 0, nullptr),
                          "AudioQueueEnqueueBuffer failed");
        }
        mRunning = true;
        mStartNanos = hostNanos();
        // Per-queue lines are trace, for whoever debugs the audio (QUILLORAS_DEBUG=1).
        if (Log::enabled())
            std::printf("****** starting queue: %lld ******\n",
                        static_cast<long long>(mStartNanos));
        XThrowIfError(AudioQueueStart(mQueueRef, nullptr), "AudioQueueStart failed");
        return noErr;
    } catch (const CAXException& e) {
        e.print();
        if (url)
            CFRelease(url);
        // Short of the start itself nothing is recording, and no stop will come to give back
        // what was made; a failed start counts as recording, so the stop cleans up.
        if (!mRunning) {
            if (mQueueRef) {
                AudioQueueDispose(mQueueRef, true);
                mQueueRef = nullptr;
            }
            if (mFileID) {
                AudioFileClose(mFileID);
                mFileID = nullptr;
            }
        }
        return e.mError;
    }
}

void AQRecorder::StopRecord() {
    mRunning = false;
    try {
        XThrowIfError(AudioQueueStop(mQueueRef, true), "AudioQueueStop failed");
        CopyEncoderCookieToFile();
        mName.reset();
        AudioQueueDispose(mQueueRef, true);
        mQueueRef = nullptr;

        const UInt64 stopNanos = hostNanos();
        const UInt64 durationMs = (hostNanos() - mStartNanos) / 1000000;
        if (Log::enabled())
            std::printf("****** stopped queue %lld (duration %lld msec) ****** \n",
                        static_cast<long long>(stopNanos), static_cast<long long>(durationMs));

        AudioFileClose(mFileID);
        mFileID = nullptr;
        XThrowIfError(AudioSessionSetActive(false), "AudioSessionSetActive (false) failed");
    } catch (const CAXException& e) {
        e.print();
    }
}
