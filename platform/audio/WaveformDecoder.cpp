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

void WaveformDecoder::report() {
    if (!hooks_.progress)
        return;
    std::lock_guard lock(hookMutex_);
    const std::int64_t done = decoded_.load();
    const double claimed = double(std::max<std::int64_t>(file_->frames(), 1));
    hooks_.progress(done, std::min(0.99, double(done) / claimed));
}

Result<void> WaveformDecoder::decodeStretch(std::int64_t from, std::int64_t to) {
    auto source = file_->decoder();
    if (!source)
        return fail(source.error());
    // A stretch past the true end (the file claimed more than it holds) has nothing to add.
    if (from > 0 && !(*source)->seek(from))
        return {};
    const unsigned channels = file_->channels();
    const auto limit = static_cast<std::int64_t>(file_->limits().maxSeconds * file_->sampleRate());
    std::vector<float> buffer(static_cast<std::size_t>(kChunkFrames) * channels);
    Waveform::Writer writer(*waveform_, from);
    for (std::int64_t at = from; to < 0 || at < to;) {
        if (cancelled_.load())
            return fail("cancelled");
        if (failed_.load())
            return {}; // another stretch's failure is the one reported
        const std::int64_t want = to < 0 ? kChunkFrames : std::min(kChunkFrames, to - at);
        const SInt64 n = (*source)->read(buffer.data(), want);
        if (n < 0)
            return fail(file_->readFailure());
        if (n == 0)
            break;
        writer.append(buffer.data(), n, channels);
        at += n;
        // An MP3 without a table of its frames only estimates its length; the limit holds for
        // what is really there.
        if (decoded_.fetch_add(n) + n > limit)
            return fail("\u201c" + file_->displayName() + "\u201d is longer than " +
                        formatSoundTime(file_->limits().maxSeconds) +
                        "; a tone can be made from a file of at most that.");
        report();
    }
    return {};
}

void WaveformDecoder::run() {
    const std::int64_t claimed = file_->frames();
    const std::int64_t perBucket = waveform_->framesPerBucket();
    const auto stretchFrames =
        std::max<std::int64_t>(1, std::int64_t(kMinStretchSeconds * file_->sampleRate()));
    const unsigned threads = unsigned(std::clamp<std::int64_t>(
        claimed / stretchFrames, 1,
        std::min<std::int64_t>(kMaxThreads, std::max(1u, std::thread::hardware_concurrency()))));
    // Stretches start on a bucket's first frame, so that no two share one; the last runs to
    // the true end, wherever that is.
    std::vector<std::int64_t> starts(threads + 1, -1);
    for (unsigned i = 0; i < threads; ++i)
        starts[i] = claimed * std::int64_t(i) / std::int64_t(threads) / perBucket * perBucket;
    std::vector<Result<void>> outcomes(threads, Result<void>{});
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < threads; ++i)
        helpers.emplace_back([&, i] {
            outcomes[i] = decodeStretch(starts[i], starts[i + 1]);
            if (!outcomes[i])
                failed_.store(true);
        });
    outcomes[0] = decodeStretch(0, starts[1]);
    if (!outcomes[0])
        failed_.store(true);
    for (std::thread& t : helpers)
        t.join();

    auto finish = [this](const Result<void>& outcome) {
        if (hooks_.finished) {
            std::lock_guard lock(hookMutex_);
            hooks_.finished(outcome);
        }
    };
    for (const Result<void>& outcome : outcomes)
        if (!outcome)
            return finish(outcome);
    if (auto unchanged = file_->checkUnchanged(); !unchanged)
        return finish(unchanged);
    const std::int64_t done = decoded_.load();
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
