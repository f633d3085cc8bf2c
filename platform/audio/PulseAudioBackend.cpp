#include "PulseAudioBackend.h"

#include "AudioSession.h"
#include "AudioSessionInternal.h"

#include "Log.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr const char* kApplicationName = "Quilloras";
constexpr const char* kApplicationId = "quilloras";
constexpr const char* kIconName = "quilloras";
constexpr pa_usec_t kAnswerTimeout = 3 * PA_USEC_PER_SEC;
// Playback keeps about this much queued on the server: short enough that a stop is heard at
// once, long enough to ride out a busy desktop.
constexpr pa_usec_t kPlaybackLatency = 50 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kRecordFragment = 20 * PA_USEC_PER_MSEC;
// PulseAudio's and PipeWire's placeholder output when the machine has none.
constexpr const char* kDummySink = "auto_null";

class Locked {
  public:
    explicit Locked(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Locked() { pa_threaded_mainloop_unlock(loop_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

  private:
    pa_threaded_mainloop* loop_;
};

void setApplication(pa_proplist* props) {
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, kApplicationName);
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, kApplicationId);
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, kIconName);
}

} // namespace

/// One stream on the server. Its callbacks run on the connection's loop thread, with the loop
/// locked; every field is read and written under that lock.
struct PulseAudioBackend::StreamCore {
    Connection* connection = nullptr;
    pa_stream* stream = nullptr;
    AudioDeviceClient* client = nullptr; // none once parked
    bool input = false;
    UInt32 frameBytes = 0;
    bool active = false;       // started: the client is fed or drained
    bool firstPending = false; // the next write is the first since the start
    bool corkRequested = false;
    bool wasReady = false;  // failures before that are the open's own
    bool finishing = false; // handed to finishLater()
    uint32_t device = PA_INVALID_INDEX;

    void fill(std::size_t bytes);
    void drain();
    void cork(bool on) {
        if (pa_operation* op = pa_stream_cork(stream, on ? 1 : 0, nullptr, nullptr))
            pa_operation_unref(op);
    }

    static void state(pa_stream* s, void* userdata);
    static void write(pa_stream* s, std::size_t bytes, void* userdata);
    static void read(pa_stream* s, std::size_t bytes, void* userdata);
    static void moved(pa_stream* s, void* userdata);
    static void event(pa_stream* s, const char* name, pa_proplist* props, void* userdata);
};

struct PulseAudioBackend::Connection {
    PulseAudioBackend* owner = nullptr;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    bool defaultsKnown = false;
    std::string defaultSink, defaultSource;
    int corkedStreams = 0; // an interruption lasts while one of ours is asked to stay corked
    std::vector<StreamCore*> parked;
    std::vector<StreamCore*> finishing;

    void signal() { pa_threaded_mainloop_signal(loop, 0); }
    bool isReady() const { return context && pa_context_get_state(context) == PA_CONTEXT_READY; }

    /// With the loop locked: waits until done() holds, or for kAnswerTimeout.
    bool waitUntil(const std::function<bool()>& done);
    /// With the loop locked: waits for the operation to finish and releases it.
    bool waitFor(pa_operation* op);
    bool connectLocked();
    void releaseContextLocked();
    void onServerInfo(const pa_server_info* info);
    void corkRequestEnded(StreamCore* core);
    void finishLocked(StreamCore* core);
    void finishLater(StreamCore* core);

    static void contextState(pa_context* c, void* userdata);
    static void subscription(pa_context* c, pa_subscription_event_type_t type, uint32_t index,
                             void* userdata);
    static void serverInfo(pa_context* c, const pa_server_info* info, void* userdata);
};

// --- connection ---------------------------------------------------------------------------

bool PulseAudioBackend::Connection::waitUntil(const std::function<bool()>& done) {
    if (done())
        return true;
    if (!context)
        return false;
    struct Deadline {
        Connection* self;
        bool late = false;
    } deadline{this};
    pa_time_event* timer = pa_context_rttime_new(
        context, pa_rtclock_now() + kAnswerTimeout,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
            auto* deadline = static_cast<Deadline*>(userdata);
            deadline->late = true;
            deadline->self->signal();
        },
        &deadline);
    while (!done() && !deadline.late)
        pa_threaded_mainloop_wait(loop);
    if (timer)
        pa_threaded_mainloop_get_api(loop)->time_free(timer);
    return done();
}

bool PulseAudioBackend::Connection::waitFor(pa_operation* op) {
    if (!op)
        return false;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(loop);
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return done;
}

void PulseAudioBackend::Connection::contextState(pa_context*, void* userdata) {
    static_cast<Connection*>(userdata)->signal();
}

bool PulseAudioBackend::Connection::connectLocked() {
    if (isReady())
        return true;
    releaseContextLocked();
    pa_proplist* props = pa_proplist_new();
    setApplication(props);
    context =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), kApplicationName, props);
    pa_proplist_free(props);
    if (!context)
        return false;
    pa_context_set_state_callback(context, contextState, this);
    // Only a server that already runs is used: starting one is the desktop's business.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        releaseContextLocked();
        return false;
    }
    const auto settled = [this] {
        const pa_context_state_t s = pa_context_get_state(context);
        return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    };
    if (!waitUntil(settled) || !isReady()) {
        releaseContextLocked();
        return false;
    }
    pa_context_set_subscribe_callback(context, subscription, this);
    if (pa_operation* op =
            pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr))
        pa_operation_unref(op);
    defaultsKnown = false;
    waitFor(pa_context_get_server_info(context, serverInfo, this));
    return isReady();
}

void PulseAudioBackend::Connection::releaseContextLocked() {
    if (!context)
        return;
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
}

void PulseAudioBackend::Connection::subscription(pa_context* c, pa_subscription_event_type_t type,
                                                 uint32_t, void* userdata) {
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER)
        return;
    if (pa_operation* op = pa_context_get_server_info(c, serverInfo, userdata))
        pa_operation_unref(op);
}

void PulseAudioBackend::Connection::serverInfo(pa_context*, const pa_server_info* info,
                                               void* userdata) {
    auto* self = static_cast<Connection*>(userdata);
    if (info)
        self->onServerInfo(info);
    self->signal();
}

void PulseAudioBackend::Connection::onServerInfo(const pa_server_info* info) {
    const std::string sink = info->default_sink_name ? info->default_sink_name : "";
    const std::string source = info->default_source_name ? info->default_source_name : "";
    const bool changed = defaultsKnown && (sink != defaultSink || source != defaultSource);
    defaultSink = sink;
    defaultSource = source;
    defaultsKnown = true;
    // Headphones plugged in, a USB or Bluetooth device that became the default, or one picked
    // in the desktop's settings.
    if (changed)
        AudioSessionDeliverRouteChange(kAudioSessionRouteChangeReason_NewDeviceAvailable);
}

void PulseAudioBackend::Connection::corkRequestEnded(StreamCore* core) {
    if (!core->corkRequested)
        return;
    core->corkRequested = false;
    if (--corkedStreams == 0)
        AudioSessionDeliverInterruption(kAudioSessionEndInterruption);
}

void PulseAudioBackend::Connection::finishLocked(StreamCore* core) {
    std::erase(parked, core);
    std::erase(finishing, core);
    if (core->corkRequested) {
        // Gone without an uncork request (its device went away): it no longer holds the
        // interruption open, but nobody said it ended either.
        core->corkRequested = false;
        --corkedStreams;
    }
    if (core->stream) {
        pa_stream_set_state_callback(core->stream, nullptr, nullptr);
        pa_stream_set_write_callback(core->stream, nullptr, nullptr);
        pa_stream_set_read_callback(core->stream, nullptr, nullptr);
        pa_stream_set_moved_callback(core->stream, nullptr, nullptr);
        pa_stream_set_event_callback(core->stream, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(core->stream)))
            pa_stream_disconnect(core->stream);
        pa_stream_unref(core->stream);
    }
    delete core;
}

void PulseAudioBackend::Connection::finishLater(StreamCore* core) {
    // Called from the stream's own callback, where libpulse still uses the stream.
    if (core->finishing)
        return;
    core->finishing = true;
    std::erase(parked, core);
    finishing.push_back(core);
    pa_mainloop_api_once(
        pa_threaded_mainloop_get_api(loop),
        [](pa_mainloop_api*, void* userdata) {
            auto* core = static_cast<StreamCore*>(userdata);
            core->connection->finishLocked(core);
        },
        core);
}

// --- streams ------------------------------------------------------------------------------

void PulseAudioBackend::StreamCore::fill(std::size_t bytes) {
    while (active && client && bytes >= frameBytes) {
        void* data = nullptr;
        std::size_t n = bytes;
        // The server's own memory block: nothing is allocated or copied on our side.
        if (pa_stream_begin_write(stream, &data, &n) < 0 || !data)
            return;
        const auto frames = UInt32(std::min(n, bytes) / frameBytes);
        if (frames == 0) {
            pa_stream_cancel_write(stream);
            return;
        }
        client->renderOutput(static_cast<float*>(data), frames);
        if (pa_stream_write(stream, data, std::size_t(frames) * frameBytes, nullptr, 0,
                            PA_SEEK_RELATIVE) < 0)
            return;
        bytes -= std::size_t(frames) * frameBytes;
        if (firstPending) {
            firstPending = false;
            connection->owner->firstFramesHandedOver();
            // Once per start, not per buffer: what the server says this stream's latency is.
            if (pa_operation* op = pa_stream_update_timing_info(
                    stream,
                    [](pa_stream* s, int ok, void* userdata) {
                        pa_usec_t latency = 0;
                        int negative = 0;
                        if (ok && pa_stream_get_latency(s, &latency, &negative) == 0)
                            static_cast<StreamCore*>(userdata)
                                ->connection->owner->setReportedOutputLatency(
                                    negative ? 0.0 : double(latency) / PA_USEC_PER_SEC);
                    },
                    this))
                pa_operation_unref(op);
        }
    }
}

void PulseAudioBackend::StreamCore::drain() {
    for (;;) {
        const void* data = nullptr;
        std::size_t n = 0;
        if (pa_stream_peek(stream, &data, &n) < 0 || n == 0)
            return;
        // No data with a size is a hole in the recording: nothing to hand on.
        if (data && active && client && n >= frameBytes)
            client->captureInput(static_cast<const float*>(data), UInt32(n / frameBytes));
        pa_stream_drop(stream);
    }
}

void PulseAudioBackend::StreamCore::write(pa_stream*, std::size_t bytes, void* userdata) {
    static_cast<StreamCore*>(userdata)->fill(bytes);
}

void PulseAudioBackend::StreamCore::read(pa_stream*, std::size_t, void* userdata) {
    static_cast<StreamCore*>(userdata)->drain();
}

void PulseAudioBackend::StreamCore::state(pa_stream* s, void* userdata) {
    auto* core = static_cast<StreamCore*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(s);
    if (state == PA_STREAM_READY)
        core->wasReady = true;
    if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && core->wasReady) {
        // The server killed the stream: its device went away and nothing could take it over
        // (or the server itself went).
        if (core->client)
            AudioSessionDeliverRouteChange(kAudioSessionRouteChangeReason_OldDeviceUnavailable);
        else
            core->connection->finishLater(core);
    }
    core->connection->signal();
}

namespace {

/// A move is the old device gone (its streams are rescued onto another), someone moving the
/// stream in the desktop's mixer, or the stream following a new default device. Only the last
/// is no lost route; the new default is reported by the server's own change.
struct MoveCheck {
    PulseAudioBackend::Connection* connection;
    bool input;
    std::string newDevice;
    bool oldFound = false;

    static void lost() {
        AudioSessionDeliverRouteChange(kAudioSessionRouteChangeReason_OldDeviceUnavailable);
    }

    static void oldDevice(pa_context* c, bool found, int eol, void* userdata) {
        auto* check = static_cast<MoveCheck*>(userdata);
        check->oldFound |= found;
        if (eol == 0)
            return;
        if (eol < 0 || !check->oldFound) {
            lost();
            delete check;
            return;
        }
        if (pa_operation* op = pa_context_get_server_info(c, server, check))
            pa_operation_unref(op);
        else
            delete check;
    }

    static void server(pa_context*, const pa_server_info* info, void* userdata);
};

} // namespace

void PulseAudioBackend::StreamCore::moved(pa_stream* s, void* userdata) {
    auto* core = static_cast<StreamCore*>(userdata);
    const uint32_t old = core->device;
    core->device = pa_stream_get_device_index(s);
    if (!core->client || old == PA_INVALID_INDEX || old == core->device)
        return;
    const char* name = pa_stream_get_device_name(s);
    auto* check = new MoveCheck{core->connection, core->input, name ? name : ""};
    pa_context* context = core->connection->context;
    pa_operation* op =
        core->input ? pa_context_get_source_info_by_index(
                          context, old,
                          [](pa_context* c, const pa_source_info* i, int eol, void* userdata) {
                              MoveCheck::oldDevice(c, i != nullptr, eol, userdata);
                          },
                          check)
                    : pa_context_get_sink_info_by_index(
                          context, old,
                          [](pa_context* c, const pa_sink_info* i, int eol, void* userdata) {
                              MoveCheck::oldDevice(c, i != nullptr, eol, userdata);
                          },
                          check);
    if (op)
        pa_operation_unref(op);
    else
        delete check;
}

void MoveCheck::server(pa_context*, const pa_server_info* info, void* userdata) {
    auto* check = static_cast<MoveCheck*>(userdata);
    if (info) {
        check->connection->onServerInfo(info);
        const std::string& current =
            check->input ? check->connection->defaultSource : check->connection->defaultSink;
        if (check->newDevice != current)
            lost();
    }
    delete check;
}

void PulseAudioBackend::StreamCore::event(pa_stream*, const char* name, pa_proplist*,
                                          void* userdata) {
    auto* core = static_cast<StreamCore*>(userdata);
    Connection* connection = core->connection;
    if (std::strcmp(name, PA_STREAM_EVENT_REQUEST_CORK) == 0) {
        // Done as asked: the server tells a stream the interruption is over only if it corked.
        core->cork(true);
        if (core->corkRequested)
            return;
        core->corkRequested = true;
        if (connection->corkedStreams++ == 0)
            AudioSessionDeliverInterruption(kAudioSessionBeginInterruption);
    } else if (std::strcmp(name, PA_STREAM_EVENT_REQUEST_UNCORK) == 0) {
        connection->corkRequestEnded(core);
        if (!core->client)
            connection->finishLater(core); // parked only to hear this
        else if (core->active)
            core->cork(false);
    }
}

class PulseAudioBackend::Stream final : public AudioDeviceStream {
  public:
    Stream(std::shared_ptr<PulseAudioBackend> backend, StreamCore* core)
        : backend_(std::move(backend)), core_(core) {}

    ~Stream() override {
        Connection& c = *backend_->connection_;
        Locked lock(c.loop);
        core_->active = false;
        if (core_->corkRequested && PA_STREAM_IS_GOOD(pa_stream_get_state(core_->stream))) {
            // Closed during an interruption (the audio module stops everything when one
            // begins): kept, silent and corked, until the server says the interruption is over.
            core_->client = nullptr;
            core_->cork(true);
            c.parked.push_back(core_);
            return;
        }
        c.finishLocked(core_);
    }

    OSStatus start() override {
        Connection& c = *backend_->connection_;
        Locked lock(c.loop);
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(core_->stream)))
            return kAudioHardwareUnspecifiedError;
        if (core_->active)
            return noErr;
        core_->active = true;
        core_->firstPending = !core_->input;
        // What the server asked for while the stream stood still is written now, before the
        // uncork, so that playback starts with the client's first frames.
        if (!core_->input) {
            const std::size_t writable = pa_stream_writable_size(core_->stream);
            if (writable != std::size_t(-1))
                core_->fill(writable);
        }
        // While a call holds the audio the stream stays corked; its end uncorks it.
        if (!core_->corkRequested)
            core_->cork(false);
        return noErr;
    }

    OSStatus stop() override {
        Connection& c = *backend_->connection_;
        Locked lock(c.loop);
        // From here on the callbacks no longer reach the client.
        core_->active = false;
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(core_->stream))) {
            core_->cork(true);
            if (pa_operation* op = pa_stream_flush(core_->stream, nullptr, nullptr))
                pa_operation_unref(op);
        }
        return noErr;
    }

  private:
    std::shared_ptr<PulseAudioBackend> backend_;
    StreamCore* core_;
};

// --- backend ------------------------------------------------------------------------------

std::shared_ptr<PulseAudioBackend> PulseAudioBackend::create() {
    return std::shared_ptr<PulseAudioBackend>(new PulseAudioBackend());
}

PulseAudioBackend::PulseAudioBackend() : connection_(std::make_unique<Connection>()) {
    connection_->owner = this;
    connection_->loop = pa_threaded_mainloop_new();
    if (connection_->loop) {
        pa_threaded_mainloop_set_name(connection_->loop, "quilloras-pulse");
        if (pa_threaded_mainloop_start(connection_->loop) < 0) {
            pa_threaded_mainloop_free(connection_->loop);
            connection_->loop = nullptr;
        }
    }
}

PulseAudioBackend::~PulseAudioBackend() {
    Connection& c = *connection_;
    if (!c.loop)
        return;
    // With the loop's thread gone, what is left is ours alone; finishes still pending in the
    // loop are dropped with it.
    pa_threaded_mainloop_stop(c.loop);
    while (!c.parked.empty())
        c.finishLocked(c.parked.back());
    while (!c.finishing.empty())
        c.finishLocked(c.finishing.back());
    c.releaseContextLocked();
    pa_threaded_mainloop_free(c.loop);
}

bool PulseAudioBackend::connected() {
    Connection& c = *connection_;
    if (!c.loop || pa_threaded_mainloop_in_thread(c.loop))
        return false;
    Locked lock(c.loop);
    return c.connectLocked();
}

OSStatus PulseAudioBackend::openStream(bool input, Float64 sampleRate, UInt32 channels,
                                       AudioDeviceClient& client,
                                       std::unique_ptr<AudioDeviceStream>& stream) {
    Connection& c = *connection_;
    if (!c.loop || pa_threaded_mainloop_in_thread(c.loop))
        return kAudioHardwareBadDeviceError;
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(sampleRate), uint8_t(channels)};
    if (channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&spec))
        return kAudioHardwareBadDeviceError;

    Locked lock(c.loop);
    if (!c.connectLocked()) {
        QLOG_ERROR("sound server: none answers");
        return kAudioHardwareBadDeviceError;
    }
    if ((input ? inputChannelCountLocked() : UInt32(hasOutputLocked())) == 0) {
        QLOG_ERROR("sound server: no %s device", input ? "input" : "output");
        return kAudioHardwareBadDeviceError;
    }

    pa_proplist* props = pa_proplist_new();
    setApplication(props);
    // Tone previews and the soundboard are short sounds set off by the user; recording is the
    // making of a tone.
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, input ? "production" : "event");
    const char* name = input ? "Voice tone recording" : "Tone preview";
    pa_stream* s = pa_stream_new_with_proplist(c.context, name, &spec, nullptr, props);
    pa_proplist_free(props);
    if (!s)
        return kAudioHardwareBadDeviceError;

    auto* core = new StreamCore;
    core->connection = &c;
    core->stream = s;
    core->client = &client;
    core->input = input;
    core->frameBytes = UInt32(pa_frame_size(&spec));
    pa_stream_set_state_callback(s, StreamCore::state, core);
    pa_stream_set_moved_callback(s, StreamCore::moved, core);
    pa_stream_set_event_callback(s, StreamCore::event, core);

    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.tlength = input ? uint32_t(-1) : uint32_t(pa_usec_to_bytes(kPlaybackLatency, &spec));
    attr.fragsize = input ? uint32_t(pa_usec_to_bytes(kRecordFragment, &spec)) : uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    int err;
    if (input) {
        pa_stream_set_read_callback(s, StreamCore::read, core);
        err = pa_stream_connect_record(s, nullptr, &attr, flags);
    } else {
        pa_stream_set_write_callback(s, StreamCore::write, core);
        err = pa_stream_connect_playback(s, nullptr, &attr, flags, nullptr, nullptr);
    }
    const auto settled = [s] {
        const pa_stream_state_t state = pa_stream_get_state(s);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    };
    if (err < 0 || !c.waitUntil(settled) || pa_stream_get_state(s) != PA_STREAM_READY) {
        QLOG_ERROR("sound server: can't open the %s stream: %s", input ? "input" : "output",
                   pa_strerror(pa_context_errno(c.context)));
        c.finishLocked(core);
        return kAudioHardwareBadDeviceError;
    }
    core->device = pa_stream_get_device_index(s);
    stream = std::make_unique<Stream>(shared_from_this(), core);
    return noErr;
}

UInt32 PulseAudioBackend::inputChannelCount() {
    Connection& c = *connection_;
    if (!c.loop || pa_threaded_mainloop_in_thread(c.loop))
        return 0;
    Locked lock(c.loop);
    if (!c.connectLocked())
        return 0;
    return inputChannelCountLocked();
}

UInt32 PulseAudioBackend::inputChannelCountLocked() {
    Connection& c = *connection_;
    struct Answer {
        Connection* connection;
        UInt32 channels = 0;
    } answer{&c};
    c.waitFor(pa_context_get_source_info_by_name(
        c.context, "@DEFAULT_SOURCE@",
        [](pa_context*, const pa_source_info* info, int, void* userdata) {
            auto* answer = static_cast<Answer*>(userdata);
            // The monitor of an output is what the machine plays, not a microphone.
            if (info && info->monitor_of_sink == PA_INVALID_INDEX)
                answer->channels = std::clamp<UInt32>(info->sample_spec.channels, 1, 2);
            answer->connection->signal();
        },
        &answer));
    return answer.channels;
}

bool PulseAudioBackend::hasOutputLocked() {
    Connection& c = *connection_;
    struct Answer {
        Connection* connection;
        bool found = false;
    } answer{&c};
    c.waitFor(pa_context_get_sink_info_by_name(
        c.context, "@DEFAULT_SINK@",
        [](pa_context*, const pa_sink_info* info, int, void* userdata) {
            auto* answer = static_cast<Answer*>(userdata);
            if (info && std::strcmp(info->name, kDummySink) != 0)
                answer->found = true;
            answer->connection->signal();
        },
        &answer));
    return answer.found;
}
