#pragma once

#include <cstdint>

/// The scalar types, records and codes shared by the audio services. Every service call
/// returns an OSStatus, 0 (noErr) meaning success; properties and formats are named by
/// four-character codes packed most significant byte first.

using OSStatus = std::int32_t;
using UInt8 = std::uint8_t;
using UInt32 = std::uint32_t;
using SInt32 = std::int32_t;
using SInt64 = std::int64_t;
using UInt64 = std::uint64_t;
using Float32 = float;
using Float64 = double;
using Boolean = bool;

constexpr UInt32 fourCC(const char (&c)[5]) {
    return (UInt32(UInt8(c[0])) << 24) | (UInt32(UInt8(c[1])) << 16) | (UInt32(UInt8(c[2])) << 8) |
           UInt32(UInt8(c[3]));
}

constexpr OSStatus noErr = 0;
constexpr OSStatus kAudio_ParamError = -50;
constexpr OSStatus kAudio_MemFullError = -108;

/// The 40-byte stream format record.
struct AudioStreamBasicDescription {
    Float64 mSampleRate;
    UInt32 mFormatID;
    UInt32 mFormatFlags;
    UInt32 mBytesPerPacket;
    UInt32 mFramesPerPacket;
    UInt32 mBytesPerFrame;
    UInt32 mChannelsPerFrame;
    UInt32 mBitsPerChannel;
    UInt32 mReserved;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40);

constexpr UInt32 kAudioFormatLinearPCM = fourCC("lpcm");
constexpr UInt32 kAudioFormatFlagIsFloat = 1u << 0;
constexpr UInt32 kAudioFormatFlagIsBigEndian = 1u << 1;
constexpr UInt32 kAudioFormatFlagIsSignedInteger = 1u << 2;
constexpr UInt32 kAudioFormatFlagIsPacked = 1u << 3;
constexpr UInt32 kAudioFormatFlagIsNonInterleaved = 1u << 5;
constexpr UInt32 kLinearPCMFormatFlagIsSignedInteger = kAudioFormatFlagIsSignedInteger;
constexpr UInt32 kLinearPCMFormatFlagIsPacked = kAudioFormatFlagIsPacked;

/// Where one packet of a variable-size format lies inside a buffer.
struct AudioStreamPacketDescription {
    SInt64 mStartOffset;
    UInt32 mVariableFramesInPacket;
    UInt32 mDataByteSize;
};

/// Sample time of the first frame of an input buffer and the host clock at that moment.
struct AudioTimeStamp {
    Float64 mSampleTime;
    UInt64 mHostTime;
};

/// One channel's level as metered by an output queue: linear 0..1, or decibels (0 dB full
/// scale, -120 dB for silence) for the decibel property.
struct AudioQueueLevelMeterState {
    Float32 mAveragePower;
    Float32 mPeakPower;
};

/// A format-independent channel layout, stored and handed back as opaque bytes.
struct AudioChannelLayout {
    UInt32 mChannelLayoutTag;
    UInt32 mChannelBitmap;
    UInt32 mNumberChannelDescriptions;
};

/// Errors of the format layer.
constexpr OSStatus kAudioFormatUnsupportedDataFormatError = OSStatus(fourCC("fmt?"));
