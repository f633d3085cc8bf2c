#pragma once

#include "CAStreamBasicDescription.h"

#include "AudioFile.h"
#include "AudioQueue.h"

#include <atomic>
#include <optional>
#include <string>

/// Records the microphone into a WAVE file of 16-bit linear PCM at 8000 Hz in the temporary
/// directory, through an input queue whose callbacks run on the queue's audio thread. Failures
/// are printed and never leave an operation.
class AQRecorder {
  public:
    AQRecorder();
    /// Disposes of the queue at once and closes the file.
    ~AQRecorder();
    AQRecorder(const AQRecorder&) = delete;
    AQRecorder& operator=(const AQRecorder&) = delete;

    /// Records into the file of that name (a name, not a path) in the temporary directory,
    /// replacing an existing one. Returns the status of the step that failed (noErr once
    /// recording runs): kAudioSessionNoHardwareError without a microphone.
    OSStatus StartRecord(const std::string& inRecordFile);
    void StopRecord();
    void Reset() { mPacketsWritten = 0; }
    bool IsRunning() const { return mRunning; }

    void CopyEncoderCookieToFile();
    /// Bytes for the seconds of audio in the format; 0 when that cannot be told.
    int ComputeRecordBufferSize(const AudioStreamBasicDescription* format, float seconds);

    static void MyInputBufferHandler(void* inUserData, AudioQueueRef inAQ,
                                     AudioQueueBufferRef inBuffer,
                                     const AudioTimeStamp* inStartTime, UInt32 inNumPackets,
                                     const AudioStreamPacketDescription* inPacketDesc);

    /// The host clock in nanoseconds.
    static UInt64 hostNanos();

    UInt64 mStartNanos = 0;
    std::optional<std::string> mName;
    AudioQueueRef mQueueRef = nullptr;
    AudioFileID mFileID = nullptr;
    /// Written on the audio thread while recording; final once StopRecord has returned.
    std::atomic<SInt64> mPacketsWritten{0};
    CAStreamBasicDescription mFormat;
    std::atomic<bool> mRunning{false};
};
