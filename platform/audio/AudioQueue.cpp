/*
 * Plays and records linear PCM through buffers that the client fills or empties. Output buffers
 * pass from enqueue through the pending_ ring to renderOutput on the device's thread, then through
 * done_ to a worker that hands them back through the callback, by way of a run loop if one was
 * given. Input runs the other way: captureInput puts float samples in a ring, and the worker
 * converts them into waiting buffers. The real-time side takes no mutex; it raises a counter and a
 * semaphore, and settle lets other threads wait until the worker has caught up. Dispose stops the
 * device, then the worker, then unregisters and deletes the queue.
 */
#include "AudioQueue.h"

#include "AudioDevice.h"
#include "SpscRing.h"

#include "HostClock.h"
#include "RunLoop.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// How samples lie in the client's buffers. The device side is float throughout, so the conversions
// switch on this.
enum class SampleType { Int16, Int32, Float32 };

// Also the size given to both buffer rings and the input queue. A buffer sits in one of them at a
// time, so a queue's buffers cannot outnumber the places.
constexpr UInt32 kMaxBuffers = 64;
// Channels past this many play as usual but are not metered.
constexpr UInt32 kMaxMeteredChannels = 8;

// The client holds a pointer to the base part; find() turns it back into the block. enqueued is
// guarded by enqueueMutex_ and stays true from enqueue until just before the callback, or until a
// stop gives the buffer up.
struct BufferBlock : AudioQueueBuffer {
    std::unique_ptr<unsigned char[]> storage;
    std::unique_ptr<AudioStreamPacketDescription[]> descriptions;
    bool enqueued = false;
};

struct Listener {
    AudioQueuePropertyID id;
    AudioQueuePropertyListenerProc proc;
    void* userData;
};

// Full scale gives 0 dB and 0.5 about -6 dB. The cut-off 1e-6 is itself -120 dB, so the floor
// joins the curve without a step and silence never reaches log10(0).
float decibels(float linear) {
    return linear > 1e-6f ? 20.0f * std::log10(linear) : -120.0f;
}

} // namespace

// Lives on three sides: client threads, the device's real-time thread and the worker. A member
// shared with the real-time side is an atomic, a ring, or touched by others while the device is
// stopped.
struct OpaqueAudioQueue final : AudioDeviceClient {
    // The input ring holds two seconds of sound and at least 16384 samples: 44100 Hz stereo gives
    // 88200 * 2 = 176400, while 8000 Hz mono would give 16000 and is raised to 16384. An output
    // queue does not use that ring and gets a token size.
    OpaqueAudioQueue(bool input, const AudioStreamBasicDescription& format, SampleType type)
        : input_(input), format_(format), type_(type), channels_(format.mChannelsPerFrame),
          bytesPerFrame_(format.mBytesPerFrame), pending_(kMaxBuffers), done_(kMaxBuffers),
          samples_(input ? std::max<std::size_t>(16384, std::size_t(format.mSampleRate * 2) *
                                                            format.mChannelsPerFrame)
                         : 2) {
        // Cut to whole frames, so that a full read never splits one: with 6 channels, 4096 - 4 =
        // 4092 samples, or 682 frames.
        if (input_)
            scratch_.resize(4096 - 4096 % channels_);
    }

    // --- set-up, on the creating thread ---

    static OSStatus create(bool input, const AudioStreamBasicDescription* format, void* callback,
                           void* userData, RunLoop* runLoop, AudioQueueRef* out);

    // --- real-time side ---

    void renderOutput(float* out, UInt32 frames) noexcept override {
        // Read once, so one volume holds for the whole block and a change is heard from the next
        // one.
        const float volume = volume_.load(std::memory_order_relaxed);
        UInt32 written = 0;
        bool completed = false;
        while (written < frames) {
            if (!current_) {
                // Nothing is queued: leave the loop and let the rest of the block become silence.
                if (!pending_.pop(current_))
                    break;
                currentOffset_ = 0;
            }
            // Counts whole frames only: 1026 bytes at 4 bytes a frame are 256 frames, and the last
            // 2 bytes are not played. An empty buffer gives 0 and is handed on at once below.
            const UInt32 available =
                (current_->mAudioDataByteSize - currentOffset_) / bytesPerFrame_;
            const UInt32 n = std::min(available, frames - written);
            convertToFloat(static_cast<const unsigned char*>(current_->mAudioData) + currentOffset_,
                           out + std::size_t(written) * channels_, n, volume);
            written += n;
            currentOffset_ += n * bytesPerFrame_;
            // Rounds down as above, so a leftover part of a frame cannot keep the buffer current
            // for ever.
            if ((current_->mAudioDataByteSize - currentOffset_) / bytesPerFrame_ == 0) {
                // enqueued stays true here, as clearing it needs a mutex; deliverOutput does that.
                done_.push(current_);
                current_ = nullptr;
                completed = true;
            }
        }
        // Fills whatever the buffers did not cover; the device must not play stale memory.
        std::fill(out + std::size_t(written) * channels_, out + std::size_t(frames) * channels_,
                  0.0f);
        if (meteringOn_.load(std::memory_order_relaxed))
            meter(out, frames);
        // The last step of a deferred stop on this side: everything queued has played. The
        // exchange lets just the first such block wake the worker, though the device goes on
        // asking for blocks until finishDeferredStop stops it.
        if (!current_ && pending_.size() == 0 && stopRequested_.load(std::memory_order_acquire) &&
            !drained_.exchange(true, std::memory_order_acq_rel))
            completed = true;
        if (completed)
            signal();
    }

    void captureInput(const float* in, UInt32 frames) noexcept override {
        // Whatever does not fit is dropped: the worker is too far behind to want it.
        samples_.push(in, std::size_t(frames) * channels_);
        // Wakes the worker even when samples were dropped, since it has a full ring to empty.
        signal();
    }

    // Waits until the worker has finished a pass that covers every signal counted so far. The
    // caller must hold neither controlMutex_ nor enqueueMutex_, which that pass may need. A
    // delivery posted to a run loop is not waited for.
    void settle() override {
        // A callback or listener on the worker may call start or stop; waiting there would be
        // waiting for itself.
        if (std::this_thread::get_id() == workerId_)
            return;
        const UInt64 target = signalled_.load(std::memory_order_acquire);
        while (processed_.load(std::memory_order_acquire) < target)
            std::this_thread::yield();
    }

    // --- client calls ---

    OSStatus allocate(UInt32 bytes, UInt32 descriptions, AudioQueueBufferRef* out) {
        if (!out || bytes == 0)
            return kAudio_ParamError;
        std::lock_guard lock(buffersMutex_);
        // There is no call to free a single buffer, so this limits the whole life of the queue.
        if (buffers_.size() >= kMaxBuffers)
            return kAudio_MemFullError;
        auto block = std::make_unique<BufferBlock>();
        block->storage = std::make_unique<unsigned char[]>(bytes);
        block->mAudioDataBytesCapacity = bytes;
        block->mAudioData = block->storage.get();
        block->mAudioDataByteSize = 0;
        block->mUserData = nullptr;
        if (descriptions > 0)
            block->descriptions = std::make_unique<AudioStreamPacketDescription[]>(descriptions);
        block->mPacketDescriptionCapacity = descriptions;
        block->mPacketDescriptions = block->descriptions.get();
        block->mPacketDescriptionCount = 0;
        *out = block.get();
        // The vector may move its pointers as it grows, but the blocks stay put, so the address
        // given to the client holds until the queue is deleted.
        buffers_.push_back(std::move(block));
        return noErr;
    }

    // Compares addresses without reading through buffer, so a pointer from another queue is simply
    // not found.
    BufferBlock* find(AudioQueueBufferRef buffer) {
        std::lock_guard lock(buffersMutex_);
        for (auto& b : buffers_)
            if (b.get() == buffer)
                return b.get();
        return nullptr;
    }

    OSStatus enqueue(AudioQueueBufferRef buffer) {
        BufferBlock* block = find(buffer);
        if (!block)
            return kAudioQueueErr_InvalidBuffer;
        // Makes the calling threads take turns, which keeps pending_ to one producer at a time. It
        // is held through the push, so the buffer cannot be marked free before it is marked
        // enqueued.
        std::lock_guard lock(enqueueMutex_);
        // The same buffer twice in a ring would be played and handed back twice, and could
        // overfill the rings.
        if (block->enqueued)
            return kAudioQueueErr_BufferInQueue;
        if (input_) {
            // With no room for one frame the buffer would come back empty without using up
            // samples, and a callback that enqueues it again would keep fillInputBuffers looping.
            if (block->mAudioDataBytesCapacity < bytesPerFrame_)
                return kAudioQueueErr_InvalidBuffer;
            block->enqueued = true;
            // The slot after the newest entry, wrapping round: head 62 with 3 waiting gives 65 %
            // 64 = 1.
            inputQueue_[(inputHead_ + inputCount_) % kMaxBuffers] = block;
            ++inputCount_;
            return noErr;
        }
        // The client sets the size itself; a larger one would make renderOutput read past the
        // storage.
        if (block->mAudioDataByteSize > block->mAudioDataBytesCapacity)
            return kAudioQueueErr_InvalidBuffer;
        block->enqueued = true;
        if (!pending_.push(block)) {
            block->enqueued = false;
            return kAudio_MemFullError;
        }
        return noErr;
    }

    OSStatus start() {
        {
            std::lock_guard lock(controlMutex_);
            if (const OSStatus err = startLocked(); err != noErr)
                return err;
        }
        // Done after controlMutex_ is released, so the running listeners have been told when start
        // returns, unless the call comes from the worker.
        settle();
        return noErr;
    }

    OSStatus startLocked() {
        if (running_.load()) {
            stopRequested_.store(false); // a pending deferred stop is called off
            return noErr;
        }
        // The device is opened at the first start, not when the queue is made, and the stream is
        // kept for later starts.
        if (!stream_) {
            std::shared_ptr<AudioDeviceBackend> backend = AudioDeviceBackend::current();
            const OSStatus err =
                backend->openStream(input_, format_.mSampleRate, channels_, *this, stream_);
            if (err != noErr)
                return err;
        }
        // A deferred stop asked for before the start still holds: the queue then stops as soon
        // as what was enqueued has played.
        drained_.store(false);
        if (const OSStatus err = stream_->start(); err != noErr)
            return err;
        // The device may already be rendering and may even have drained a short queue.
        // finishDeferredStop then waits for controlMutex_, so it finds running_ set and can finish
        // the stop.
        setRunning(1);
        return noErr;
    }

    OSStatus stop(bool immediate) {
        {
            std::unique_lock lock(controlMutex_);
            // Leaves the stop to the real-time side and the worker, and returns before the sound
            // has ended. Input has nothing to play out, so it is always stopped at once.
            if (!immediate && !input_) {
                stopRequested_.store(true, std::memory_order_release);
                return noErr;
            }
            // Already stopped: all that is left to undo is a deferred stop that was waiting for a
            // start. Buffers enqueued so far stay queued.
            if (!running_.load()) {
                stopRequested_.store(false);
                return noErr;
            }
            stopNow(lock);
        }
        // The running listeners are told on the worker; an immediate stop returns after them.
        settle();
        return noErr;
    }

    /// Runs with controlMutex_ held. The device stops first, so the real-time side is idle
    /// and the rings may be emptied from here.
    void stopNow(std::unique_lock<std::mutex>& lock) {
        if (stream_)
            stream_->stop();
        if (input_) {
            // Hand on the whole buffers the device already filled; a partial one is dropped.
            // The lock is let go meanwhile, so that their callbacks may use the queue.
            lock.unlock();
            requestFlush();
            lock.lock();
            // Buffers still waiting are released without a callback; the client may enqueue them
            // again after the stop.
            std::lock_guard lock(enqueueMutex_);
            if (fillBuffer_) {
                fillBuffer_->enqueued = false;
                fillBuffer_ = nullptr;
            }
            for (UInt32 i = 0; i < inputCount_; ++i)
                inputQueue_[(inputHead_ + i) % kMaxBuffers]->enqueued = false;
            inputCount_ = 0;
            // Throws away the remaining samples, so that the next start does not begin with old
            // sound.
            float sink[256];
            while (samples_.pop(sink, 256) > 0) {
            }
        } else {
            std::lock_guard lock(enqueueMutex_);
            // Buffers taken back here get no callback either. currentOffset_ can stay as it is,
            // because renderOutput resets it with the next buffer.
            if (current_) {
                current_->enqueued = false;
                current_ = nullptr;
            }
            BufferBlock* b;
            while (pending_.pop(b))
                b->enqueued = false;
            while (done_.pop(b))
                b->enqueued = false;
        }
        stopRequested_.store(false);
        drained_.store(false);
        setRunning(0);
    }

    /// The caller settles once it has let go of controlMutex_, which the worker may need.
    void setRunning(UInt32 value) {
        running_.store(value);
        // Counted rather than flagged, so a start followed quickly by a stop gives the listeners
        // two calls. Each reads the state as it is by then.
        runningEvents_.fetch_add(1);
        signal();
    }

    // Makes the worker go through fillInputBuffers once more and waits for it.
    void requestFlush() {
        signal();
        settle();
    }

    // --- worker thread ---

    void startWorker() {
        // The worker sleeps until the first signal, which cannot come before create hands out the
        // queue, so workerId_ is set before anything compares against it.
        worker_ = std::thread([this] { workerLoop(); });
        workerId_ = worker_.get_id();
    }

    // The worker looks at quit_ before doing any work, so signals still waiting are not served;
    // settle first if they matter. Must not run on the worker, which cannot join itself.
    void stopWorker() {
        quit_.store(true);
        wake_.release();
        if (worker_.joinable())
            worker_.join();
    }

    void signal() noexcept {
        // Counted before the release, so the worker that wakes from it sees a count that includes
        // it.
        signalled_.fetch_add(1, std::memory_order_acq_rel);
        wake_.release();
    }

    void workerLoop() {
        for (;;) {
            wake_.acquire();
            if (quit_.load())
                break;
            // Read before the work begins. If it is 7 and an eighth signal arrives during the
            // pass, only 7 is reported as processed, and the eighth gets a pass of its own.
            const UInt64 seen = signalled_.load(std::memory_order_acquire);
            if (input_) {
                fillInputBuffers();
            } else {
                handOnOutputBuffers();
                if (drained_.load(std::memory_order_acquire))
                    finishDeferredStop();
            }
            // Comes after finishDeferredStop, so a stop finished in this pass is told in this
            // pass.
            for (UInt64 events = runningEvents_.load(); listenerEventsDone_ < events;
                 ++listenerEventsDone_)
                tellListeners(kAudioQueueProperty_IsRunning);
            // Published last, since settle returns on it and promises that callbacks and listeners
            // of this pass are done. Several wakes may find the same count, which then needs no
            // new store.
            if (processed_.load() < seen)
                processed_.store(seen, std::memory_order_release);
        }
    }

    void handOnOutputBuffers() {
        if (done_.size() == 0)
            return;
        // Without a run loop the callbacks run here, on the worker.
        if (!runLoop_) {
            deliverOutput();
            return;
        }
        // One posted delivery empties the whole ring, so buffers that finish while it is waiting
        // need no second post.
        if (!deliveryPosted_.exchange(true, std::memory_order_acq_rel)) {
            // The post carries the id and not the pointer, because the queue may be deleted before
            // the run loop gets to it.
            const UInt64 id = id_;
            runLoop_->post([id] { deliverPosted(id); });
        }
    }

    static void deliverPosted(UInt64 id);

    /// On the run loop's thread (or the worker's without one): hands every played buffer back.
    void deliverOutput() {
        // Cleared before the ring is read. A buffer that finishes during the loop is then either
        // popped here or causes a new post; clearing it afterwards could leave one stranded.
        deliveryPosted_.exchange(false, std::memory_order_acq_rel);
        // Tells AudioQueueDispose, if a callback calls it, that this function is still using the
        // object.
        delivering_ = true;
        BufferBlock* b;
        // disposed_ is looked at before every pop, so no further callback runs once one of them
        // has disposed of the queue.
        while (!disposed_ && done_.pop(b)) {
            {
                // The flag is cleared and the lock released before the callback, which usually
                // refills this buffer and enqueues it again.
                std::lock_guard lock(enqueueMutex_);
                b->enqueued = false;
            }
            outputCallback_(userData_, this, b);
        }
        delivering_ = false;
    }

    void finishDeferredStop() {
        std::lock_guard lock(controlMutex_);
        // Looks again now that the lock is held: an immediate stop may have got there first and
        // cleared both.
        if (!drained_.load() || !running_.load())
            return;
        if (stream_)
            stream_->stop();
        stopRequested_.store(false);
        drained_.store(false);
        running_.store(0);
        // No signal is needed, unlike in setRunning: the worker is already awake and tells the
        // listeners next.
        runningEvents_.fetch_add(1);
    }

    // Empties the ring piece by piece. A buffer left partly full stays in fillBuffer_ for the next
    // piece or the next pass, so the client gets full buffers whatever block size the device uses.
    void fillInputBuffers() {
        for (;;) {
            const std::size_t n = samples_.pop(scratch_.data(), scratch_.size());
            if (n == 0)
                return;
            std::size_t frame = 0;
            const std::size_t frames = n / channels_;
            while (frame < frames) {
                BufferBlock* b = fillBuffer_;
                if (!b) {
                    std::lock_guard lock(enqueueMutex_);
                    if (inputCount_ > 0) {
                        // Takes the oldest waiting buffer. Its first frame is the count before
                        // this piece plus the position in it, such as 48000 + 100 = 48100.
                        b = fillBuffer_ = inputQueue_[inputHead_];
                        inputHead_ = (inputHead_ + 1) % kMaxBuffers;
                        --inputCount_;
                        b->mAudioDataByteSize = 0;
                        fillStartFrame_ = capturedFrames_ + frame;
                    }
                }
                if (!b) {
                    // No buffer to fill: the client is behind, these frames are lost. They
                    // still count below, so that later stamps say where a buffer really starts.
                    break;
                }
                const UInt32 room =
                    (b->mAudioDataBytesCapacity - b->mAudioDataByteSize) / bytesPerFrame_;
                // With buffers of 250 frames, a piece of 682 gives 250, 250 and 182; the third
                // buffer then waits for 68 more.
                const UInt32 take = UInt32(std::min<std::size_t>(room, frames - frame));
                convertFromFloat(scratch_.data() + frame * channels_,
                                 static_cast<unsigned char*>(b->mAudioData) + b->mAudioDataByteSize,
                                 take);
                b->mAudioDataByteSize += take * bytesPerFrame_;
                frame += take;
                if ((b->mAudioDataBytesCapacity - b->mAudioDataByteSize) / bytesPerFrame_ == 0) {
                    // Let go before the callback, so that the client may enqueue the buffer again
                    // and a stop from the callback does not find it here.
                    fillBuffer_ = nullptr;
                    {
                        std::lock_guard lock(enqueueMutex_);
                        b->enqueued = false;
                    }
                    // The sample time is that of the buffer's first frame; the host time is read
                    // now, as the buffer is handed over.
                    AudioTimeStamp stamp{Float64(fillStartFrame_), mach_absolute_time()};
                    const UInt32 packets = b->mAudioDataByteSize / bytesPerFrame_;
                    // Runs on the worker with no lock held, so it may enqueue, start or stop.
                    inputCallback_(userData_, this, b, &stamp, packets, nullptr);
                }
            }
            // Added once the whole piece is done, since fillStartFrame_ counts from the start of
            // the piece.
            capturedFrames_ += frames;
        }
    }

    void tellListeners(AudioQueuePropertyID id) {
        // The listeners are called from a copy with the lock released, so they may add or remove
        // listeners. One removed meanwhile may still get this call.
        std::vector<Listener> snapshot;
        {
            std::lock_guard lock(listenersMutex_);
            snapshot = listeners_;
        }
        for (const auto& l : snapshot)
            if (l.id == id)
                l.proc(l.userData, this, id);
    }

    // --- sample conversion (real-time safe) ---

    void convertToFloat(const unsigned char* src, float* dst, UInt32 frames,
                        float volume) const noexcept {
        const std::size_t n = std::size_t(frames) * channels_;
        switch (type_) {
        case SampleType::Int16:
            for (std::size_t i = 0; i < n; ++i) {
                std::int16_t v;
                // memcpy reads the value out of raw bytes without relying on their alignment or
                // type.
                std::memcpy(&v, src + 2 * i, 2);
                // Maps -32768 to -1.0 and 32767 to just under 1.0 at full volume.
                dst[i] = float(v) * (volume / 32768.0f);
            }
            break;
        case SampleType::Int32:
            for (std::size_t i = 0; i < n; ++i) {
                std::int32_t v;
                std::memcpy(&v, src + 4 * i, 4);
                // Divided as double, which holds all 32 bits; a float would round the sample
                // before the division.
                dst[i] = float(double(v) / 2147483648.0) * volume;
            }
            break;
        case SampleType::Float32:
            for (std::size_t i = 0; i < n; ++i) {
                float v;
                std::memcpy(&v, src + 4 * i, 4);
                dst[i] = v * volume;
            }
            break;
        }
    }

    // Has no 32-bit integer case, because sampleTypeOf refuses that format for input. Float
    // samples are copied as they come, without clamping.
    void convertFromFloat(const float* src, unsigned char* dst, UInt32 frames) const noexcept {
        const std::size_t n = std::size_t(frames) * channels_;
        if (type_ == SampleType::Float32) {
            std::memcpy(dst, src, n * sizeof(float));
            return;
        }
        for (std::size_t i = 0; i < n; ++i) {
            // Input beyond full scale is held at the limit instead of wrapping round to the
            // opposite sign.
            const float clamped = std::clamp(src[i], -1.0f, 1.0f);
            // Scaled by 32767 so that 1.0 still fits; -1.0 gives -32767, and 0.5 gives 16383.5,
            // rounded to 16384.
            const auto v = std::int16_t(std::lround(clamped * 32767.0f));
            std::memcpy(dst + 2 * i, &v, 2);
        }
    }

    // Measures one block after volume and silence have been applied, so the levels are those sent
    // to the device. Each channel is read by stepping channels_ samples: values 0.6 and 0.8 give
    // an average of about 0.707 (root mean square) and a peak of 0.8.
    void meter(const float* samples, UInt32 frames) noexcept {
        const UInt32 metered = std::min(channels_, kMaxMeteredChannels);
        for (UInt32 c = 0; c < metered; ++c) {
            double sum = 0;
            float peak = 0;
            for (UInt32 f = 0; f < frames; ++f) {
                const float v = std::fabs(samples[std::size_t(f) * channels_ + c]);
                sum += double(v) * v;
                peak = std::max(peak, v);
            }
            const float rms = frames ? float(std::sqrt(sum / frames)) : 0.0f;
            levelAverage_[c].store(rms, std::memory_order_relaxed);
            levelPeak_[c].store(peak, std::memory_order_relaxed);
        }
    }

    // Returns the queue's channel count, not the number of levels written: a stereo queue asked
    // for one level writes one and returns 2. While the queue is stopped the levels read as
    // silence, whatever the last block left.
    UInt32 copyLevels(AudioQueueLevelMeterState* out, UInt32 maxChannels, bool db) const {
        const UInt32 n = std::min({maxChannels, channels_, kMaxMeteredChannels});
        const bool live = running_.load() != 0;
        for (UInt32 c = 0; c < n; ++c) {
            const float avg = live ? levelAverage_[c].load(std::memory_order_relaxed) : 0.0f;
            const float peak = live ? levelPeak_[c].load(std::memory_order_relaxed) : 0.0f;
            out[c] = db ? AudioQueueLevelMeterState{decibels(avg), decibels(peak)}
                        : AudioQueueLevelMeterState{avg, peak};
        }
        return channels_;
    }

    // --- state ---

    const bool input_;
    AudioStreamBasicDescription format_;
    const SampleType type_;
    const UInt32 channels_;
    const UInt32 bytesPerFrame_;
    // Key in the registry, set by create.
    UInt64 id_ = 0;
    // Null means that the callbacks run on the worker.
    RunLoop* runLoop_ = nullptr;
    AudioQueueOutputCallback outputCallback_ = nullptr;
    AudioQueueInputCallback inputCallback_ = nullptr;
    void* userData_ = nullptr;

    std::mutex buffersMutex_;
    std::vector<std::unique_ptr<BufferBlock>> buffers_;
    // Guards the enqueued flags and the waiting input buffers. Where both are needed it is taken
    // after controlMutex_.
    std::mutex enqueueMutex_;
    // Keeps start, stop and the worker's finishDeferredStop from crossing.
    std::mutex controlMutex_;
    std::unique_ptr<AudioDeviceStream> stream_;

    // Output: main -> device (pending_), device -> main (done_).
    SpscRing<BufferBlock*> pending_;
    SpscRing<BufferBlock*> done_;
    BufferBlock* current_ = nullptr; // owned by the real-time side while running
    UInt32 currentOffset_ = 0;
    // Set by a deferred stop; drained_ follows once renderOutput has nothing left to play, and the
    // worker then stops the device.
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> drained_{false};
    std::atomic<bool> deliveryPosted_{false};
    bool delivering_ = false;
    bool disposed_ = false;
    // Set when the queue is disposed of from its own output callback; deliverPosted then deletes
    // it.
    bool deleteAfterDelivery_ = false;

    // Input: device -> worker samples; buffers waiting to be filled.
    SpscRing<float> samples_;
    std::vector<float> scratch_;
    std::array<BufferBlock*, kMaxBuffers> inputQueue_{};
    // Index of the oldest waiting buffer; the inputCount_ entries from here on, wrapping round,
    // are in use.
    UInt32 inputHead_ = 0;
    UInt32 inputCount_ = 0;
    BufferBlock* fillBuffer_ = nullptr;
    // Position of fillBuffer_'s first frame, counted like capturedFrames_ over all starts of the
    // queue.
    UInt64 fillStartFrame_ = 0;
    UInt64 capturedFrames_ = 0;

    std::atomic<UInt32> running_{0};
    std::atomic<float> volume_{1.0f};
    std::atomic<bool> meteringOn_{false};
    // Levels of the latest block. Each value stands alone, so relaxed access is enough.
    std::array<std::atomic<float>, kMaxMeteredChannels> levelAverage_{};
    std::array<std::atomic<float>, kMaxMeteredChannels> levelPeak_{};
    std::mutex propertiesMutex_;
    // Kept to be read back as a property; the sample conversions do not look at it.
    std::vector<unsigned char> magicCookie_;
    std::vector<unsigned char> channelLayout_;

    std::mutex listenersMutex_;
    std::vector<Listener> listeners_;

    std::thread worker_;
    std::thread::id workerId_;
    // Keeps count of releases, so a signal given while the worker is busy is not lost, and the
    // real-time side needs no mutex to give one.
    std::counting_semaphore<> wake_{0};
    std::atomic<bool> quit_{false};
    std::atomic<UInt64> signalled_{0};
    std::atomic<UInt64> processed_{0};
    std::atomic<UInt64> runningEvents_{0};
    UInt64 listenerEventsDone_ = 0; // worker only
};

namespace {

std::mutex registryMutex;
// The live queues by id, used under registryMutex. Being a local static, the map is built at first
// use.
std::unordered_map<UInt64, OpaqueAudioQueue*>& registry() {
    static std::unordered_map<UInt64, OpaqueAudioQueue*> r;
    return r;
}
// Guarded by registryMutex. Ids are not used again, so a late post cannot reach a newer queue.
UInt64 nextId = 1;

bool isRegistered(AudioQueueRef q) {
    if (!q)
        return false;
    std::lock_guard lock(registryMutex);
    auto it = registry().find(q->id_);
    return it != registry().end() && it->second == q;
}

OSStatus sampleTypeOf(const AudioStreamBasicDescription& f, bool input, SampleType& type) {
    // !(rate > 0) also refuses a NaN, which a test for rate <= 0 would let through.
    if (f.mFormatID != kAudioFormatLinearPCM || f.mChannelsPerFrame == 0 ||
        f.mFramesPerPacket != 1 || !(f.mSampleRate > 0) || f.mSampleRate > 768000 ||
        (f.mFormatFlags & (kAudioFormatFlagIsBigEndian | kAudioFormatFlagIsNonInterleaved)) ||
        f.mChannelsPerFrame > 32)
        return kAudioFormatUnsupportedDataFormatError;
    const bool isFloat = f.mFormatFlags & kAudioFormatFlagIsFloat;
    const bool isSigned = f.mFormatFlags & kAudioFormatFlagIsSignedInteger;
    if (isFloat && f.mBitsPerChannel == 32)
        type = SampleType::Float32;
    else if (!isFloat && isSigned && f.mBitsPerChannel == 16)
        type = SampleType::Int16;
    else if (!isFloat && isSigned && f.mBitsPerChannel == 32 && !input)
        type = SampleType::Int32;
    else
        return kAudioFormatUnsupportedDataFormatError;
    // Samples must be packed without padding, as the conversions step from one to the next: 16-bit
    // stereo needs 16 / 8 * 2 = 4 bytes. A packet is one frame, so both sizes must match.
    const UInt32 frameBytes = f.mBitsPerChannel / 8 * f.mChannelsPerFrame;
    if (f.mBytesPerFrame != frameBytes || f.mBytesPerPacket != frameBytes)
        return kAudioFormatUnsupportedDataFormatError;
    return noErr;
}

} // namespace

OSStatus OpaqueAudioQueue::create(bool input, const AudioStreamBasicDescription* format,
                                  void* callback, void* userData, RunLoop* runLoop,
                                  AudioQueueRef* out) {
    if (!format || !callback || !out)
        return kAudio_ParamError;
    SampleType type;
    if (const OSStatus err = sampleTypeOf(*format, input, type); err != noErr)
        return err;
    auto q = std::make_unique<OpaqueAudioQueue>(input, *format, type);
    // The callback comes as void* so that both kinds share this function; input must match the
    // type it had before the cast.
    if (input)
        q->inputCallback_ = reinterpret_cast<AudioQueueInputCallback>(callback);
    else
        q->outputCallback_ = reinterpret_cast<AudioQueueOutputCallback>(callback);
    q->userData_ = userData;
    q->runLoop_ = runLoop;
    {
        // Registered before the worker starts and before the client has the queue, so calls and
        // posted deliveries find it.
        std::lock_guard lock(registryMutex);
        q->id_ = nextId++;
        registry()[q->id_] = q.get();
    }
    q->startWorker();
    *out = q.release();
    return noErr;
}

// Runs on the run loop. If the id is gone, the queue was disposed of after the post and there is
// nothing to do.
void OpaqueAudioQueue::deliverPosted(UInt64 id) {
    OpaqueAudioQueue* q;
    {
        std::lock_guard lock(registryMutex);
        auto it = registry().find(id);
        if (it == registry().end())
            return;
        q = it->second;
    }
    // registryMutex is free by now, which matters because the callbacks call functions that take
    // it in isRegistered.
    q->deliverOutput();
    if (q->deleteAfterDelivery_)
        delete q;
}

// The run loop mode and flags are ignored. Without a run loop the callback comes on the queue's
// worker thread.
OSStatus AudioQueueNewOutput(const AudioStreamBasicDescription* inFormat,
                             AudioQueueOutputCallback inCallbackProc, void* inUserData,
                             RunLoop* inCallbackRunLoop, const char*, UInt32,
                             AudioQueueRef* outAQ) {
    return OpaqueAudioQueue::create(false, inFormat, reinterpret_cast<void*>(inCallbackProc),
                                    inUserData, inCallbackRunLoop, outAQ);
}

OSStatus AudioQueueNewInput(const AudioStreamBasicDescription* inFormat,
                            AudioQueueInputCallback inCallbackProc, void* inUserData,
                            RunLoop* inCallbackRunLoop, const char*, UInt32, AudioQueueRef* outAQ) {
    // Input callbacks run on the worker, so a run loop is refused rather than ignored.
    if (inCallbackRunLoop)
        return kAudio_ParamError;
    return OpaqueAudioQueue::create(true, inFormat, reinterpret_cast<void*>(inCallbackProc),
                                    inUserData, nullptr, outAQ);
}

OSStatus AudioQueueAllocateBuffer(AudioQueueRef inAQ, UInt32 inBufferByteSize,
                                  AudioQueueBufferRef* outBuffer) {
    if (!isRegistered(inAQ))
        return kAudio_ParamError;
    return inAQ->allocate(inBufferByteSize, 0, outBuffer);
}

OSStatus AudioQueueAllocateBufferWithPacketDescriptions(AudioQueueRef inAQ, UInt32 inBufferByteSize,
                                                        UInt32 inNumberPacketDescriptions,
                                                        AudioQueueBufferRef* outBuffer) {
    if (!isRegistered(inAQ))
        return kAudio_ParamError;
    return inAQ->allocate(inBufferByteSize, inNumberPacketDescriptions, outBuffer);
}

// The packet descriptions are ignored: every packet is one frame of fixed size.
OSStatus AudioQueueEnqueueBuffer(AudioQueueRef inAQ, AudioQueueBufferRef inBuffer, UInt32,
                                 const AudioStreamPacketDescription*) {
    if (!isRegistered(inAQ))
        return kAudio_ParamError;
    return inAQ->enqueue(inBuffer);
}

// The start time is ignored; the device is started at once.
OSStatus AudioQueueStart(AudioQueueRef inAQ, const AudioTimeStamp*) {
    if (!isRegistered(inAQ))
        return kAudio_ParamError;
    return inAQ->start();
}

OSStatus AudioQueueStop(AudioQueueRef inAQ, Boolean inImmediate) {
    if (!isRegistered(inAQ))
        return kAudio_ParamError;
    return inAQ->stop(inImmediate);
}

// Stops at once whatever the flag says. The order matters: the device goes quiet, the listeners
// hear of it, the worker ends, and only then are the stream and the registry entry removed.
OSStatus AudioQueueDispose(AudioQueueRef inAQ, Boolean) {
    if (!isRegistered(inAQ))
        return kAudio_ParamError;
    // The worker would have to join itself, so callbacks and listeners on it cannot dispose of the
    // queue.
    if (std::this_thread::get_id() == inAQ->workerId_)
        return kAudioQueueErr_InvalidRunState;
    {
        std::unique_lock lock(inAQ->controlMutex_);
        if (inAQ->running_.load())
            inAQ->stopNow(lock);
    }
    inAQ->settle(); // its running listeners hear of the stop before it goes
    inAQ->stopWorker();
    // The stream holds a reference to this queue as its client, so it goes first.
    inAQ->stream_.reset();
    {
        std::lock_guard lock(registryMutex);
        // From here on a delivery still waiting in the run loop finds no queue.
        registry().erase(inAQ->id_);
    }
    inAQ->disposed_ = true;
    if (inAQ->delivering_)
        inAQ->deleteAfterDelivery_ = true; // the delivery in progress deletes it on return
    else
        delete inAQ;
    return noErr;
}

OSStatus AudioQueueGetPropertySize(AudioQueueRef inAQ, AudioQueuePropertyID inID,
                                   UInt32* outDataSize) {
    if (!isRegistered(inAQ) || !outDataSize)
        return kAudio_ParamError;
    switch (inID) {
    case kAudioQueueProperty_IsRunning:
    case kAudioQueueProperty_MaximumOutputPacketSize:
    case kAudioQueueProperty_EnableLevelMetering:
        *outDataSize = sizeof(UInt32);
        return noErr;
    case kAudioQueueProperty_StreamDescription:
        *outDataSize = sizeof(AudioStreamBasicDescription);
        return noErr;
    // Depends on what was set; 0 if nothing was.
    case kAudioQueueProperty_MagicCookie: {
        std::lock_guard lock(inAQ->propertiesMutex_);
        *outDataSize = UInt32(inAQ->magicCookie_.size());
        return noErr;
    }
    case kAudioQueueProperty_ChannelLayout: {
        std::lock_guard lock(inAQ->propertiesMutex_);
        *outDataSize = UInt32(inAQ->channelLayout_.size());
        return noErr;
    }
    case kAudioQueueProperty_CurrentLevelMeter:
    case kAudioQueueProperty_CurrentLevelMeterDB:
        *outDataSize = UInt32(sizeof(AudioQueueLevelMeterState) * inAQ->channels_);
        return noErr;
    default:
        return kAudioQueueErr_InvalidProperty;
    }
}

OSStatus AudioQueueGetProperty(AudioQueueRef inAQ, AudioQueuePropertyID inID, void* outData,
                               UInt32* ioDataSize) {
    if (!isRegistered(inAQ) || !outData || !ioDataSize)
        return kAudio_ParamError;
    // If the caller's room is too small, nothing is copied and *ioDataSize is left as it was.
    auto put = [&](const void* data, UInt32 size) -> OSStatus {
        if (*ioDataSize < size)
            return kAudioQueueErr_InvalidPropertySize;
        std::memcpy(outData, data, size);
        *ioDataSize = size;
        return noErr;
    };
    switch (inID) {
    case kAudioQueueProperty_IsRunning: {
        const UInt32 v = inAQ->running_.load();
        return put(&v, sizeof v);
    }
    case kAudioQueueProperty_StreamDescription:
        return put(&inAQ->format_, sizeof inAQ->format_);
    case kAudioQueueProperty_MaximumOutputPacketSize: {
        const UInt32 v = inAQ->format_.mBytesPerPacket;
        return put(&v, sizeof v);
    }
    case kAudioQueueProperty_EnableLevelMetering: {
        const UInt32 v = inAQ->meteringOn_.load() ? 1 : 0;
        return put(&v, sizeof v);
    }
    case kAudioQueueProperty_MagicCookie: {
        std::lock_guard lock(inAQ->propertiesMutex_);
        return put(inAQ->magicCookie_.data(), UInt32(inAQ->magicCookie_.size()));
    }
    case kAudioQueueProperty_ChannelLayout: {
        std::lock_guard lock(inAQ->propertiesMutex_);
        return put(inAQ->channelLayout_.data(), UInt32(inAQ->channelLayout_.size()));
    }
    case kAudioQueueProperty_CurrentLevelMeter:
    case kAudioQueueProperty_CurrentLevelMeterDB: {
        // Room for fewer channels than the queue has is accepted: space for one level of a stereo
        // queue gets the first channel.
        const UInt32 channels = *ioDataSize / sizeof(AudioQueueLevelMeterState);
        if (channels == 0)
            return kAudioQueueErr_InvalidPropertySize;
        auto* levels = static_cast<AudioQueueLevelMeterState*>(outData);
        const UInt32 n = std::min(channels, inAQ->channels_);
        inAQ->copyLevels(levels, n, inID == kAudioQueueProperty_CurrentLevelMeterDB);
        *ioDataSize = UInt32(n * sizeof(AudioQueueLevelMeterState));
        return noErr;
    }
    default:
        return kAudioQueueErr_InvalidProperty;
    }
}

OSStatus AudioQueueSetProperty(AudioQueueRef inAQ, AudioQueuePropertyID inID, const void* inData,
                               UInt32 inDataSize) {
    // A null pointer is accepted with size 0, which empties the magic cookie.
    if (!isRegistered(inAQ) || (!inData && inDataSize > 0))
        return kAudio_ParamError;
    const auto* bytes = static_cast<const unsigned char*>(inData);
    switch (inID) {
    case kAudioQueueProperty_EnableLevelMetering: {
        if (inDataSize != sizeof(UInt32))
            return kAudioQueueErr_InvalidPropertySize;
        UInt32 v;
        std::memcpy(&v, inData, sizeof v);
        inAQ->meteringOn_.store(v != 0);
        return noErr;
    }
    case kAudioQueueProperty_MagicCookie: {
        std::lock_guard lock(inAQ->propertiesMutex_);
        inAQ->magicCookie_.assign(bytes, bytes + inDataSize);
        return noErr;
    }
    case kAudioQueueProperty_ChannelLayout: {
        if (inDataSize < sizeof(AudioChannelLayout))
            return kAudioQueueErr_InvalidPropertySize;
        std::lock_guard lock(inAQ->propertiesMutex_);
        inAQ->channelLayout_.assign(bytes, bytes + inDataSize);
        return noErr;
    }
    // Known but read-only properties get an error of their own, apart from unknown ones.
    case kAudioQueueProperty_IsRunning:
    case kAudioQueueProperty_StreamDescription:
    case kAudioQueueProperty_MaximumOutputPacketSize:
    case kAudioQueueProperty_CurrentLevelMeter:
    case kAudioQueueProperty_CurrentLevelMeterDB:
        return kAudioQueueErr_Permissions;
    default:
        return kAudioQueueErr_InvalidProperty;
    }
}

OSStatus AudioQueueSetParameter(AudioQueueRef inAQ, AudioQueueParameterID inParamID,
                                AudioQueueParameterValue inValue) {
    if (!isRegistered(inAQ))
        return kAudio_ParamError;
    if (inParamID != kAudioQueueParam_Volume)
        return kAudioQueueErr_InvalidParameter;
    // Written as a negated range so that a NaN is refused too.
    if (!(inValue >= 0.0f && inValue <= 1.0f))
        return kAudioQueueErr_InvalidPropertyValue;
    inAQ->volume_.store(inValue);
    return noErr;
}

OSStatus AudioQueueAddPropertyListener(AudioQueueRef inAQ, AudioQueuePropertyID inID,
                                       AudioQueuePropertyListenerProc inProc, void* inUserData) {
    if (!isRegistered(inAQ) || !inProc)
        return kAudio_ParamError;
    // Only this property sends notices, so a listener for another is refused instead of never
    // being called.
    if (inID != kAudioQueueProperty_IsRunning)
        return kAudioQueueErr_InvalidProperty;
    std::lock_guard lock(inAQ->listenersMutex_);
    // Duplicates are kept: a listener added twice is called twice.
    inAQ->listeners_.push_back({inID, inProc, inUserData});
    return noErr;
}

OSStatus AudioQueueRemovePropertyListener(AudioQueueRef inAQ, AudioQueuePropertyID inID,
                                          AudioQueuePropertyListenerProc inProc, void* inUserData) {
    if (!isRegistered(inAQ))
        return kAudio_ParamError;
    std::lock_guard lock(inAQ->listenersMutex_);
    // Removes every entry that matches in all three values; finding none is no error.
    std::erase_if(inAQ->listeners_, [&](const Listener& l) {
        return l.id == inID && l.proc == inProc && l.userData == inUserData;
    });
    return noErr;
}

UInt32 AudioQueueCopyCurrentLevels(AudioQueueRef inAQ, AudioQueueLevelMeterState* outLevels,
                                   UInt32 maxChannels, bool decibels) {
    // 0 means there are no levels to show, as when metering is off; a stopped queue with metering
    // on still reports its channels, at silence.
    if (!isRegistered(inAQ) || !outLevels || !inAQ->meteringOn_.load())
        return 0;
    return inAQ->copyLevels(outLevels, maxChannels, decibels);
}
