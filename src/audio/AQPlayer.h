#pragma once

#include "CAStreamBasicDescription.h"

#include "AudioFile.h"
#include "AudioQueue.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

/// Plays one audio file at a time through an output queue: the file is read packet by packet
/// into three rotating buffers of about a tenth of a second each, on the main run loop. A file
/// whose path contains "sound" loops until stopped. Only the audio module drives the player;
/// failures are printed and never leave an operation.
class AQPlayer {
  public:
    /// What StartQueue returns when no queue could be set up for the file.
    static constexpr OSStatus kNoQueueError = kAudioQueueErr_InvalidRunState;

    AQPlayer();
    ~AQPlayer();
    AQPlayer(const AQPlayer&) = delete;
    AQPlayer& operator=(const AQPlayer&) = delete;

    /// Stops what plays, drops the old file and queue, and plays the file at the path. Returns
    /// the start's status (kNoQueueError when the file gave no queue; noErr without a path).
    OSStatus StartPlayQueueWithFile(const std::optional<std::string>& inFilePath);
    /// Opens the file (unless one is held) and sets up a queue for it.
    void CreateQueueForFile(const std::string& inFilePath);
    /// Throws CAXException when a platform call fails.
    void SetupNewQueue();
    /// Buffer size for the seconds of audio, within 16 to 64 KiB unless a single packet is
    /// larger, and how many packets of the largest size fill it.
    static void CalculateBytesForTime(const CAStreamBasicDescription& inDesc,
                                      UInt32 inMaxPacketSize, Float64 inSeconds,
                                      UInt32* outBufferSize, UInt32* outNumPackets);
    OSStatus StartQueue(bool inResume);
    OSStatus StopQueue();
    void DisposeQueue(bool inDisposeFile);

    static void AQBufferCallback(void* inUserData, AudioQueueRef inAQ,
                                 AudioQueueBufferRef inCompleteAQBuffer);
    static void isRunningProc(void* inUserData, AudioQueueRef inAQ, AudioQueuePropertyID inID);

    AudioQueueRef mQueueRef = nullptr;
    AudioQueueBufferRef mBufferRefs[3] = {};
    AudioFileID mFileID = nullptr;
    std::shared_ptr<const std::string> mPath;
    CAStreamBasicDescription mFormat;
    bool mReady = false;
    UInt32 mPacketsPerRead = 0;
    SInt64 mNextPacket = 0;
    /// Written by the running listener on the queue's thread, read on the main thread.
    std::atomic<UInt32> mRunning{0};
    bool mFinished = false;
    bool mLoops = false;
};
