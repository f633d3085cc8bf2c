/*
 * Gives callers C-style file handles for reading audio as float samples and for writing WAVE
 * files, while plugins do the decoding, synthesis and encoding. Opening goes through openSource,
 * which looks at the first bytes and sends MIDI data, once checked and counted, to the MIDI plugin
 * and the rest to the sound plugin. A handle either reads through a source or writes through a
 * sink, and the packet functions refuse the wrong direction. A packet is one frame throughout, so
 * packet numbers are frame numbers. A handle obtained from opening or creating has to be given to
 * AudioFileClose once.
 */
#include "AudioFile.h"

#include "AudioPlugin.h"
#include "AudioPlugins.h"

#include "Log.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Bounds the files created here; the channel count of an opened file is taken from its source.
constexpr UInt32 kMaxChannels = 32;
// A preview is one reply of the server, and no reply is larger (the HTTP client's limit).
constexpr std::uintmax_t kMaxAudioFileBytes = std::uintmax_t(256) << 20;
// A MIDI file is small; anything far larger is not one worth rendering.
constexpr std::uintmax_t kMaxMidiBytes = 16u << 20;
// Events (notes, controllers, meta and system exclusive) in all tracks together. A long song
// with many instruments has some tens of thousands; the synthesiser spends about 5 us on each
// note-on, so a million is seconds of its work, and more is refused.
constexpr std::size_t kMaxMidiEvents = 1'000'000;

// Reads a big-endian number, as MIDI chunks store their lengths. The bytes are widened before
// shifting because a byte of 0x80 or more shifted by 24 does not fit a signed int. The caller
// makes sure that four bytes are there.
std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}

/// Checks the parts of a standard MIDI file the renderer trusts: the header chunk and the
/// chunks after it, each lying inside the file, with as many track chunks as announced.
/// Returns the offset of the header (0, or inside a RIFF RMID wrapper), or -1.
long validMidiHeader(const std::vector<unsigned char>& bytes) {
    long start = 0;
    // 20 bytes are the 12 of the RIFF header and the 8 of a first chunk header.
    if (bytes.size() >= 20 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
        std::memcmp(bytes.data() + 8, "RMID", 4) == 0) {
        // RIFF MIDI: the standard file is the payload of the "data" chunk.
        std::size_t at = 12;
        // Stays -1 unless a "data" chunk turns up.
        start = -1;
        while (at + 8 <= bytes.size()) {
            // RIFF stores its sizes little-endian, unlike the MIDI chunks inside it, so be32 does
            // not fit here.
            const std::uint32_t size =
                std::uint32_t(bytes[at + 4]) | (std::uint32_t(bytes[at + 5]) << 8) |
                (std::uint32_t(bytes[at + 6]) << 16) | (std::uint32_t(bytes[at + 7]) << 24);
            if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
                start = long(at + 8);
                break;
            }
            // RIFF chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14
            // bytes.
            at += 8 + std::size_t(size) + (size & 1);
        }
        if (start < 0)
            return -1;
    }
    const std::size_t base = std::size_t(start);
    // 14 bytes are the chunk's tag and length plus the three 16-bit fields read below.
    if (bytes.size() < base + 14 || std::memcmp(bytes.data() + base, "MThd", 4) != 0)
        return -1;
    const std::uint32_t headerLength = be32(bytes.data() + base + 4);
    // Comparing with what is left, rather than adding to an offset, cannot overflow, and the size
    // check above keeps the subtraction from going below zero. A header longer than 6 bytes is
    // accepted and its extra bytes are skipped.
    if (headerLength < 6 || headerLength > bytes.size() - base - 8)
        return -1;
    const unsigned format = (unsigned(bytes[base + 8]) << 8) | bytes[base + 9];
    const unsigned tracks = (unsigned(bytes[base + 10]) << 8) | bytes[base + 11];
    const unsigned division = (unsigned(bytes[base + 12]) << 8) | bytes[base + 13];
    // MIDI defines formats 0 to 2. A division of zero would leave the delta times without a unit.
    if (format > 2 || tracks == 0 || division == 0)
        return -1;
    std::size_t at = base + 8 + headerLength;
    unsigned found = 0;
    // Chunks of other kinds are stepped over but must lie inside the file too. The walk ends at
    // the last announced track, so whatever follows it is not checked.
    while (found < tracks) {
        if (at + 8 > bytes.size())
            return -1;
        const std::uint32_t length = be32(bytes.data() + at + 4);
        if (length > bytes.size() - at - 8)
            return -1;
        if (std::memcmp(bytes.data() + at, "MTrk", 4) == 0)
            ++found;
        at += 8 + length;
    }
    return start;
}

/// Reads a variable-length quantity of at most four bytes; false past `end` or on a longer one.
bool readVlq(const std::vector<unsigned char>& bytes, std::size_t& at, std::size_t end,
             std::uint32_t& value) {
    // Seven bits come from each byte, high part first, and a set top bit means that more follow:
    // 0x81 0x48 gives 1 * 128 + 72 = 200. Four bytes give at most 28 bits.
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= end)
            return false;
        const unsigned char b = bytes[at++];
        value = (value << 7) | (b & 0x7F);
        if (!(b & 0x80))
            return true;
    }
    return false;
}

/// Counts the events of every track of a checked standard MIDI file starting at `start`, up to
/// a little past `limit`. A track is counted up to its first event that does not read (the
/// renderer decides what to make of the rest); the count takes one pass and no memory.
std::size_t countMidiEvents(const std::vector<unsigned char>& bytes, std::size_t start,
                            std::size_t limit) {
    std::size_t count = 0;
    // Reads the header length without a bounds check, so validMidiHeader must have accepted the
    // bytes and supplied `start`.
    std::size_t at = start + 8 + be32(bytes.data() + start + 4);
    while (at + 8 <= bytes.size() && count <= limit) {
        const std::size_t length = be32(bytes.data() + at + 4);
        const bool track = std::memcmp(bytes.data() + at, "MTrk", 4) == 0;
        std::size_t pos = at + 8;
        // Chunks after the last announced track have not been checked by validMidiHeader and may
        // claim more than the file holds, hence the clamp.
        const std::size_t end = std::min(bytes.size(), pos + length);
        // Set before the track is read, so that leaving it early still continues at the next
        // chunk.
        at = pos + length;
        if (!track)
            continue;
        // Zero means that no status byte has been seen; running status does not carry over from
        // one track to the next.
        unsigned char running = 0;
        while (pos < end && count <= limit) {
            std::uint32_t value;
            // This is the delta time, whose value does not matter for counting. One with no event
            // after it ends the track.
            if (!readVlq(bytes, pos, end, value) || pos >= end)
                break;
            const unsigned char b = bytes[pos];
            if (b == 0xFF || b == 0xF0 || b == 0xF7) {
                pos += b == 0xFF ? 2 : 1; // meta: its type; system exclusive: nothing more
                // The length of the meta or system exclusive data, which is then skipped whole.
                if (pos > end || !readVlq(bytes, pos, end, value))
                    break;
                // Running status is kept across it: counting more than a reader that cancels it
                // would is the safe side of the limit.
                pos += value;
            } else if (b & 0x80) {
                if (b >= 0xF0)
                    break; // no other system message belongs in a file
                running = b;
                // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other
                // channel messages two. So 0xC0 0x05 takes 2 bytes and 0x90 0x3C 0x40 takes 3.
                pos += 1 + ((b & 0xF0) == 0xC0 || (b & 0xF0) == 0xD0 ? 1 : 2);
            } else {
                // A data byte with no status to repeat cannot be read. Otherwise `b` is already
                // the first data byte, so nothing is added for a status byte.
                if (!running)
                    break;
                pos += (running & 0xF0) == 0xC0 || (running & 0xF0) == 0xD0 ? 1 : 2;
            }
            // An event that runs past the end of its track is not counted.
            if (pos > end)
                break;
            ++count;
        }
    }
    return count;
}

// --- opening ------------------------------------------------------------------------------

OSStatus openSource(const std::string& path, std::unique_ptr<PcmSource>& out) {
    // The error_code overloads keep filesystem failures from throwing; they are turned into status
    // codes instead. A path that cannot be examined does not count as a regular file and is
    // reported as not found.
    std::error_code ec;
    // Tone previews and recordings are regular files the app wrote itself: a symbolic link
    // (to a device, to someone's file) is not followed, and a FIFO is never waited on.
    if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::regular)
        return kAudioFileFileNotFoundError;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        return kAudioFileFileNotFoundError;
    if (size == 0 || size > kMaxAudioFileBytes)
        return kAudioFileInvalidFileError;

    // Zeroed so that a file shorter than 12 bytes still compares against defined contents; the
    // short read itself is no error here.
    unsigned char head[12] = {};
    {
        std::ifstream in(path, std::ios::binary);
        // The file was found just above, so failing to open it is reported as a matter of
        // permissions.
        if (!in)
            return kAudioFilePermissionsError;
        in.read(reinterpret_cast<char*>(head), sizeof head);
    }
    // Goes by the content, not the file name, and matches the two forms that validMidiHeader
    // knows.
    const bool looksMidi =
        std::memcmp(head, "MThd", 4) == 0 ||
        (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "RMID", 4) == 0);
    if (looksMidi) {
        // Checked before the buffer is allocated, since a MIDI file is read into memory whole.
        if (size > kMaxMidiBytes)
            return kAudioFileInvalidFileError;
        std::vector<unsigned char> bytes(size);
        std::ifstream in(path, std::ios::binary);
        // Fails if the file has become shorter since its size was taken.
        if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))
            return kAudioFileInvalidFileError;
        // The header check comes first because countMidiEvents relies on it. Both need the bytes
        // before they are moved into the plugin.
        const long offset = validMidiHeader(bytes);
        if (offset < 0)
            return kAudioFileInvalidFileError;
        if (countMidiEvents(bytes, std::size_t(offset), kMaxMidiEvents) > kMaxMidiEvents) {
            QLOG_ERROR("a MIDI tone of more than %zu events is not played", kMaxMidiEvents);
            return kAudioFileInvalidFileError;
        }
        // The synthesiser is loaded for the first MIDI tone only.
        const AudioMidiPlugin* plugin = AudioPlugins::midi();
        if (!plugin)
            return kAudioFileUnsupportedFileTypeError;
        return plugin->openMidi(std::move(bytes), offset, out);
    }

    const AudioSoundPlugin* plugin = AudioPlugins::sound();
    if (!plugin)
        return kAudioFileUnsupportedFileTypeError;
    // The plugin gets the 12 bytes already read along with the path.
    return plugin->openFile(path, head, out);
}

} // namespace

// What an AudioFileID points to. `writing` tells which side is in use: `source` belongs to an
// opened file, `sink` to a created one, and the functions below go by it before they touch either.
struct OpaqueAudioFileID {
    bool writing = false;
    AudioStreamBasicDescription format{};
    AudioFileTypeID type = 0;
    // Reading.
    std::unique_ptr<PcmSource> source;
    // Writing.
    std::unique_ptr<PcmSink> sink;
    // One past the furthest frame written, which is also the packet count reported for a file
    // being written.
    SInt64 framesWritten = 0;
};

// Opens for reading only. The handle passes to the caller on success; on failure outAudioFile is
// left untouched.
OSStatus AudioFileOpenURL(CFURLRef inFileRef, SInt32 inPermissions, AudioFileTypeID,
                          AudioFileID* outAudioFile) {
    if (!inFileRef || !outAudioFile)
        return kAudio_ParamError;
    if (inPermissions != kAudioFileReadPermission)
        return kAudioFilePermissionsError;
    const std::optional<std::string> path = CFURLCopyFileSystemPath(inFileRef);
    if (!path)
        return kAudio_ParamError;
    std::unique_ptr<PcmSource> source;
    if (const OSStatus err = openSource(*path, source); err != noErr)
        return err;
    auto file = std::make_unique<OpaqueAudioFileID>();
    const UInt32 channels = source->channels();
    // Describes what reading delivers, not how the file is stored: packed, interleaved 32-bit
    // floats with one frame per packet. Stereo therefore has 4 * 2 = 8 bytes per frame and per
    // packet.
    file->format = AudioStreamBasicDescription{source->sampleRate(),
                                               kAudioFormatLinearPCM,
                                               kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked,
                                               4 * channels,
                                               1,
                                               4 * channels,
                                               channels,
                                               32,
                                               0};
    file->type = source->fileType();
    file->source = std::move(source);
    *outAudioFile = file.release();
    return noErr;
}

OSStatus AudioFileCreateWithURL(CFURLRef inFileRef, AudioFileTypeID inFileType,
                                const AudioStreamBasicDescription* inFormat, UInt32 inFlags,
                                AudioFileID* outAudioFile) {
    if (!inFileRef || !inFormat || !outAudioFile)
        return kAudio_ParamError;
    if (inFileType != kAudioFileWAVEType)
        return kAudioFileUnsupportedFileTypeError;
    const AudioStreamBasicDescription& f = *inFormat;
    // The rate test is written as a negated range so that NaN is refused as well. The sizes have
    // to agree with each other: 16 bits in stereo need 16 / 8 * 2 = 4 bytes per frame, and as many
    // per packet.
    if (f.mFormatID != kAudioFormatLinearPCM || f.mChannelsPerFrame == 0 ||
        f.mChannelsPerFrame > kMaxChannels || !(f.mSampleRate >= 1 && f.mSampleRate <= 768000) ||
        f.mFramesPerPacket != 1 || (f.mFormatFlags & kAudioFormatFlagIsBigEndian) ||
        (f.mFormatFlags & kAudioFormatFlagIsNonInterleaved) ||
        f.mBytesPerFrame != f.mBitsPerChannel / 8 * f.mChannelsPerFrame ||
        f.mBytesPerPacket != f.mBytesPerFrame)
        return kAudioFileUnsupportedDataFormatError;
    // Only three layouts are writable: 32-bit float and 16-bit or 32-bit signed integer. Others,
    // such as 24-bit, are refused even when their sizes agree.
    PcmSample sample;
    if ((f.mFormatFlags & kAudioFormatFlagIsFloat) && f.mBitsPerChannel == 32)
        sample = PcmSample::Float32;
    else if ((f.mFormatFlags & kAudioFormatFlagIsSignedInteger) && f.mBitsPerChannel == 16)
        sample = PcmSample::Int16;
    else if ((f.mFormatFlags & kAudioFormatFlagIsSignedInteger) && f.mBitsPerChannel == 32)
        sample = PcmSample::Int32;
    else
        return kAudioFileUnsupportedDataFormatError;
    const std::optional<std::string> path = CFURLCopyFileSystemPath(inFileRef);
    if (!path)
        return kAudio_ParamError;
    std::error_code ec;
    // An existing file is replaced only if the caller passed the erase flag.
    if (std::filesystem::exists(*path, ec) && !(inFlags & kAudioFileFlags_EraseFile))
        return kAudioFilePermissionsError;
    const AudioSoundPlugin* plugin = AudioPlugins::sound();
    if (!plugin)
        return kAudioFileUnsupportedFileTypeError;
    auto file = std::make_unique<OpaqueAudioFileID>();
    // If the plugin fails, `file` frees the unfinished handle and the caller receives none.
    if (const OSStatus err =
            plugin->createWave(*path, f.mSampleRate, f.mChannelsPerFrame, sample, file->sink);
        err != noErr)
        return err;
    file->writing = true;
    // Kept as the caller gave it, because AudioFileWritePackets takes its packet size from here.
    file->format = f;
    file->type = kAudioFileWAVEType;
    *outAudioFile = file.release();
    return noErr;
}

// Frees the handle even when closing the sink fails, so the caller must not use or close it again
// after an error.
OSStatus AudioFileClose(AudioFileID inAudioFile) {
    if (!inAudioFile)
        return kAudio_ParamError;
    OSStatus status = noErr;
    // The sink is closed explicitly because a failure in its destructor could not be reported.
    if (inAudioFile->sink && !inAudioFile->sink->close())
        status = kAudioFileUnspecifiedError;
    delete inAudioFile;
    return status;
}

// The sizes must match what AudioFileGetProperty copies for the same property. Both results are
// optional, and nothing is writable, in line with AudioFileSetProperty.
OSStatus AudioFileGetPropertyInfo(AudioFileID inAudioFile, AudioFilePropertyID inPropertyID,
                                  UInt32* outDataSize, UInt32* isWritable) {
    if (!inAudioFile)
        return kAudio_ParamError;
    UInt32 size;
    switch (inPropertyID) {
    case kAudioFilePropertyDataFormat:
        size = sizeof(AudioStreamBasicDescription);
        break;
    case kAudioFilePropertyPacketSizeUpperBound:
    case kAudioFilePropertyFileFormat:
        size = sizeof(UInt32);
        break;
    case kAudioFilePropertyAudioDataPacketCount:
        size = sizeof(SInt64);
        break;
    case kAudioFilePropertyMagicCookieData:
    case kAudioFilePropertyChannelLayout:
        // Linear PCM needs no cookie, and no file here carries a layout.
        size = 0;
        break;
    default:
        return kAudioFileUnsupportedPropertyError;
    }
    if (outDataSize)
        *outDataSize = size;
    if (isWritable)
        *isWritable = 0;
    return noErr;
}

OSStatus AudioFileGetProperty(AudioFileID inAudioFile, AudioFilePropertyID inPropertyID,
                              UInt32* ioDataSize, void* outPropertyData) {
    if (!inAudioFile || !ioDataSize || !outPropertyData)
        return kAudio_ParamError;
    // ioDataSize comes in as the room in the buffer and goes out as the bytes copied. With too
    // little room neither the buffer nor the size is changed; a larger buffer is fine.
    auto put = [&](const void* data, UInt32 size) -> OSStatus {
        if (*ioDataSize < size)
            return kAudioFileBadPropertySizeError;
        std::memcpy(outPropertyData, data, size);
        *ioDataSize = size;
        return noErr;
    };
    switch (inPropertyID) {
    case kAudioFilePropertyDataFormat:
        return put(&inAudioFile->format, sizeof inAudioFile->format);
    case kAudioFilePropertyPacketSizeUpperBound: {
        // Packets have a fixed size here, so the upper bound is the exact size.
        const UInt32 v = inAudioFile->format.mBytesPerPacket;
        return put(&v, sizeof v);
    }
    case kAudioFilePropertyFileFormat:
        return put(&inAudioFile->type, sizeof inAudioFile->type);
    case kAudioFilePropertyAudioDataPacketCount: {
        // The source's count is passed on as it stands; AudioFileReadPackets takes a negative one
        // to mean that the length is not known.
        const SInt64 v =
            inAudioFile->writing ? inAudioFile->framesWritten : inAudioFile->source->frameCount();
        return put(&v, sizeof v);
    }
    case kAudioFilePropertyMagicCookieData:
    case kAudioFilePropertyChannelLayout:
        *ioDataSize = 0;
        return noErr;
    default:
        return kAudioFileUnsupportedPropertyError;
    }
}

// Changes nothing. The two errors tell a property that exists but is fixed from one that is
// unknown.
OSStatus AudioFileSetProperty(AudioFileID inAudioFile, AudioFilePropertyID inPropertyID, UInt32,
                              const void*) {
    if (!inAudioFile)
        return kAudio_ParamError;
    switch (inPropertyID) {
    case kAudioFilePropertyDataFormat:
    case kAudioFilePropertyPacketSizeUpperBound:
    case kAudioFilePropertyFileFormat:
    case kAudioFilePropertyAudioDataPacketCount:
    case kAudioFilePropertyMagicCookieData:
    case kAudioFilePropertyChannelLayout:
        return kAudioFileOperationNotSupportedError;
    default:
        return kAudioFileUnsupportedPropertyError;
    }
}

// Reads up to *ioNumPackets frames as floats. outNumBytes is a result only, so the buffer must
// have room for the requested packets times mBytesPerPacket. Reaching the end is no error: the
// call succeeds with fewer packets or none.
OSStatus AudioFileReadPackets(AudioFileID inAudioFile, Boolean, UInt32* outNumBytes,
                              AudioStreamPacketDescription*, SInt64 inStartingPacket,
                              UInt32* ioNumPackets, void* outBuffer) {
    if (!inAudioFile || !ioNumPackets || !outNumBytes || (!outBuffer && *ioNumPackets > 0))
        return kAudio_ParamError;
    // Saved before the counters are cleared, so that the early returns below report nothing read.
    const UInt32 wanted = *ioNumPackets;
    *ioNumPackets = 0;
    *outNumBytes = 0;
    if (inAudioFile->writing)
        return kAudioFilePermissionsError;
    if (inStartingPacket < 0)
        return kAudioFileInvalidPacketOffsetError;
    PcmSource& source = *inAudioFile->source;
    const SInt64 known = source.frameCount();
    // Starting at or past a known end gives zero packets and no error. With an unknown length it
    // is left to the seek and the read to find the end.
    if (known >= 0 && inStartingPacket >= known)
        return noErr;
    if (wanted == 0)
        return noErr;
    // Each read seeks first, so the result does not depend on where an earlier call stopped.
    if (!source.seek(inStartingPacket))
        return kAudioFileInvalidPacketOffsetError;
    // If 100 of 200 requested stereo frames are left and the source returns those, the caller gets
    // 100 packets and 100 * 8 = 800 bytes.
    const SInt64 n = source.read(static_cast<float*>(outBuffer), wanted);
    if (n < 0)
        return kAudioFileInvalidFileError;
    *ioNumPackets = UInt32(n);
    *outNumBytes = UInt32(n) * inAudioFile->format.mBytesPerPacket;
    return noErr;
}

OSStatus AudioFileWritePackets(AudioFileID inAudioFile, Boolean, UInt32 inNumBytes,
                               const AudioStreamPacketDescription*, SInt64 inStartingPacket,
                               UInt32* ioNumPackets, const void* inBuffer) {
    if (!inAudioFile || !ioNumPackets || (!inBuffer && *ioNumPackets > 0))
        return kAudio_ParamError;
    // Cleared straight after this, so a refused write reports zero packets.
    const UInt32 packets = *ioNumPackets;
    *ioNumPackets = 0;
    if (!inAudioFile->writing)
        return kAudioFilePermissionsError;
    if (inStartingPacket < 0)
        return kAudioFileInvalidPacketOffsetError;
    // Multiplied in 64 bits so that a large packet count cannot wrap round and pass. At 4 bytes
    // per packet, 512 packets need inNumBytes to be at least 2048.
    if (UInt64(packets) * inAudioFile->format.mBytesPerPacket > inNumBytes)
        return kAudio_ParamError;
    if (packets == 0)
        return noErr;
    if (inStartingPacket != inAudioFile->framesWritten) {
        if (!inAudioFile->sink->seek(inStartingPacket))
            return kAudioFileInvalidPacketOffsetError;
    }
    const SInt64 written = inAudioFile->sink->write(inBuffer, packets);
    if (written > 0)
        inAudioFile->framesWritten =
            std::max<SInt64>(inAudioFile->framesWritten, inStartingPacket + written);
    *ioNumPackets = UInt32(std::max<SInt64>(written, 0));
    // A short write is an error, yet ioNumPackets still tells how many packets went through; a
    // negative result from the sink is reported as zero packets.
    return written == SInt64(packets) ? noErr : kAudioFileUnspecifiedError;
}
