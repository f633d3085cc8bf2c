/*
 * Keeps a list of open streams and moves samples between the caller's buffers and the streams'
 * clients. openStream() adds a stopped entry, start() and stop() switch its running flag, and
 * destroying the stream removes it. pullOutput() and pushInput() walk the running entries with
 * mutex_ held, release it, and then settle the clients. Sample rates are never converted.
 */
#include "VirtualAudioDevice.h"

#include "AudioSessionInternal.h"

#include <algorithm>

// A handle whose own address is its key in entries_. Its shared pointer keeps the device alive
// until the destructor has called remove().
class VirtualAudioDevice::Stream final : public AudioDeviceStream {
  public:
    Stream(std::shared_ptr<VirtualAudioDevice> device) : device_(std::move(device)) {}
    ~Stream() override { device_->remove(this); }
    OSStatus start() override {
        device_->setRunning(this, true);
        return noErr;
    }
    OSStatus stop() override {
        device_->setRunning(this, false);
        return noErr;
    }

  private:
    std::shared_ptr<VirtualAudioDevice> device_;
};

OSStatus VirtualAudioDevice::openStream(bool input, Float64 sampleRate, UInt32 channels,
                                        AudioDeviceClient& client,
                                        std::unique_ptr<AudioDeviceStream>& stream) {
    std::lock_guard lock(mutex_);
    if ((input && !inputAvailable_) || (!input && !outputAvailable_) || channels == 0 ||
        sampleRate <= 0)
        return kAudioHardwareBadDeviceError;
    // The device may only be reached through the backend's shared owner; the stream keeps it.
    auto self = std::static_pointer_cast<VirtualAudioDevice>(AudioDeviceBackend::current());
    // The cast pointer is only compared until this check has passed, so another kind of backend
    // being current does no harm. A device that isn't the current backend can't open streams.
    if (self.get() != this)
        return kAudioHardwareBadDeviceError;
    auto s = std::make_unique<Stream>(std::move(self));
    // The entry holds plain pointers: the stream removes itself on destruction, and the client
    // must outlive the stream. Nothing is rendered or captured before start(), as the entry begins
    // stopped.
    entries_.push_back(Entry{s.get(), &client, input, sampleRate, channels, false});
    stream = std::move(s);
    return noErr;
}

UInt32 VirtualAudioDevice::inputChannelCount() {
    std::lock_guard lock(mutex_);
    return inputChannelCount_;
}

void VirtualAudioDevice::setRunning(Stream* stream, bool running) {
    std::lock_guard lock(mutex_);
    for (auto& e : entries_)
        if (e.stream == stream)
            e.running = running;
}

// Waits for a pull or push in progress, since those hold mutex_ while they call clients; later
// ones no longer find the entry.
void VirtualAudioDevice::remove(Stream* stream) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [stream](const Entry& e) { return e.stream == stream; });
}

// Lists the clients of stopped streams as well as running ones. The reference is used after the
// lock is gone, and the next call overwrites the list.
const std::vector<AudioDeviceClient*>& VirtualAudioDevice::clients() {
    std::lock_guard lock(mutex_);
    // Reused from step to step, so that driving the device allocates nothing.
    settling_.clear();
    for (const auto& e : entries_)
        settling_.push_back(e.client);
    return settling_;
}

UInt32 VirtualAudioDevice::pullOutput(float* out, UInt32 frames) {
    UInt32 rendered = 0;
    {
        std::lock_guard lock(mutex_);
        UInt32 channels = 0;
        for (const auto& e : entries_) {
            if (e.input || !e.running)
                continue;
            // The first running output stream fixes the layout of out and clears it, so that all
            // streams, this one included, can simply be added.
            if (channels == 0) {
                channels = e.channels;
                std::fill(out, out + std::size_t(frames) * channels, 0.0f);
            }
            const std::size_t need = std::size_t(frames) * e.channels;
            if (scratch_.size() < need)
                scratch_.resize(need);
            // The buffer is shared by all streams; clearing it makes samples a client leaves
            // unwritten silent instead of repeating the previous stream's.
            std::fill(scratch_.begin(), scratch_.begin() + long(need), 0.0f);
            // mutex_ is held and not recursive, so the client must not open, start, stop or
            // destroy a stream of this device from within this call.
            e.client->renderOutput(scratch_.data(), frames);
            // The modulo fits each stream to the first one's channels: a mono stream in a stereo
            // mix goes to both sides (0 % 1 and 1 % 1 are 0), while a stereo stream in a mono mix
            // gives only its first channel. Sums are not clipped.
            for (UInt32 f = 0; f < frames; ++f)
                for (UInt32 c = 0; c < channels; ++c)
                    out[f * channels + c] += scratch_[f * e.channels + c % e.channels];
        }
        // Counted once per step: two streams pulled for 512 frames add 512, not 1024.
        if (channels != 0) {
            rendered = frames;
            framesPulled_ += frames;
        }
    }
    // Has to come after the block above, because clients() takes mutex_ again.
    settle();
    return rendered;
}

std::vector<float> VirtualAudioDevice::pullOutput(UInt32 frames) {
    const UInt32 channels = outputChannels();
    if (channels == 0) {
        settle();
        return {};
    }
    std::vector<float> out(std::size_t(frames) * channels);
    // Gives 0 when the last output stream stopped after the channels were read; the silent buffer
    // is then dropped.
    if (pullOutput(out.data(), frames) == 0)
        out.clear();
    return out;
}

bool VirtualAudioDevice::pushInput(const float* samples, UInt32 frames) {
    bool any = false;
    {
        std::lock_guard lock(mutex_);
        for (const auto& e : entries_) {
            if (!e.input || !e.running)
                continue;
            // Each stream gets the same buffer as it is, so the samples must already be in that
            // stream's channel layout. As in pullOutput(), the client is called with mutex_ held.
            e.client->captureInput(samples, frames);
            any = true;
        }
    }
    settle();
    return any;
}

// Here and in the next three getters, "first" means opened first among the running streams, not
// started first.
Float64 VirtualAudioDevice::outputSampleRate() const {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_)
        if (!e.input && e.running)
            return e.sampleRate;
    return 0;
}

UInt32 VirtualAudioDevice::outputChannels() const {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_)
        if (!e.input && e.running)
            return e.channels;
    return 0;
}

Float64 VirtualAudioDevice::inputSampleRate() const {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_)
        if (e.input && e.running)
            return e.sampleRate;
    return 0;
}

UInt32 VirtualAudioDevice::inputChannels() const {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_)
        if (e.input && e.running)
            return e.channels;
    return 0;
}

UInt32 VirtualAudioDevice::runningOutputStreams() const {
    std::lock_guard lock(mutex_);
    return UInt32(std::count_if(entries_.begin(), entries_.end(),
                                [](const Entry& e) { return !e.input && e.running; }));
}

UInt32 VirtualAudioDevice::runningInputStreams() const {
    std::lock_guard lock(mutex_);
    return UInt32(std::count_if(entries_.begin(), entries_.end(),
                                [](const Entry& e) { return e.input && e.running; }));
}

UInt64 VirtualAudioDevice::framesPulled() const {
    std::lock_guard lock(mutex_);
    return framesPulled_;
}

// Changes only what inputChannelCount() answers; openStream() doesn't consult it, and open streams
// keep their format.
void VirtualAudioDevice::setInputChannelCount(UInt32 channels) {
    std::lock_guard lock(mutex_);
    inputChannelCount_ = channels;
}

// Checked only when a stream is opened; streams already open go on running.
void VirtualAudioDevice::setAvailable(bool output, bool input) {
    std::lock_guard lock(mutex_);
    outputAvailable_ = output;
    inputAvailable_ = input;
}

void VirtualAudioDevice::raiseInterruption(UInt32 state) {
    AudioSessionDeliverInterruption(state);
}

void VirtualAudioDevice::raiseRouteChange(SInt32 reason) {
    AudioSessionDeliverRouteChange(reason);
}

void VirtualAudioDevice::settle() {
    // A client may close its stream (and so call remove()) while settling; settle a snapshot.
    const std::vector<AudioDeviceClient*>& snapshot = clients();
    // clients() must not run again within this loop, as it refills the very list being walked.
    for (std::size_t i = 0; i < snapshot.size(); ++i)
        snapshot[i]->settle();
}
