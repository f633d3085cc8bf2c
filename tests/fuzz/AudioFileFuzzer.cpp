// The audio file layer over arbitrary bytes (WAV, MP3, MIDI and whatever else the content
// sniffing meets): open, ask every property, read the packets. Opening may fail; nothing may
// crash, read past a buffer or report more bytes than it was given room for.

#include "FuzzSupport.h"

#include "AudioFile.h"
#include "CFURL.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Rendering a MIDI song is real work; a fraction of a second shows the reader is sound.
constexpr UInt32 kMaxPacketsRead = 8192;

const std::string& inputPath() {
    static const std::string path = [] {
        std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("quilloras-fuzz-audio-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return (dir / "input.bin").string();
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::discardLog();
    {
        std::ofstream out(inputPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CFURLRef url = CFURLCreateWithFileSystemPath(inputPath());
    FUZZ_CHECK(url != nullptr);
    AudioFileID file = nullptr;
    OSStatus status = AudioFileOpenURL(url, kAudioFileReadPermission, 0, &file);
    CFRelease(url);
    if (status != 0) {
        FUZZ_CHECK(file == nullptr);
        return 0;
    }
    FUZZ_CHECK(file != nullptr);

    AudioStreamBasicDescription format{};
    UInt32 formatSize = sizeof format;
    FUZZ_CHECK(AudioFileGetProperty(file, kAudioFilePropertyDataFormat, &formatSize, &format) == 0);
    FUZZ_CHECK(formatSize == sizeof format);
    FUZZ_CHECK(format.mBytesPerPacket > 0 && format.mChannelsPerFrame > 0);

    UInt32 upperBound = 0;
    UInt32 boundSize = sizeof upperBound;
    FUZZ_CHECK(AudioFileGetProperty(file, kAudioFilePropertyPacketSizeUpperBound, &boundSize,
                                    &upperBound) == 0);
    FUZZ_CHECK(upperBound > 0 && upperBound <= 4096);

    for (AudioFilePropertyID id :
         {kAudioFilePropertyMagicCookieData, kAudioFilePropertyChannelLayout,
          kAudioFilePropertyFileFormat, kAudioFilePropertyAudioDataPacketCount}) {
        UInt32 infoSize = 0;
        UInt32 writable = 0;
        if (AudioFileGetPropertyInfo(file, id, &infoSize, &writable) != 0 || infoSize == 0)
            continue;
        FUZZ_CHECK(infoSize <= 1u << 20);
        std::vector<unsigned char> value(infoSize);
        UInt32 got = infoSize;
        if (AudioFileGetProperty(file, id, &got, value.data()) == 0)
            FUZZ_CHECK(got <= infoSize);
    }

    constexpr UInt32 kPacketsPerRead = 1024;
    std::vector<unsigned char> buffer(std::size_t{upperBound} * kPacketsPerRead);
    SInt64 packet = 0;
    while (packet < kMaxPacketsRead) {
        UInt32 packets = kPacketsPerRead;
        UInt32 bytes = 0;
        OSStatus read =
            AudioFileReadPackets(file, false, &bytes, nullptr, packet, &packets, buffer.data());
        FUZZ_CHECK(packets <= kPacketsPerRead);
        FUZZ_CHECK(bytes <= buffer.size());
        FUZZ_CHECK(bytes == packets * format.mBytesPerPacket);
        if (read != 0 || packets == 0)
            break;
        packet += packets;
    }
    FUZZ_CHECK(AudioFileClose(file) == 0);
    return 0;
}
