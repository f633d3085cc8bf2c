/*
 * Opens a sound file the user chose, turns away what cannot become a tone with a sentence naming
 * the file, and hands out decoders over the descriptor it keeps. open() goes from cheap checks to
 * dear ones: the kind of file, its size, its first 12 bytes, then the figures the sound plugin's
 * decoder reports, after which that first decoder is dropped. decoder() and readFrames() later
 * build new decoders on the same descriptor. They compare the file's size with the one recorded at
 * opening, so that a truncated file gets its own message instead of passing for a short or damaged
 * one.
 */
#include "SoundFile.h"

#include "AudioFile.h"
#include "AudioPlugin.h"
#include "AudioPlugins.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

std::string quoted(const std::string& name) {
    return "\u201c" + name + "\u201d";
}

} // namespace

std::string formatSoundTime(double seconds) {
    // Written as a negated test so that NaN, which fails every comparison, becomes 0 as well.
    if (!(seconds > 0))
        seconds = 0;
    // Rounding to tenths comes before the split into minutes and seconds, so a carry goes all the
    // way up: 59.96 s becomes 600 tenths and shows as "1:00.0", not "0:60.0".
    const auto tenths = static_cast<long long>(std::llround(seconds * 10));
    const long long whole = tenths / 10;
    char text[48];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld.%lld", whole / 60, whole % 60, tenths % 10);
    return text;
}

Result<std::shared_ptr<SoundFile>> SoundFile::open(const std::string& path, Limits limits) {
    const std::string name = std::filesystem::path(path).filename().string();
    // Non-blocking, so that a FIFO or a device is never waited on before it can be refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Copied at once, because building the message strings may change errno.
        const int e = errno;
        if (e == EACCES || e == EPERM)
            return fail("You have no permission to read " + quoted(name) + ".");
        if (e == ENOENT)
            return fail(quoted(name) + " is not there any more.");
        return fail(quoted(name) + " cannot be opened: " + std::strerror(e) + ".");
    }
    // From here the object owns the descriptor, so each early return below closes it through the
    // destructor.
    std::shared_ptr<SoundFile> file(new SoundFile);
    file->fd_ = fd;
    file->path_ = path;
    file->displayName_ = name;
    file->limits_ = limits;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(quoted(name) + " cannot be opened: " + std::strerror(errno) + ".");
    if (S_ISDIR(st.st_mode))
        return fail(quoted(name) + " is a folder, not a sound file.");
    if (!S_ISREG(st.st_mode))
        return fail(quoted(name) + " is not a file but a device or a pipe, and is not read.");
    // Reads wait for the disk from now on, as any file's do.
    const int flags = ::fcntl(fd, F_GETFL);
    // F_SETFL replaces the status flags as a set, so the present ones are fetched and only
    // O_NONBLOCK is taken out.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return fail(quoted(name) + " cannot be opened: " + std::strerror(errno) + ".");
    file->bytes_ = st.st_size;
    if (st.st_size == 0)
        return fail(quoted(name) + " is empty.");

    // Zero-filled, so a file shorter than 12 bytes is compared against zeros rather than leftover
    // memory.
    unsigned char head[12] = {};
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    if (got < 0)
        return fail(quoted(name) + " cannot be read: " + std::strerror(errno) + ".");
    // RIFF alone decides nothing, since WAV files begin with it too; the form name at byte 8 tells
    // a wrapped MIDI song apart.
    if (std::memcmp(head, "MThd", 4) == 0 ||
        (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "RMID", 4) == 0))
        return fail(quoted(name) +
                    " is a MIDI song; a tone is made from recorded sound (MP3, WAV, FLAC or Ogg).");
    const AudioSoundPlugin* plugin = AudioPlugins::sound();
    if (!plugin)
        return fail("Sound files cannot be read: the audio plugin is not installed.");
    std::unique_ptr<PcmSource> source;
    const OSStatus status = plugin->openDescriptor(fd, st.st_size, head, source);
    if (status == kAudioFileInvalidFileError)
        return fail(quoted(name) + " is damaged and cannot be read.");
    if (status != noErr)
        return fail(quoted(name) +
                    " is not a sound file this app reads (MP3, WAV, FLAC or Ogg Vorbis).");
    file->sampleRate_ = source->sampleRate();
    file->channels_ = source->channels();
    file->fileType_ = source->fileType();
    file->frames_ = source->frameCount();
    // The plugin accepts a header that declares zero frames, so an empty recording has to be
    // caught here.
    if (file->frames_ <= 0)
        return fail(quoted(name) + " holds no sound.");
    if (file->seconds() > limits.maxSeconds)
        return fail(quoted(name) + " is " + formatSoundTime(file->seconds()) +
                    " long; a tone can be made from a file of at most " +
                    formatSoundTime(limits.maxSeconds) + ".");
    if (file->sampleRate_ < 1000)
        return fail(quoted(name) + " has a sample rate of " +
                    std::to_string(static_cast<long>(file->sampleRate_)) +
                    " Hz, too low to make a tone of.");
    return file;
}

SoundFile::~SoundFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

// The decoder reads through fd_ without owning it, so this SoundFile must outlive every decoder it
// hands out.
Result<std::unique_ptr<PcmSource>> SoundFile::decoder() const {
    const AudioSoundPlugin* plugin = AudioPlugins::sound();
    if (!plugin)
        return fail("Sound files cannot be read: the audio plugin is not installed.");
    if (auto unchanged = checkUnchanged(); !unchanged)
        return fail(unchanged.error());
    unsigned char head[12] = {};
    if (::pread(fd_, head, sizeof head, 0) < 0)
        return fail(readFailure());
    std::unique_ptr<PcmSource> source;
    // The decoder is told the length recorded at opening, even if the file has grown since.
    if (plugin->openDescriptor(fd_, bytes_, head, source) != noErr)
        return fail(readFailure());
    return source;
}

Result<std::vector<float>> SoundFile::readFrames(std::int64_t start, std::int64_t count) const {
    if (start < 0 || count < 0)
        return fail("A stretch of sound starts before the file does.");
    auto source = decoder();
    if (!source)
        return fail(source.error());
    // A new decoder already stands at frame 0, so a start of 0 succeeds even when the source
    // cannot seek.
    if (!(*source)->seek(start))
        return fail(readFailure());
    std::vector<float> out(static_cast<std::size_t>(count) * channels_);
    std::int64_t done = 0;
    // One read may bring fewer frames than asked for; only 0 means the end.
    while (done < count) {
        const SInt64 n = (*source)->read(out.data() + done * channels_, count - done);
        if (n < 0)
            return fail(readFailure());
        if (n == 0)
            break;
        done += n;
    }
    out.resize(static_cast<std::size_t>(done) * channels_);
    // A shrunken file looks like an ordinary end of data to the decoder, so without this second
    // check a truncated stretch would be returned as a good one.
    if (auto unchanged = checkUnchanged(); !unchanged)
        return fail(unchanged.error());
    return out;
}

Result<void> SoundFile::checkUnchanged() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return fail(quoted(displayName_) + " cannot be read: " + std::strerror(errno) + ".");
    // Only a smaller size counts; a file that grew, or was overwritten at the same length, passes.
    if (st.st_size < bytes_)
        return fail(quoted(displayName_) +
                    " changed while it was read (it is shorter now). Please choose it again.");
    return {};
}

std::string SoundFile::readFailure() const {
    if (auto unchanged = checkUnchanged(); !unchanged)
        return unchanged.error();
    return quoted(displayName_) + " could not be read to the end; it may be damaged.";
}
