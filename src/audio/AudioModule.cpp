#include "AudioModule.h"

#include "CAX4CCString.h"

#include "AudioDevice.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "RunLoop.h"

#include <cstdio>

AudioModule::AudioModule()
    : audioPlayer_(std::make_unique<AQPlayer>()), audioRecorder_(std::make_unique<AQRecorder>()),
      self_(std::make_shared<AudioModule*>(this)) {
    OSStatus result = AudioSessionInitialize(nullptr, nullptr, interruptionListener, this);
    // Leaves both flags false, so the destructor skips the matching session calls. The player and
    // recorder already exist by then and stay usable as objects.
    if (result != noErr) {
        std::printf("ERROR INITIALIZING AUDIO SESSION! %d\n", int(result));
        return;
    }
    sessionInitialized_ = true;
    result =
        AudioSessionAddPropertyListener(kAudioSessionProperty_AudioRouteChange, propListener, this);
    if (result != noErr)
        std::printf("ERROR ADDING AUDIO SESSION PROP LISTENER! %d\n", int(result));
    else
        routeListenerAdded_ = true;
}

AudioModule::~AudioModule() {
    if (routeListenerAdded_)
        AudioSessionRemovePropertyListenerWithUserData(kAudioSessionProperty_AudioRouteChange,
                                                       propListener, this);
    if (sessionInitialized_)
        AudioSessionUninitialize(this);
    // The queue tells its running listeners on its own thread; it must be gone before we are.
    if (audioPlayer_->mQueueRef)
        AudioQueueRemovePropertyListener(audioPlayer_->mQueueRef, kAudioQueueProperty_IsRunning,
                                         MyAudioQueuePropertyListenerProc, this);
    audioPlayer_->DisposeQueue(true);
    // A closure still waiting on the main loop now gets nothing from lock() and ends without
    // touching the module.
    self_.reset();
}

OSStatus AudioModule::playFile(const std::string& path) {
    return playFileRef(path);
}

OSStatus AudioModule::playFileRef(const std::string& path) {
    stopAllAudio();
    const OSStatus status = audioPlayer_->StartPlayQueueWithFile(path);
    if (status != noErr) {
        QLOG_ERROR("playback could not start: %s (%s)", CAX4CCString(status).get(),
                   isNoDeviceError(status) ? "no output device" : "the file does not play");
        // No queue is left behind that a level meter or a stop button would take for playing.
        audioPlayer_->DisposeQueue(true);
        return status;
    }
    // Registered only after a successful start, with the same procedure and pointer that the
    // destructor passes to remove it.
    if (audioPlayer_->mQueueRef)
        AudioQueueAddPropertyListener(audioPlayer_->mQueueRef, kAudioQueueProperty_IsRunning,
                                      MyAudioQueuePropertyListenerProc, this);
    return noErr;
}

OSStatus AudioModule::recordToFile(const std::string& name) {
    return recordToFileRef(name);
}

OSStatus AudioModule::recordToFileRef(const std::string& name) {
    stopAllAudio();
    const OSStatus status = audioRecorder_->StartRecord(name);
    if (status != noErr) {
        QLOG_ERROR("recording could not start: %s (%s)", CAX4CCString(status).get(),
                   isNoDeviceError(status) ? "no microphone" : "the file cannot be written");
        // A start that failed at the device still counts as recording; the stop gives back
        // what it made.
        if (audioRecorder_->IsRunning())
            audioRecorder_->StopRecord();
    }
    return status;
}

// Each side is stopped only when its own flag says it runs, so calling this while idle does
// nothing.
void AudioModule::stopAllAudio() {
    if (audioPlayer_->mRunning)
        audioPlayer_->StopQueue();
    if (audioRecorder_->IsRunning())
        audioRecorder_->StopRecord();
}

bool AudioModule::isRunning() const {
    return audioPlayer_->mRunning != 0 || audioRecorder_->IsRunning();
}

AudioQueueRef AudioModule::getPlayQueue() const {
    return audioPlayer_->mQueueRef;
}

AudioQueueRef AudioModule::getRecordQueue() const {
    return audioRecorder_->mQueueRef;
}

void AudioModule::interruptionListener(void* inClientData, UInt32 inInterruptionState) {
    auto* THIS = static_cast<AudioModule*>(inClientData);
    if (inInterruptionState == kAudioSessionBeginInterruption) {
        std::printf("interruption detected! stopping playback/recording\n");
        // This branch only notifies; the recorder itself is stopped by stopAllAudio at the end.
        // Without a delegate the notification is skipped but the audio still stops.
        if (THIS->audioRecorder_->IsRunning()) {
            if (THIS->delegate_)
                NotificationCenter::defaultCenter().postNotification(
                    Notification{"recordingQueueStopped", THIS, {}});
        } else if (THIS->audioPlayer_->mRunning) {
            if (THIS->delegate_)
                NotificationCenter::defaultCenter().postNotification(
                    Notification{"playbackQueueStopped", THIS, {}});
            // The file stays open; only the queue goes.
            THIS->audioPlayer_->DisposeQueue(false);
        }
    }
    THIS->stopAllAudio();
}

void AudioModule::propListener(void* inClientData, AudioSessionPropertyID inID, UInt32,
                               const void* inData) {
    auto* THIS = static_cast<AudioModule*>(inClientData);
    if (inID != kAudioSessionProperty_AudioRouteChange || !inData)
        return;
    const auto& routeChange = *static_cast<const AudioSessionRouteChangeDictionary*>(inData);
    const auto entry = routeChange.find(kAudioSession_AudioRouteChangeKey_Reason);
    // A change without a reason entry reads as 0 and goes through the tests below like any other
    // reason.
    const SInt32 reason = entry != routeChange.end() ? entry->second : 0;
    if (reason == kAudioSessionRouteChangeReason_CategoryChange)
        return;
    // Playback stops only when its device has gone, for example when headphones are unplugged. A
    // recording is stopped by every reason except a category change, which has already returned
    // above.
    if (reason == kAudioSessionRouteChangeReason_OldDeviceUnavailable &&
        THIS->audioPlayer_->mRunning)
        THIS->stopAllAudio();
    if (THIS->audioRecorder_->IsRunning())
        THIS->stopAllAudio();
}

void AudioModule::MyAudioQueuePropertyListenerProc(void* inUserData, AudioQueueRef inAQ,
                                                   AudioQueuePropertyID inID) {
    if (inID != kAudioQueueProperty_IsRunning)
        return;
    QLOG("fired");
    auto* THIS = static_cast<AudioModule*>(inUserData);
    UInt32 running = 0;
    UInt32 size = sizeof running;
    if (AudioQueueGetProperty(inAQ, kAudioQueueProperty_IsRunning, &running, &size) != noErr ||
        running != 0)
        return;
    // This runs on the queue's thread; the screen is told on the main thread.
    std::weak_ptr<AudioModule*> module = THIS->self_;
    RunLoop::main().post([module] {
        if (auto alive = module.lock()) {
            // A stop overtaken by a new start (a replay, the next tone) is old news: the
            // screen would show play while the new tone plays.
            if ((*alive)->audioPlayer_->mRunning)
                return;
            if (AudioModuleDelegate* delegate = (*alive)->delegate_)
                delegate->playbackQueueStopped();
        }
    });
}
