#pragma once

#include "AudioTypes.h"
#include "CFURL.h"

/// Audio files. Reading: WAV, AIFF, FLAC, Ogg Vorbis and MPEG audio (MP3) through libsndfile,
/// and standard MIDI files rendered with FluidSynth and the shipped General MIDI sound font.
/// The kind is found from the content, never from the name. Whatever the file holds, it is
/// presented as interleaved 32-bit float linear PCM, one frame per packet. Writing: WAVE files
/// of linear PCM; the header is complete once the file is closed.
///
/// A damaged, empty or truncated file, or bytes that are no audio, fail to open with a status
/// (or, when the damage lies further in, give fewer packets); they never crash the reader.

using AudioFileID = struct OpaqueAudioFileID*;
using AudioFilePropertyID = UInt32;
using AudioFileTypeID = UInt32;

constexpr SInt32 kAudioFileReadPermission = 1;
constexpr SInt32 kAudioFileWritePermission = 2;
constexpr SInt32 kAudioFileReadWritePermission = 3;

constexpr AudioFileTypeID kAudioFileWAVEType = fourCC("WAVE");
constexpr AudioFileTypeID kAudioFileAIFFType = fourCC("AIFF");
constexpr AudioFileTypeID kAudioFileFLACType = fourCC("flac");
constexpr AudioFileTypeID kAudioFileOggType = fourCC("OggS");
constexpr AudioFileTypeID kAudioFileMP3Type = fourCC("MPG3");
constexpr AudioFileTypeID kAudioFileMIDIType = fourCC("Midi");

/// AudioFileCreateWithURL replaces an existing file only with this flag.
constexpr UInt32 kAudioFileFlags_EraseFile = 1;

/// The data format (40 bytes).
constexpr AudioFilePropertyID kAudioFilePropertyDataFormat = fourCC("dfmt");
/// The largest packet in bytes (4 bytes).
constexpr AudioFilePropertyID kAudioFilePropertyPacketSizeUpperBound = fourCC("pkub");
/// The codec's magic cookie; decoded and PCM files have none.
constexpr AudioFilePropertyID kAudioFilePropertyMagicCookieData = fourCC("mgic");
/// The channel layout; files here report none.
constexpr AudioFilePropertyID kAudioFilePropertyChannelLayout = fourCC("cmap");
/// The kind of file (4 bytes, one of the type codes above).
constexpr AudioFilePropertyID kAudioFilePropertyFileFormat = fourCC("ffmt");
/// Packets in the file (8 bytes), where the reader knows it; -1 for MIDI until rendered.
constexpr AudioFilePropertyID kAudioFilePropertyAudioDataPacketCount = fourCC("pcnt");

constexpr OSStatus kAudioFileUnspecifiedError = OSStatus(fourCC("wht?"));
constexpr OSStatus kAudioFileUnsupportedFileTypeError = OSStatus(fourCC("typ?"));
constexpr OSStatus kAudioFileUnsupportedDataFormatError = OSStatus(fourCC("fmt?"));
constexpr OSStatus kAudioFileUnsupportedPropertyError = OSStatus(fourCC("pty?"));
constexpr OSStatus kAudioFileBadPropertySizeError = OSStatus(fourCC("!siz"));
constexpr OSStatus kAudioFilePermissionsError = OSStatus(fourCC("prm?"));
constexpr OSStatus kAudioFileInvalidPacketOffsetError = OSStatus(fourCC("pck?"));
constexpr OSStatus kAudioFileInvalidFileError = OSStatus(fourCC("dta?"));
constexpr OSStatus kAudioFileOperationNotSupportedError = OSStatus(fourCC("op??"));
constexpr OSStatus kAudioFileFileNotFoundError = -43;

OSStatus AudioFileOpenURL(CFURLRef inFileRef, SInt32 inPermissions, AudioFileTypeID inFileTypeHint,
                          AudioFileID* outAudioFile);
/// Creates a WAVE file of 16-bit integer, 32-bit integer or 32-bit float linear PCM.
OSStatus AudioFileCreateWithURL(CFURLRef inFileRef, AudioFileTypeID inFileType,
                                const AudioStreamBasicDescription* inFormat, UInt32 inFlags,
                                AudioFileID* outAudioFile);
/// Closes the file; a written file's header is then complete.
OSStatus AudioFileClose(AudioFileID inAudioFile);

OSStatus AudioFileGetProperty(AudioFileID inAudioFile, AudioFilePropertyID inPropertyID,
                              UInt32* ioDataSize, void* outPropertyData);
OSStatus AudioFileGetPropertyInfo(AudioFileID inAudioFile, AudioFilePropertyID inPropertyID,
                                  UInt32* outDataSize, UInt32* isWritable);
OSStatus AudioFileSetProperty(AudioFileID inAudioFile, AudioFilePropertyID inPropertyID,
                              UInt32 inDataSize, const void* inPropertyData);

/// Reads up to *ioNumPackets packets from inStartingPacket into outBuffer, which must hold
/// that many packets of the upper-bound size. On return *ioNumPackets and *outNumBytes say
/// what was read: 0 packets at or past the end. Descriptions are not needed for PCM and left
/// alone. A read error returns its status with the packets read before it.
OSStatus AudioFileReadPackets(AudioFileID inAudioFile, Boolean inUseCache, UInt32* outNumBytes,
                              AudioStreamPacketDescription* outPacketDescriptions,
                              SInt64 inStartingPacket, UInt32* ioNumPackets, void* outBuffer);
/// Writes *ioNumPackets packets of inBuffer (inNumBytes bytes) at inStartingPacket.
OSStatus AudioFileWritePackets(AudioFileID inAudioFile, Boolean inUseCache, UInt32 inNumBytes,
                               const AudioStreamPacketDescription* inPacketDescriptions,
                               SInt64 inStartingPacket, UInt32* ioNumPackets, const void* inBuffer);
