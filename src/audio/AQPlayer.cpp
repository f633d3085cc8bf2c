#include "AQPlayer.h"

#include "CAXException.h"

#include "AudioSession.h"
#include "CFURL.h"
#include "Log.h"

#include "NotificationCenter.h"
#include "RunLoop.h"

#include <cstdio>
#include <vector>

namespace {

constexpr Float64 kBufferDurationSeconds = 0.1;
// Both limits are in bytes, 65536 and 16384; the lower one keeps low-rate formats from causing
// many tiny file reads.
constexpr UInt32 kMaxBufferSize = 0x10000;
constexpr UInt32 kMinBufferSize = 0x4000;

} // namespace

AQPlayer::AQPlayer() = default;

AQPlayer::~AQPlayer() {
    DisposeQueue(true);
}

// A missing path only stops what plays and leaves the queue and file in place. With a path, the
// disposal clears mPath, which is what makes CreateQueueForFile open the new file.
OSStatus AQPlayer::StartPlayQueueWithFile(const std::optional<std::string>& inFilePath) {
    if (mRunning)
        StopQueue();
    if (!inFilePath)
        return noErr;
    DisposeQueue(true);
    if (!mReady)
        CreateQueueForFile(*inFilePath);
    // Set after CreateQueueForFile, because that resets mLoops when it opens a file.
    mLoops = inFilePath->find("sound") != std::string::npos;
    return StartQueue(false);
}

void AQPlayer::CreateQueueForFile(const std::string& inFilePath) {
    CFURLRef sndFile = nullptr;
    try {
        // A set mPath means the file is open and mFormat is filled, as after DisposeQueue(false).
        // Then only the queue is rebuilt, and mLoops keeps its value.
        if (!mPath) {
            mLoops = false;
            // Every byte of the path is escaped, so that a file in "My Tones" plays too.
            sndFile = CFURLCreateWithFileSystemPath(inFilePath);
            if (!sndFile) {
                std::printf("can't parse file path\n");
                return;
            }
            XThrowIfError(AudioFileOpenURL(sndFile, kAudioFileReadPermission, 0, &mFileID),
                          "can't open file");
            UInt32 size = sizeof(AudioStreamBasicDescription);
            XThrowIfError(AudioFileGetProperty(mFileID, kAudioFilePropertyDataFormat, &size,
                                               static_cast<AudioStreamBasicDescription*>(&mFormat)),
                          "couldn't get file's data format");
            mPath = std::make_shared<const std::string>(inFilePath);
        }
        SetupNewQueue();
    } catch (const CAXException& e) {
        e.print();
    }
    if (sndFile)
        CFRelease(sndFile);
}

void AQPlayer::SetupNewQueue() {
    // The queue holds this player as user data, so it must be disposed of before the player goes
    // away; the destructor does that.
    XThrowIfError(AudioQueueNewOutput(&mFormat, AQBufferCallback, this, &RunLoop::main(),
                                      kAudioQueueRunLoopCommonModes, 0, &mQueueRef),
                  "AudioQueueNew failed");

    UInt32 maxPacketSize = 0;
    UInt32 size = sizeof maxPacketSize;
    XThrowIfError(AudioFileGetProperty(mFileID, kAudioFilePropertyPacketSizeUpperBound, &size,
                                       &maxPacketSize),
                  "couldn't get file's max packet size");
    // A file that claims packets of no size cannot be read into buffers.
    if (maxPacketSize == 0)
        throw CAXException("couldn't get file's max packet size", kAudioFileInvalidFileError);
    UInt32 bufferByteSize = 0;
    // For 44100 Hz, 1024 frames per packet and packets of up to 1536 bytes, 0.1 s is about 4.3
    // packets or 6615 bytes. That is raised to 16384 bytes, and 10 whole packets go into each
    // read.
    CalculateBytesForTime(mFormat, maxPacketSize, kBufferDurationSeconds, &bufferByteSize,
                          &mPacketsPerRead);

    size = sizeof(UInt32);
    // Some compressed formats keep decoder settings in a magic cookie, which the queue needs to
    // decode the packets. A file without one fails this query or reports size zero, and the step
    // is skipped.
    if (AudioFileGetPropertyInfo(mFileID, kAudioFilePropertyMagicCookieData, &size, nullptr) ==
            noErr &&
        size > 0) {
        std::vector<char> cookie(size);
        XThrowIfError(
            AudioFileGetProperty(mFileID, kAudioFilePropertyMagicCookieData, &size, cookie.data()),
            "get cookie from file");
        XThrowIfError(
            AudioQueueSetProperty(mQueueRef, kAudioQueueProperty_MagicCookie, cookie.data(), size),
            "set cookie on queue");
    }

    size = sizeof(UInt32);
    if (AudioFileGetPropertyInfo(mFileID, kAudioFilePropertyChannelLayout, &size, nullptr) ==
            noErr &&
        size > 0) {
        std::vector<char> layout(size);
        XThrowIfError(
            AudioFileGetProperty(mFileID, kAudioFilePropertyChannelLayout, &size, layout.data()),
            "get audio file's channel layout");
        XThrowIfError(AudioQueueSetProperty(mQueueRef, kAudioQueueProperty_ChannelLayout,
                                            layout.data(), size),
                      "set channel layout on queue");
    }

    XThrowIfError(AudioQueueAddPropertyListener(mQueueRef, kAudioQueueProperty_IsRunning,
                                                isRunningProc, this),
                  "adding property listener");

    // A zero in either field means packets vary in size or length, so each buffer needs room for
    // packet descriptions. Otherwise the capacity is 0, which the buffer callback checks later.
    const bool isFormatVBR = mFormat.mBytesPerPacket == 0 || mFormat.mFramesPerPacket == 0;
    for (auto& buffer : mBufferRefs)
        XThrowIfError(AudioQueueAllocateBufferWithPacketDescriptions(
                          mQueueRef, bufferByteSize, isFormatVBR ? mPacketsPerRead : 0, &buffer),
                      "AudioQueueAllocateBuffer failed");

    XThrowIfError(AudioQueueSetParameter(mQueueRef, kAudioQueueParam_Volume, 1.0f),
                  "set queue volume");
    // Set last, so that an exception in any step above leaves the player marked as not ready.
    mReady = true;
}

void AQPlayer::CalculateBytesForTime(const CAStreamBasicDescription& inDesc, UInt32 inMaxPacketSize,
                                     Float64 inSeconds, UInt32* outBufferSize,
                                     UInt32* outNumPackets) {
    if (inDesc.mFramesPerPacket != 0) {
        const Float64 numPacketsForTime = inDesc.mSampleRate / inDesc.mFramesPerPacket * inSeconds;
        // Kept in floating point so the range can be checked before the cast, since converting an
        // out-of-range value to UInt32 is undefined.
        const Float64 bytes = numPacketsForTime * inMaxPacketSize;
        *outBufferSize = bytes >= 4294967295.0 ? 0xFFFFFFFFu : bytes > 0 ? UInt32(bytes) : 0u;
    } else {
        *outBufferSize = kMaxBufferSize > inMaxPacketSize ? kMaxBufferSize : inMaxPacketSize;
    }
    if (*outBufferSize > kMaxBufferSize && *outBufferSize > inMaxPacketSize)
        *outBufferSize = kMaxBufferSize;
    else if (*outBufferSize < kMinBufferSize)
        *outBufferSize = kMinBufferSize;
    *outNumPackets = inMaxPacketSize ? *outBufferSize / inMaxPacketSize : 0;
}

OSStatus AQPlayer::StartQueue(bool inResume) {
    // Per-queue lines are trace, for whoever debugs the audio (QUILLORAS_DEBUG=1).
    if (Log::enabled())
        std::printf("starting queue (%d)\n", inResume ? 1 : 0);
    if (!mQueueRef && mPath)
        CreateQueueForFile(*mPath);

    const UInt32 category = kAudioSessionCategory_MediaPlayback;
    if (AudioSessionSetProperty(kAudioSessionProperty_AudioCategory, sizeof category, &category) !=
        noErr)
        std::printf("ERROR SETTING AUDIO CATEGORY!\n");
    if (AudioSessionSetActive(true) != noErr)
        std::printf("ERROR SETTING AUDIO SESSION ACTIVE!\n");

    mFinished = false;
    if (!inResume)
        mNextPacket = 0;
    if (!mReady)
        return kNoQueueError;

    for (auto* buffer : mBufferRefs)
        AQBufferCallback(this, mQueueRef, buffer);
    return AudioQueueStart(mQueueRef, nullptr);
}

// Stops at once, dropping what is still queued. The queue, file and packet position are kept, and
// the session is deactivated only if the stop succeeded.
OSStatus AQPlayer::StopQueue() {
    OSStatus result = AudioQueueStop(mQueueRef, true);
    if (result != noErr) {
        std::printf("ERROR STOPPING QUEUE!\n");
        return result;
    }
    result = AudioSessionSetActive(false);
    if (result != noErr)
        std::printf("ERROR SETTING AUDIO SESSION INACTIVE!\n");
    return result;
}

// Passing false keeps the file and path, so StartQueue can build a new queue for them. The buffers
// belong to the queue and are freed with it, hence the cleared pointers.
void AQPlayer::DisposeQueue(bool inDisposeFile) {
    if (mQueueRef) {
        AudioQueueDispose(mQueueRef, true);
        mQueueRef = nullptr;
        for (auto& buffer : mBufferRefs)
            buffer = nullptr;
    }
    if (inDisposeFile) {
        if (mFileID) {
            AudioFileClose(mFileID);
            mFileID = nullptr;
        }
        mPath.reset();
    }
    mReady = false;
}

void AQPlayer::AQBufferCallback(void* inUserData, AudioQueueRef inAQ,
                                AudioQueueBufferRef inCompleteAQBuffer) {
    auto* THIS = static_cast<AQPlayer*>(inUserData);
    for (;;) {
        if (THIS->mFinished)
            return;
        // A looping file of 25 packets read 10 at a time is read from 0, 10 and 20, the last
        // giving 5. The read at 25 gives none, so the position returns to 0 and the same buffer is
        // filled from there.
        const SInt64 startPacket = THIS->mNextPacket;
        UInt32 numBytes = 0;
        UInt32 nPackets = THIS->mPacketsPerRead;
        const OSStatus result = AudioFileReadPackets(
            THIS->mFileID, false, &numBytes, inCompleteAQBuffer->mPacketDescriptions, startPacket,
            &nPackets, inCompleteAQBuffer->mAudioData);
        if (result != noErr)
            std::printf("AudioFileReadPackets failed: %d", int(result));
        // The packet count decides, not the status: a failed read that delivered nothing is
        // handled like the end of the file.
        if (nPackets > 0) {
            inCompleteAQBuffer->mAudioDataByteSize = numBytes;
            inCompleteAQBuffer->mPacketDescriptionCount =
                inCompleteAQBuffer->mPacketDescriptionCapacity ? nPackets : 0;
            AudioQueueEnqueueBuffer(inAQ, inCompleteAQBuffer, 0, nullptr);
            THIS->mNextPacket += nPackets;
            return;
        }
        // The end of the file: start over, unless this read already started there.
        if (THIS->mLoops && startPacket != 0) {
            THIS->mNextPacket = 0;
            continue;
        }
        THIS->mFinished = true;
        // A stop that is not immediate lets the buffers already queued play out first.
        AudioQueueStop(inAQ, false);
        return;
    }
}

// Runs whenever the queue starts or stops, including the delayed stop at the end of a file, so the
// notification follows the last audible buffer.
void AQPlayer::isRunningProc(void* inUserData, AudioQueueRef inAQ, AudioQueuePropertyID) {
    auto* THIS = static_cast<AQPlayer*>(inUserData);
    UInt32 running = 0;
    UInt32 size = sizeof running;
    const OSStatus result =
        AudioQueueGetProperty(inAQ, kAudioQueueProperty_IsRunning, &running, &size);
    if (result != noErr) {
        std::printf("error getting queue running!%d\n", int(result));
        return;
    }
    THIS->mRunning = running;
    if (running == 0)
        NotificationCenter::defaultCenter().postNotification("playbackQueueStopped");
}
