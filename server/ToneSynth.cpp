/*
 * Turns a melody, written as text or generated from a seed, into sound and files, and reads and
 * mixes recordings. A Melody goes either through synthesize into mono float samples, which
 * encodeWav and encodeMp3 then pack, or straight into encodeMidi, which needs no samples. In the
 * other direction decodeWav checks a WAVE file's chunks itself before libsndfile reads it, and
 * mixes it down to the same mono Pcm. mixOver joins the two paths by synthesizing a theme at the
 * recording's own rate and laying it underneath. libsndfile works here on memory alone, through
 * the callbacks over MemoryFile.
 */
#include "ToneSynth.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

// Rests count like notes, since their beats are summed too. Six beats at tempo 120 give 6 * 60 /
// 120 = 3 seconds. A tempo of zero or less is taken as 1, which keeps the division valid;
// synthesize and encodeMidi apply the same floor.
double Melody::seconds() const {
    double beats = 0;
    for (const Note& n : notes)
        beats += n.beats;
    return beats * 60.0 / std::max(tempo, 1);
}

namespace {

void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
// MIDI stores its chunk lengths with the high byte first, the reverse of the WAVE fields that
// put16 and put32 write.
void putBe32(std::string& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<char>((v >> s) & 0xff));
}
// MIDI's variable-length number: seven bits a byte, high group first, with the top bit set on all
// but the last byte. The groups are collected from the low end and then written backwards. 480
// yields 0x60, then 0x83, and goes out as 83 60. Five bytes are enough for the 32 bits of v.
void putVarLen(std::string& out, std::uint32_t v) {
    char buf[5];
    int n = 0;
    buf[n++] = static_cast<char>(v & 0x7f);
    while ((v >>= 7) != 0)
        buf[n++] = static_cast<char>(0x80 | (v & 0x7f));
    while (n > 0)
        out.push_back(buf[--n]);
}

// One sample of a note before mixing: a waveform s times an envelope env. The phase is counted in
// cycles, not radians, while t and length are in seconds. A voice name that matches none of the
// first three sounds as the bell.
double voiceSample(const std::string& voice, double phase, double t, double length) {
    const double pi2 = 6.283185307179586;
    double s;
    double env;
    if (voice == "square") {
        s = (std::fmod(phase, 1.0) < 0.5 ? 0.5 : -0.5);
        // The square fades in a straight line over the whole note and reaches zero 0.05 s after
        // its length; the max keeps it at zero afterwards instead of turning negative.
        env = std::min(1.0, t / 0.01) * std::max(0.0, 1.0 - t / (length + 0.05));
    } else if (voice == "organ") {
        s = 0.6 * std::sin(pi2 * phase) + 0.25 * std::sin(2 * pi2 * phase) +
            0.15 * std::sin(3 * pi2 * phase);
        // The organ holds full level and closes during the last 0.03 s, so it is silent from
        // length onwards. The pluck and the bell ignore length and ring on past it.
        env = std::min(1.0, t / 0.02) * std::min(1.0, std::max(0.0, (length - t) / 0.03));
    } else if (voice == "pluck") {
        s = 0.7 * std::sin(pi2 * phase) + 0.3 * std::sin(2 * pi2 * phase);
        env = std::exp(-t * 7.0);
    } else { // bell
        // The partials at 2.76 and 5.4 times the pitch are not whole multiples of it, which gives
        // the metallic sound.
        s = 0.6 * std::sin(pi2 * phase) + 0.25 * std::sin(2.76 * pi2 * phase) +
            0.15 * std::sin(5.4 * pi2 * phase);
        env = std::min(1.0, t / 0.005) * std::exp(-t * 3.5);
    }
    return s * env;
}

// libsndfile virtual I/O over a memory buffer.
struct MemoryFile {
    std::string data;
    sf_count_t pos = 0;
};
sf_count_t vLength(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->data.size());
}
// A target before the start is refused and leaves the position as it was. One beyond the end is
// accepted: vRead then reports no bytes, and vWrite fills the gap with zeros when it resizes.
sf_count_t vSeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_SET   ? 0
                      : whence == SEEK_CUR ? f->pos
                                           : static_cast<sf_count_t>(f->data.size());
    const sf_count_t target = base + offset;
    if (target < 0)
        return -1;
    f->pos = target;
    return f->pos;
}
sf_count_t vRead(void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(f->data.size());
    if (f->pos >= size || count <= 0)
        return 0;
    const sf_count_t n = std::min(count, size - f->pos);
    std::memcpy(ptr, f->data.data() + f->pos, static_cast<std::size_t>(n));
    f->pos += n;
    return n;
}
// Overwrites what is already at the position and grows the buffer only when the write runs past
// its end, so a header can be rewritten after the data that follows it.
sf_count_t vWrite(const void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    const auto end = static_cast<std::size_t>(f->pos + count);
    if (f->data.size() < end)
        f->data.resize(end);
    std::memcpy(f->data.data() + f->pos, ptr, static_cast<std::size_t>(count));
    f->pos += count;
    return count;
}
sf_count_t vTell(void* user) {
    return static_cast<MemoryFile*>(user)->pos;
}

} // namespace

namespace ToneSynth {

// Reads notes separated by spaces, each a pitch, a slash and a length, and stops at the first bad
// one. "c4/4" is MIDI note 60 for 1 beat, "a#4/8." is note 70 for 0.75 beats, and "r/2" is a rest
// of 2 beats. Only the notes are set; tempo, voice and program keep Melody's defaults.
Result<Melody> parseMelody(std::string_view text) {
    Melody m;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i >= text.size())
            break;
        std::size_t end = text.find(' ', i);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view token = text.substr(i, end - i);
        i = end;
        const std::size_t slash = token.find('/');
        if (slash == std::string_view::npos || slash == 0)
            return fail("note \"" + std::string(token) + "\" has no length");
        std::string_view pitch = token.substr(0, slash), length = token.substr(slash + 1);
        Melody::Note note;
        // Only a lower-case r is a rest, whereas note letters are accepted in either case.
        if (pitch == "r") {
            note.midi = -1;
        } else {
            // Semitones above C, indexed from A. Octaves begin at C, so A and B carry the highest
            // values of their octave.
            static const int steps[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
            const char letter =
                static_cast<char>(std::toupper(static_cast<unsigned char>(pitch[0])));
            if (letter < 'A' || letter > 'G')
                return fail("note \"" + std::string(token) + "\" is not a note name");
            int semitone = steps[letter - 'A'];
            std::size_t p = 1;
            if (p < pitch.size() && (pitch[p] == '#' || pitch[p] == 'b'))
                semitone += pitch[p++] == '#' ? 1 : -1;
            // Exactly one character must remain after the letter and its sharp or flat. That test
            // comes first, so pitch[p] is read only when it exists.
            if (p + 1 != pitch.size() || !std::isdigit(static_cast<unsigned char>(pitch[p])))
                return fail("note \"" + std::string(token) + "\" needs one octave digit");
            // Octave 4 starts at 12 * (4 + 1) = 60. A flat may cross the octave border: "cb4" is
            // 59.
            note.midi = 12 * (pitch[p] - '0' + 1) + semitone;
        }
        bool dotted = !length.empty() && length.back() == '.';
        if (dotted)
            length.remove_suffix(1);
        int value = 0;
        for (char c : length) {
            // Stopping once value has passed 64 keeps a long run of digits from overflowing the
            // int. An empty length also leaves value at 0 and is refused below.
            if (!std::isdigit(static_cast<unsigned char>(c)) || value > 64) {
                value = 0;
                break;
            }
            value = value * 10 + (c - '0');
        }
        if (value <= 0 || value > 64)
            return fail("note \"" + std::string(token) + "\" has a bad length");
        // The length is a fraction of a whole note of four beats: 8 gives half a beat, and a dot
        // adds half as much again. Any number from 1 to 64 is accepted, not just powers of two.
        note.beats = 4.0 / value * (dotted ? 1.5 : 1.0);
        m.notes.push_back(note);
    }
    if (m.notes.empty())
        return fail("the melody has no notes");
    return m;
}

// The same seed gives the same melody, because all arithmetic is unsigned and wraps. Each call of
// next advances the shared state, so adding, removing or reordering calls changes the tune for
// existing seeds.
Melody generatedMelody(std::uint32_t seed) {
    static const int scale[] = {0, 2, 4, 7, 9, 12, 14, 16};
    static const char* const voices[] = {"bell", "pluck", "organ", "square"};
    Melody m;
    std::uint32_t s = seed * 2654435761u + 12345u;
    auto next = [&s] {
        s = s * 1103515245u + 12345u;
        return (s >> 16) & 0x7fff;
    };
    const int root = 60 + static_cast<int>(next() % 7);
    // The braces evaluate left to right, so the pitch is drawn before the length. With a root of
    // 60 to 66 and steps up to 16, the pitches stay within 60 to 82.
    for (int i = 0; i < 6; ++i)
        m.notes.push_back({root + scale[next() % 8], (next() % 3 == 0) ? 1.0 : 0.5});
    m.notes.push_back({root + 12, 1.0});
    m.tempo = 110 + static_cast<int>(next() % 60);
    m.voice = voices[seed % 4];
    return m;
}

// Adds every note into one buffer at its start time, so the ringing end of one overlaps the
// beginning of the next.
Pcm synthesize(const Melody& melody, int sampleRate) {
    Pcm pcm;
    pcm.sampleRate = sampleRate;
    const double beat = 60.0 / std::max(melody.tempo, 1);
    // The extra 0.6 s leaves room for the last note's 0.5 s of ringing. A melody of 3 s at 8000 Hz
    // takes about 28800 samples.
    const auto total = static_cast<std::size_t>((melody.seconds() + 0.6) * sampleRate);
    pcm.samples.assign(total, 0.0f);
    double start = 0;
    for (const Melody::Note& note : melody.notes) {
        const double length = note.beats * beat;
        if (note.midi >= 0) {
            // Equal temperament around A at 440 Hz, MIDI note 69; twelve semitones up, note 81
            // gives 880 Hz.
            const double freq = 440.0 * std::pow(2.0, (note.midi - 69) / 12.0);
            const auto first = static_cast<std::size_t>(start * sampleRate);
            const auto count = static_cast<std::size_t>((length + 0.5) * sampleRate);
            for (std::size_t k = 0; k < count && first + k < total; ++k) {
                const double t = static_cast<double>(k) / sampleRate;
                pcm.samples[first + k] +=
                    static_cast<float>(0.45 * voiceSample(melody.voice, freq * t, t, length));
            }
        }
        // Rests advance the start as well, which is all they do here.
        start += length;
    }
    // Overlapping notes can sum to more than full scale, so the limit is applied once all of them
    // are in.
    for (float& s : pcm.samples)
        s = std::clamp(s, -1.0f, 1.0f);
    return pcm;
}

// Writes a 44-byte header and then 16-bit little-endian samples. The RIFF size leaves out the
// first 8 bytes, hence 36 plus the data: two samples make 4 data bytes and a size of 40.
std::string encodeWav(const Pcm& pcm) {
    const auto dataBytes = static_cast<std::uint32_t>(pcm.samples.size() * 2);
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, static_cast<std::uint32_t>(pcm.sampleRate));
    // Bytes per second, then the bytes per frame and the bits per sample; all three must agree
    // with mono 16-bit.
    put32(out, static_cast<std::uint32_t>(pcm.sampleRate) * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    for (float s : pcm.samples) {
        const auto v =
            static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
        put16(out, static_cast<std::uint16_t>(v));
    }
    return out;
}

// Builds a single-track file of format 0 with 480 ticks to the beat. The track is assembled first
// because its chunk header states its length. The instrument comes from melody.program;
// melody.voice has no effect here.
std::string encodeMidi(const Melody& melody) {
    const int division = 480;
    std::string track;
    // Tempo, then the instrument, then one note on / note off pair per note.
    const auto microsPerBeat = static_cast<std::uint32_t>(60000000 / std::max(melody.tempo, 1));
    // The explicit length is needed because the literal begins with a NUL, which would otherwise
    // end the string at once. The three bytes that follow hold the microseconds per beat: tempo
    // 120 gives 500000, or 07 A1 20.
    track += std::string("\x00\xff\x51\x03", 4);
    track.push_back(static_cast<char>((microsPerBeat >> 16) & 0xff));
    track.push_back(static_cast<char>((microsPerBeat >> 8) & 0xff));
    track.push_back(static_cast<char>(microsPerBeat & 0xff));
    track += std::string("\x00\xc0", 2);
    track.push_back(static_cast<char>(std::clamp(melody.program, 0, 127)));
    std::uint32_t pendingRest = 0;
    for (const Melody::Note& note : melody.notes) {
        const auto ticks = static_cast<std::uint32_t>(std::lround(note.beats * division));
        if (note.midi < 0) {
            // A rest has no MIDI event of its own. Its ticks are saved up, consecutive rests
            // together, and become the delay before the next note on, or before the end of the
            // track if no note follows.
            pendingRest += ticks;
            continue;
        }
        const char key = static_cast<char>(std::clamp(note.midi, 0, 127));
        putVarLen(track, pendingRest);
        pendingRest = 0;
        track.push_back('\x90');
        track.push_back(key);
        track.push_back('\x64');
        putVarLen(track, ticks);
        track.push_back('\x80');
        track.push_back(key);
        track.push_back('\x40');
    }
    putVarLen(track, pendingRest);
    track += std::string("\xff\x2f\x00", 3);

    std::string out = "MThd";
    putBe32(out, 6);
    out += std::string("\x00\x00\x00\x01", 4);
    out.push_back(static_cast<char>(division >> 8));
    out.push_back(static_cast<char>(division & 0xff));
    out += "MTrk";
    putBe32(out, static_cast<std::uint32_t>(track.size()));
    out += track;
    return out;
}

// Returns an empty string when libsndfile cannot open an MP3 writer.
std::string encodeMp3(const Pcm& pcm) {
    MemoryFile file;
    SF_VIRTUAL_IO io{vLength, vSeek, vRead, vWrite, vTell};
    SF_INFO info{};
    info.samplerate = pcm.sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (!sf)
        return {};
    sf_write_float(sf, pcm.samples.data(), static_cast<sf_count_t>(pcm.samples.size()));
    // Closing makes the encoder write out what it still holds, so the buffer may be taken only
    // afterwards.
    sf_close(sf);
    return std::move(file.data);
}

namespace {

// The caller must make sure four bytes exist at the offset. Each goes through unsigned char, since
// a negative plain char would spread its sign over the higher bits.
std::uint32_t le32(std::string_view b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
unsigned le16(std::string_view b, std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(b[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(b[at + 1])) << 8;
}

// The decoder forgives what a stored recording must not have: a data chunk that claims more
// than came (0xFFFFFFFF of a stream that was never finished), a block align that does not fit
// the channels and sample size. Walks the chunks against the bytes that are there.
Result<void> headerHolds(std::string_view b) {
    bool sawFormat = false, sawData = false;
    // The first chunk follows the 12 bytes of "RIFF", the size and "WAVE". decodeWav has already
    // checked that they are there.
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::string_view id = b.substr(at, 4);
        const std::uint64_t size = le32(b, at + 4);
        const std::size_t left = b.size() - at - 8;
        // Applies to every chunk, not just the sound data. Passing it also means that the format
        // fields read below lie inside the buffer once size is at least 16.
        if (size > left) {
            return fail("The recording's " + std::string(id == "data" ? "sound data" : "header") +
                        " claims " + std::to_string(size) + " bytes and " + std::to_string(left) +
                        " came.");
        }
        if (id == "fmt ") {
            if (size < 16) {
                return fail("The recording is a damaged WAVE file.");
            }
            const unsigned channels = le16(b, at + 10), align = le16(b, at + 20),
                           bits = le16(b, at + 22);
            // Bits are rounded up to whole bytes: 16-bit stereo needs an align of 2 * 2 = 4, and
            // 12-bit mono needs 2.
            if (channels == 0 || bits == 0 || align != channels * ((bits + 7) / 8)) {
                return fail(
                    "The recording's block align does not fit its channels and sample size.");
            }
            sawFormat = true;
        } else if (id == "data") {
            sawData = true;
        }
        // Chunks are padded to an even length without counting the pad: a size of 5 advances by 8
        // + 5 + 1 = 14. If the last pad byte is absent, at merely passes the end and the loop
        // stops.
        at += 8 + static_cast<std::size_t>(size) + (size & 1);
    }
    if (!sawFormat || !sawData)
        return fail("The recording is a damaged WAVE file.");
    return {};
}

} // namespace

// Accepts one or two channels and averages them into mono, so 0.5 and -0.1 become 0.2. Each return
// after the open must close sf first.
Result<Pcm> decodeWav(std::string_view bytes) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
        return fail("The recording is not a WAVE file.");
    }
    if (auto holds = headerHolds(bytes); !holds)
        return fail(holds.error());
    MemoryFile file{std::string(bytes), 0};
    SF_VIRTUAL_IO io{vLength, vSeek, vRead, vWrite, vTell};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (!sf) {
        return fail("The recording is a damaged WAVE file.");
    }
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int sub = info.format & SF_FORMAT_SUBMASK;
    // Floating point and the two companded 8-bit formats are let through along with integer PCM.
    const bool pcmLike = sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_16 ||
                         sub == SF_FORMAT_PCM_24 || sub == SF_FORMAT_PCM_32 ||
                         sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_ULAW || sub == SF_FORMAT_ALAW;
    if (major != SF_FORMAT_WAV || !pcmLike || info.channels < 1 || info.channels > 2 ||
        info.samplerate < 4000 || info.samplerate > 48000) {
        sf_close(sf);
        return fail("The recording must be a mono or stereo WAVE file of 4000 to 48000 Hz PCM.");
    }
    Pcm pcm;
    pcm.sampleRate = info.samplerate;
    std::vector<float> frame(static_cast<std::size_t>(info.channels) * 1024);
    for (;;) {
        const sf_count_t got = sf_readf_float(sf, frame.data(), 1024);
        if (got <= 0)
            break;
        for (sf_count_t f = 0; f < got; ++f) {
            float sum = 0;
            for (int c = 0; c < info.channels; ++c)
                sum += frame[static_cast<std::size_t>(f * info.channels + c)];
            // Float recordings can store NaN or infinity. A NaN would pass through the later
            // clamps unchanged, as every comparison with it is false.
            if (!std::isfinite(sum)) {
                sf_close(sf);
                return fail("The recording holds samples that are not numbers.");
            }
            pcm.samples.push_back(sum / static_cast<float>(info.channels));
        }
    }
    sf_close(sf);
    return pcm;
}

// The theme repeats under the voice for as long as needed and plays on for half a second after it.
// At 8000 Hz the tail is 4000 samples and each fade 400, so the closing fade touches only the
// theme, while the opening one also covers the start of the voice.
Pcm mixOver(const Pcm& voice, const Melody& theme) {
    const Pcm bed = synthesize(theme, voice.sampleRate);
    Pcm out;
    out.sampleRate = voice.sampleRate;
    const std::size_t tail = static_cast<std::size_t>(voice.sampleRate) / 2;
    const std::size_t length = voice.samples.size() + tail;
    out.samples.resize(length);
    const std::size_t fade =
        std::max<std::size_t>(1, static_cast<std::size_t>(voice.sampleRate) / 20);
    for (std::size_t i = 0; i < length; ++i) {
        float v = i < voice.samples.size() ? voice.samples[i] : 0.0f;
        // The remainder loops the theme, including its ringing end; the test for an empty bed
        // avoids a remainder by zero.
        float b = bed.samples.empty() ? 0.0f : bed.samples[i % bed.samples.size()] * 0.35f;
        float gain = 1.0f;
        if (i < fade)
            gain = static_cast<float>(i) / static_cast<float>(fade);
        else if (length - i < fade)
            gain = static_cast<float>(length - i) / static_cast<float>(fade);
        out.samples[i] = std::clamp((v * 0.9f + b) * gain, -1.0f, 1.0f);
    }
    return out;
}

} // namespace ToneSynth
