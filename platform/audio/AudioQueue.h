#pragma once

#include "AudioTypes.h"

class RunLoop;

/// Audio queues: a client enqueues buffers of linear PCM; an output queue plays them and hands
/// each back through its callback once the device has taken it, an input queue fills them from
/// the microphone and hands each back full. The buffers belong to the queue and go with it.
///
/// Threads: an output queue's callbacks are posted to the run loop given at creation (none:
/// the queue's own worker thread calls them). An input queue's callbacks always run on the
/// queue's worker thread, which the device's real-time callback feeds through a lock-free
/// ring. Property listeners run on the worker thread. Start and an immediate stop return only
/// once the running property's listeners have been told.

using AudioQueueRef = struct OpaqueAudioQueue*;
using AudioQueuePropertyID = UInt32;
using AudioQueueParameterID = UInt32;
using AudioQueueParameterValue = Float32;

struct AudioQueueBuffer {
    UInt32 mAudioDataBytesCapacity;
    void* mAudioData;
    /// Bytes of valid data.
    UInt32 mAudioDataByteSize;
    void* mUserData;
    UInt32 mPacketDescriptionCapacity;
    AudioStreamPacketDescription* mPacketDescriptions;
    UInt32 mPacketDescriptionCount;
};
using AudioQueueBufferRef = AudioQueueBuffer*;

using AudioQueueOutputCallback = void (*)(void* inUserData, AudioQueueRef inAQ,
                                          AudioQueueBufferRef inBuffer);
using AudioQueueInputCallback = void (*)(void* inUserData, AudioQueueRef inAQ,
                                         AudioQueueBufferRef inBuffer,
                                         const AudioTimeStamp* inStartTime,
                                         UInt32 inNumberPacketDescriptions,
                                         const AudioStreamPacketDescription* inPacketDescs);
using AudioQueuePropertyListenerProc = void (*)(void* inUserData, AudioQueueRef inAQ,
                                                AudioQueuePropertyID inID);

inline constexpr const char* kAudioQueueRunLoopCommonModes = "kCFRunLoopCommonModes";

/// Nonzero while the queue runs (4 bytes, read only, can be listened to).
constexpr AudioQueuePropertyID kAudioQueueProperty_IsRunning = fourCC("aqrn");
/// The queue's stream format (40 bytes, read only).
constexpr AudioQueuePropertyID kAudioQueueProperty_StreamDescription = fourCC("aqft");
/// The codec's magic cookie (opaque bytes; none for linear PCM).
constexpr AudioQueuePropertyID kAudioQueueProperty_MagicCookie = fourCC("aqmc");
/// The channel layout (opaque bytes).
constexpr AudioQueuePropertyID kAudioQueueProperty_ChannelLayout = fourCC("aqcl");
/// Largest packet the queue produces (4 bytes, read only).
constexpr AudioQueuePropertyID kAudioQueueProperty_MaximumOutputPacketSize = fourCC("xops");
/// Level metering on (4 bytes, nonzero is on).
constexpr AudioQueuePropertyID kAudioQueueProperty_EnableLevelMetering = fourCC("aqme");
/// Current levels, one AudioQueueLevelMeterState per channel: linear, or in decibels.
constexpr AudioQueuePropertyID kAudioQueueProperty_CurrentLevelMeter = fourCC("aqmv");
constexpr AudioQueuePropertyID kAudioQueueProperty_CurrentLevelMeterDB = fourCC("aqmd");

/// Playback volume, 0.0 to 1.0.
constexpr AudioQueueParameterID kAudioQueueParam_Volume = 1;

constexpr OSStatus kAudioQueueErr_InvalidBuffer = OSStatus(fourCC("buf?"));
constexpr OSStatus kAudioQueueErr_BufferInQueue = OSStatus(fourCC("bufq"));
constexpr OSStatus kAudioQueueErr_InvalidProperty = OSStatus(fourCC("prp?"));
constexpr OSStatus kAudioQueueErr_InvalidPropertySize = OSStatus(fourCC("siz?"));
constexpr OSStatus kAudioQueueErr_InvalidPropertyValue = OSStatus(fourCC("val?"));
constexpr OSStatus kAudioQueueErr_InvalidParameter = OSStatus(fourCC("par?"));
constexpr OSStatus kAudioQueueErr_InvalidRunState = OSStatus(fourCC("run?"));
constexpr OSStatus kAudioQueueErr_Permissions = OSStatus(fourCC("prm?"));

/// Creates a queue for linear PCM (16- or 32-bit signed integers or 32-bit floats, packed,
/// interleaved, native byte order); any other format fails with
/// kAudioFormatUnsupportedDataFormatError. The device is opened at the first start.
OSStatus AudioQueueNewOutput(const AudioStreamBasicDescription* inFormat,
                             AudioQueueOutputCallback inCallbackProc, void* inUserData,
                             RunLoop* inCallbackRunLoop, const char* inCallbackRunLoopMode,
                             UInt32 inFlags, AudioQueueRef* outAQ);
/// The same for recording (16-bit integers or 32-bit floats). The run loop must be none.
OSStatus AudioQueueNewInput(const AudioStreamBasicDescription* inFormat,
                            AudioQueueInputCallback inCallbackProc, void* inUserData,
                            RunLoop* inCallbackRunLoop, const char* inCallbackRunLoopMode,
                            UInt32 inFlags, AudioQueueRef* outAQ);

OSStatus AudioQueueAllocateBuffer(AudioQueueRef inAQ, UInt32 inBufferByteSize,
                                  AudioQueueBufferRef* outBuffer);
OSStatus AudioQueueAllocateBufferWithPacketDescriptions(AudioQueueRef inAQ, UInt32 inBufferByteSize,
                                                        UInt32 inNumberPacketDescriptions,
                                                        AudioQueueBufferRef* outBuffer);
/// Hands a buffer to the queue: for output its first mAudioDataByteSize bytes are played,
/// for input it is filled. Packet descriptions are accepted for the record; linear PCM needs
/// none.
OSStatus AudioQueueEnqueueBuffer(AudioQueueRef inAQ, AudioQueueBufferRef inBuffer,
                                 UInt32 inNumPacketDescs,
                                 const AudioStreamPacketDescription* inPacketDescs);

/// Opens the device if need be and starts it at once (the start time is ignored).
OSStatus AudioQueueStart(AudioQueueRef inAQ, const AudioTimeStamp* inStartTime);
/// Immediate: stops at once; enqueued buffers come back unplayed (unfilled) and without a
/// callback. Otherwise an output queue stops once everything enqueued has played; asked of a
/// queue not yet started, the stop holds for its next start.
OSStatus AudioQueueStop(AudioQueueRef inAQ, Boolean inImmediate);
/// Stops the queue at once if it runs (telling its running listeners) and frees it with its
/// buffers. Callbacks not yet delivered are dropped.
OSStatus AudioQueueDispose(AudioQueueRef inAQ, Boolean inImmediate);

OSStatus AudioQueueGetProperty(AudioQueueRef inAQ, AudioQueuePropertyID inID, void* outData,
                               UInt32* ioDataSize);
OSStatus AudioQueueGetPropertySize(AudioQueueRef inAQ, AudioQueuePropertyID inID,
                                   UInt32* outDataSize);
OSStatus AudioQueueSetProperty(AudioQueueRef inAQ, AudioQueuePropertyID inID, const void* inData,
                               UInt32 inDataSize);
OSStatus AudioQueueSetParameter(AudioQueueRef inAQ, AudioQueueParameterID inParamID,
                                AudioQueueParameterValue inValue);

/// Only the running property (aqrn) can be listened to.
OSStatus AudioQueueAddPropertyListener(AudioQueueRef inAQ, AudioQueuePropertyID inID,
                                       AudioQueuePropertyListenerProc inProc, void* inUserData);
OSStatus AudioQueueRemovePropertyListener(AudioQueueRef inAQ, AudioQueuePropertyID inID,
                                          AudioQueuePropertyListenerProc inProc, void* inUserData);

/// For a level meter to poll: fills up to maxChannels levels of the last block the device
/// played (decibels when asked, else linear) and returns the queue's channel count. Returns 0
/// and fills nothing when there is no queue or its metering is off; silence while it is not
/// running.
UInt32 AudioQueueCopyCurrentLevels(AudioQueueRef inAQ, AudioQueueLevelMeterState* outLevels,
                                   UInt32 maxChannels, bool decibels);
