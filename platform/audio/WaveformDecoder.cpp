#include "WaveformDecoder.h"

#include "AudioPlugin.h"

#include <algorithm>
#include <vector>

WaveformDecoder::WaveformDecoder(std::shared_ptr<const SoundFile> file, Hooks hooks)
    : file_(std::move(file)), hooks_(std::move(hooks)),
      waveform_(std::make_shared<Waveform>(file_->sampleRate(), file_->frames())) {}

WaveformDecoder::~WaveformDecoder() {
    cancel();
    wait();
}

void WaveformDecoder::start() {
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
}

void WaveformDecoder::wait() {
    if (thread_.joinable())
        thread_.join();
}

void WaveformDecoder::run() {
    auto finish = [this](const Result<void>& outcome) {
        if (hooks_.finished)
            hooks_.finished(outcome);
    };
    auto source = file_->decoder();
    if (!source)
        return finish(fail(source.error()));
    const unsigned channels = file_->channels();
    const double claimed = double(std::max<std::int64_t>(file_->frames(), 1));
    const auto limit = static_cast<std::int64_t>(file_->limits().maxSeconds * file_->sampleRate());
    std::vector<float> buffer(static_cast<std::size_t>(kChunkFrames) * channels);
    std::int64_t done = 0;
    for (;;) {
        if (cancelled_.load())
            return finish(fail("cancelled"));
        const SInt64 n = (*source)->read(buffer.data(), kChunkFrames);
        if (n < 0)
            return finish(fail(file_->readFailure()));
        if (n == 0)
            break;
        waveform_->append(buffer.data(), n, channels);
        done += n;
        // An MP3 without a table of its frames only estimates its length; the limit holds for
        // what is really there.
        if (done > limit)
            return finish(fail("\u201c" + file_->displayName() + "\u201d is longer than " +
                               formatSoundTime(file_->limits().maxSeconds) +
                               "; a tone can be made from a file of at most that."));
        if (hooks_.progress)
            hooks_.progress(done, std::min(0.99, double(done) / claimed));
    }
    if (auto unchanged = file_->checkUnchanged(); !unchanged)
        return finish(unchanged);
    if (done == 0)
        return finish(fail("\u201c" + file_->displayName() + "\u201d holds no sound."));
    // A file cut short (copied in part, a download broken off) says it is longer than what
    // its sound reaches; an MP3's own estimate may be off by its tags, hence the slack.
    const auto slack =
        std::max<std::int64_t>(std::int64_t(file_->sampleRate()), file_->frames() / 100);
    if (done < file_->frames() - slack)
        return finish(fail("\u201c" + file_->displayName() + "\u201d ends at " +
                           formatSoundTime(double(done) / file_->sampleRate()) +
                           " though it says it lasts " + formatSoundTime(file_->seconds()) +
                           "; it may be damaged or not copied whole."));
    finish({});
}
