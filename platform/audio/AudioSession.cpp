/*
 * Keeps the process's one audio session in a single mutex-guarded record and carries device events
 * to the app's listeners. The public calls take the lock, check and change the record, and return
 * a status. The deliver functions are called when an interruption or route change happens: they
 * pick the run loop under the lock, post a closure there, and the closure reads the listeners
 * afresh before calling them unlocked. A generation number ties each posted closure to the
 * registration it was meant for. Properties and the active flag can be used without initialising
 * the session, while adding or removing listeners cannot.
 */
#include "AudioSession.h"

#include "AudioDevice.h"
#include "AudioSessionInternal.h"

#include "RunLoop.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// One registration. The three fields together are its identity for removal; nothing filters
// duplicates, so a listener added twice is called twice per route change, and one removal drops
// both.
struct PropertyListener {
    AudioSessionPropertyID id;
    AudioSessionPropertyListener proc;
    void* clientData;
};

struct Session {
    std::mutex mutex;
    bool initialized = false;
    // Borrowed, never deleted here; null stands for the main run loop.
    RunLoop* runLoop = nullptr;
    AudioSessionInterruptionListener interruption = nullptr;
    void* interruptionData = nullptr;
    std::vector<PropertyListener> listeners;
    UInt32 category = kAudioSessionCategory_SoloAmbientSound;
    Float64 preferredSampleRate = 0;
    bool active = false;
    // Bumped whenever the session is forgotten, so that deliveries already posted are dropped.
    UInt64 generation = 0;
};

// Built on first use, which C++ makes thread-safe, so no start-up order between source files
// matters.
Session& session() {
    static Session s;
    return s;
}

// Call with the session's lock held, since it reads runLoop.
RunLoop& loopOf(Session& s) {
    return s.runLoop ? *s.runLoop : RunLoop::main();
}

} // namespace

OSStatus AudioSessionInitialize(RunLoop* inRunLoop, const char*,
                                AudioSessionInterruptionListener inInterruptionListener,
                                void* inClientData) {
    Session& s = session();
    std::lock_guard lock(s.mutex);
    // A second owner is refused until the first uninitialises, so one owner's listener can't
    // silently replace another's.
    if (s.initialized)
        return kAudioSessionAlreadyInitialized;
    s.initialized = true;
    s.runLoop = inRunLoop;
    s.interruption = inInterruptionListener;
    s.interruptionData = inClientData;
    return noErr;
}

OSStatus AudioSessionUninitialize(void* inClientData) {
    Session& s = session();
    std::lock_guard lock(s.mutex);
    if (!s.initialized)
        return kAudioSessionNotInitialized;
    // The client data acts as the owner's key: an owner that initialised with null must also pass
    // null here.
    if (s.interruptionData != inClientData)
        return kAudio_ParamError;
    s.initialized = false;
    s.interruption = nullptr;
    s.interruptionData = nullptr;
    s.runLoop = nullptr;
    s.listeners.clear();
    // Without this, an event posted for the old owner could reach a new one that initialised
    // before the run loop got to it. The category, preferred rate and active flag are left as they
    // were.
    ++s.generation;
    return noErr;
}

OSStatus AudioSessionAddPropertyListener(AudioSessionPropertyID inID,
                                         AudioSessionPropertyListener inProc, void* inClientData) {
    Session& s = session();
    std::lock_guard lock(s.mutex);
    if (!s.initialized)
        return kAudioSessionNotInitialized;
    if (inID != kAudioSessionProperty_AudioRouteChange)
        return kAudioSessionUnsupportedPropertyError;
    if (!inProc)
        return kAudio_ParamError;
    s.listeners.push_back({inID, inProc, inClientData});
    return noErr;
}

OSStatus AudioSessionRemovePropertyListenerWithUserData(AudioSessionPropertyID inID,
                                                        AudioSessionPropertyListener inProc,
                                                        void* inClientData) {
    Session& s = session();
    std::lock_guard lock(s.mutex);
    if (!s.initialized)
        return kAudioSessionNotInitialized;
    // Finding no match is not an error; the call still returns noErr.
    std::erase_if(s.listeners, [&](const PropertyListener& l) {
        return l.id == inID && l.proc == inProc && l.clientData == inClientData;
    });
    return noErr;
}

OSStatus AudioSessionSetProperty(AudioSessionPropertyID inID, UInt32 inDataSize,
                                 const void* inData) {
    Session& s = session();
    std::lock_guard lock(s.mutex);
    if (!inData)
        return kAudio_ParamError;
    switch (inID) {
    case kAudioSessionProperty_AudioCategory: {
        if (inDataSize != sizeof(UInt32))
            return kAudioSessionBadPropertySizeError;
        UInt32 category;
        // Copied rather than read through a cast pointer, because the caller's bytes need not be
        // aligned for the type.
        std::memcpy(&category, inData, sizeof category);
        switch (category) {
        case kAudioSessionCategory_AmbientSound:
        case kAudioSessionCategory_SoloAmbientSound:
        case kAudioSessionCategory_MediaPlayback:
        case kAudioSessionCategory_RecordAudio:
        case kAudioSessionCategory_PlayAndRecord:
            // Reached only for the five listed categories; any other value leaves the previous
            // category in place.
            s.category = category;
            return noErr;
        default:
            return kAudio_ParamError;
        }
    }
    case kAudioSessionProperty_PreferredHardwareSampleRate: {
        if (inDataSize != sizeof(Float64))
            return kAudioSessionBadPropertySizeError;
        Float64 rate;
        std::memcpy(&rate, inData, sizeof rate);
        // Written as a negation so that NaN is refused along with zero and negative rates: every
        // comparison with NaN is false.
        if (!(rate > 0))
            return kAudio_ParamError;
        s.preferredSampleRate = rate;
        return noErr;
    }
    default:
        return kAudioSessionUnsupportedPropertyError;
    }
}

OSStatus AudioSessionGetProperty(AudioSessionPropertyID inID, UInt32* ioDataSize, void* outData) {
    if (!ioDataSize || !outData)
        return kAudio_ParamError;
    // On entry ioDataSize holds the room in outData, on success the bytes written. A caller
    // offering 8 bytes for the 4-byte category gets 4 back; one offering 2 gets a size error and
    // nothing is written.
    auto put = [&](const auto& value) -> OSStatus {
        if (*ioDataSize < sizeof value)
            return kAudioSessionBadPropertySizeError;
        std::memcpy(outData, &value, sizeof value);
        *ioDataSize = sizeof value;
        return noErr;
    };
    if (inID == kAudioSessionProperty_CurrentHardwareInputNumberChannels) {
        // Asked of the device, outside the session's lock: a real device may take a while.
        const UInt32 channels = AudioDeviceBackend::current()->inputChannelCount();
        if (channels == 0)
            return kAudioSessionNoHardwareError;
        return put(channels);
    }
    Session& s = session();
    std::lock_guard lock(s.mutex);
    switch (inID) {
    case kAudioSessionProperty_AudioCategory:
        return put(s.category);
    case kAudioSessionProperty_PreferredHardwareSampleRate:
        // Reads 0 until a rate has been set, since setting accepts only positive values.
        return put(s.preferredSampleRate);
    default:
        return kAudioSessionUnsupportedPropertyError;
    }
}

OSStatus AudioSessionSetActive(Boolean active) {
    Session& s = session();
    std::lock_guard lock(s.mutex);
    // Only records the flag; no device is started or stopped here.
    s.active = active;
    return noErr;
}

Boolean AudioSessionIsActive() {
    Session& s = session();
    std::lock_guard lock(s.mutex);
    return s.active;
}

// Goes further than uninitialising: it needs no matching client data, and it also resets the
// category, preferred rate and active flag to their starting values.
void AudioSessionForget() {
    Session& s = session();
    std::lock_guard lock(s.mutex);
    s.initialized = false;
    s.runLoop = nullptr;
    s.interruption = nullptr;
    s.interruptionData = nullptr;
    s.listeners.clear();
    s.category = kAudioSessionCategory_SoloAmbientSound;
    s.preferredSampleRate = 0;
    s.active = false;
    ++s.generation;
}

void AudioSessionDeliverInterruption(UInt32 state) {
    Session& s = session();
    RunLoop* loop;
    UInt64 generation;
    {
        // The lock is held only to take the loop and the generation, and is released before
        // posting, so the session's mutex is never held while calling into the run loop.
        std::lock_guard lock(s.mutex);
        if (!s.initialized || !s.interruption)
            return;
        loop = &loopOf(s);
        generation = s.generation;
    }
    loop->post([state, generation] {
        Session& s = session();
        AudioSessionInterruptionListener listener;
        void* data;
        {
            std::lock_guard lock(s.mutex);
            // Checked again because the session may have changed between posting and running. For
            // example, a closure posted at generation 3 does nothing if an uninitialise has since
            // made it 4.
            if (s.generation != generation || !s.interruption)
                return;
            listener = s.interruption;
            data = s.interruptionData;
        }
        // Called after the lock is released: the mutex is not recursive, so a listener that calls
        // back into the session would otherwise deadlock.
        listener(data, state);
    });
}

void AudioSessionDeliverRouteChange(SInt32 reason) {
    Session& s = session();
    RunLoop* loop;
    UInt64 generation;
    {
        std::lock_guard lock(s.mutex);
        if (!s.initialized)
            return;
        loop = &loopOf(s);
        generation = s.generation;
    }
    loop->post([reason, generation] {
        Session& s = session();
        std::vector<PropertyListener> listeners;
        {
            std::lock_guard lock(s.mutex);
            if (s.generation != generation)
                return;
            // Copied so that listeners can add or remove registrations while the loop below runs.
            // One removed by an earlier listener in this round is still called; one removed before
            // the closure runs is not.
            listeners = s.listeners;
        }
        // Lives only for this closure, so a listener must copy what it wants to keep.
        const AudioSessionRouteChangeDictionary info{
            {kAudioSession_AudioRouteChangeKey_Reason, reason}};
        for (const auto& l : listeners)
            l.proc(l.clientData, kAudioSessionProperty_AudioRouteChange, UInt32(sizeof info),
                   &info);
    });
}
