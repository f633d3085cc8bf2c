#pragma once

#include "AQPlayer.h"
#include "AQRecorder.h"
#include "AudioModuleDelegate.h"

#include "AudioQueue.h"
#include "AudioSession.h"

#include <memory>
#include <string>

/// The one owner of sound in the process: the file player, the recorder and the audio
/// session with its interruption and route-change listeners. At most one of playback and
/// recording runs. Every operation belongs to the main thread.
class AudioModule {
  public:
    AudioModule();
    ~AudioModule();
    AudioModule(const AudioModule&) = delete;
    AudioModule& operator=(const AudioModule&) = delete;

    /// Plays the file from its start; returns the start's status (isNoDeviceError tells a
    /// missing device from a file that does not play). The cause is logged.
    OSStatus playFile(const std::string& path);
    OSStatus playFileRef(const std::string& path);
    /// Records into that file of the temporary directory; returns the start's status, as
    /// playFile does (kAudioSessionNoHardwareError without a microphone).
    OSStatus recordToFile(const std::string& name);
    OSStatus recordToFileRef(const std::string& name);
    void stopAllAudio();
    bool isRunning() const;
    /// The player's current queue, for a level meter; none when no queue exists.
    AudioQueueRef getPlayQueue() const;
    AudioQueueRef getRecordQueue() const;

    AudioModuleDelegate* delegate() const { return delegate_; }
    /// Not owned; the screen clears it before it goes.
    void setDelegate(AudioModuleDelegate* delegate) { delegate_ = delegate; }
    AQPlayer& audioPlayer() { return *audioPlayer_; }
    AQRecorder& audioRecorder() { return *audioRecorder_; }

    static void interruptionListener(void* inClientData, UInt32 inInterruptionState);
    static void propListener(void* inClientData, AudioSessionPropertyID inID, UInt32 inDataSize,
                             const void* inData);
    static void MyAudioQueuePropertyListenerProc(void* inUserData, AudioQueueRef inAQ,
                                                 AudioQueuePropertyID inID);

  private:
    std::unique_ptr<AQPlayer> audioPlayer_;
    std::unique_ptr<AQRecorder> audioRecorder_;
    AudioModuleDelegate* delegate_ = nullptr;
    bool sessionInitialized_ = false;
    bool routeListenerAdded_ = false;
    // Lets a delegate call posted from the queue's thread find out that the module has gone.
    std::shared_ptr<AudioModule*> self_;
};
