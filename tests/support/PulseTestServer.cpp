/*
 * Runs a private PulseAudio daemon as a child process and drives it through libpulse. The
 * constructor forks the daemon and then connects a context, whose events are handled on the thread
 * of a pa_threaded_mainloop. Control calls start an operation under that loop's lock and sleep
 * until a callback has filled in an answer on the caller's stack and signalled. Test streams are
 * fed or drained by callbacks on the loop thread and report through atomic counters. They use the
 * server's loop when they are destroyed, so they must go before the server does.
 */
#include "PulseTestServer.h"

#include <pulse/pulseaudio.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <grp.h>
#include <map>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Holds the loop's lock for a scope, as libpulse requires of threads that touch its objects from
// outside the loop. Callbacks already run on the loop thread with the lock held and must not
// create one.
class Locked {
  public:
    explicit Locked(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Locked() { pa_threaded_mainloop_unlock(loop_); }

  private:
    pa_threaded_mainloop* loop_;
};

} // namespace

// A failure in either step leaves context_ null, which is what ok() tests.
PulseTestServer::PulseTestServer() {
    if (start())
        connect();
}

PulseTestServer::~PulseTestServer() {
    // Stopping joins the loop thread, so it must be done without the lock held, and afterwards the
    // context can be used without it. The loop is freed last because the context was built on its
    // API.
    if (loop_) {
        pa_threaded_mainloop_stop(loop_);
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_threaded_mainloop_free(loop_);
    }
    // pid_ is -1 once start() or connect() has reaped the daemon, so a reused process number is
    // never signalled. Waiting here makes sure the daemon has ended before its directory is
    // removed.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    std::error_code ec;
    if (!dir_.empty())
        std::filesystem::remove_all(dir_, ec);
}

// The condition runs on the calling thread without any lock, so it has to take the loop's lock
// itself if it touches libpulse. It is checked at least once, and again after the deadline, so
// that a thread held up in its sleep still sees a condition that has come true meanwhile.
bool PulseTestServer::waitUntil(const std::function<bool()>& condition,
                                std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool PulseTestServer::start() {
    char pattern[] = "/tmp/quilloras-pulse-XXXXXX";
    if (!::mkdtemp(pattern)) {
        error_ = "can't make a temporary directory";
        return false;
    }
    dir_ = pattern;
    address_ = "unix:" + (dir_ / "native").string();
    // Null unless running as root, so below it also serves as the test for whether files and
    // process must change user.
    const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    if (::geteuid() == 0 && !nobody) {
        error_ = "running as root and there is no user nobody to run the sound server as";
        return false;
    }
    for (const char* sub : {"runtime", "state", "config"})
        std::filesystem::create_directory(dir_ / sub);
    // The daemon creates its socket, log and state in these directories, so they have to belong to
    // the user it will run as.
    if (nobody) {
        for (const auto& p : {dir_, dir_ / "runtime", dir_ / "state", dir_ / "config"})
            if (::chown(p.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
                error_ = "can't hand the temporary directory to nobody";
                return false;
            }
    }
    ::chmod(dir_.c_str(), 0755);
    ::chmod((dir_ / "runtime").c_str(), 0700);

    // Anonymous access lets the control connection in without a matching cookie, also when the
    // daemon runs as another user than the tests.
    const std::string socket =
        "module-native-protocol-unix auth-anonymous=1 socket=" + (dir_ / "native").string();
    const std::string sink = std::string("module-null-sink rate=48000 sink_name=") + sinkName;
    const std::string source =
        std::string("module-null-source rate=48000 channels=1 source_name=") + sourceName;
    const std::string log = (dir_ / "daemon.log").string();
    // With -n no start-up script is read, so the -L options name all that is loaded at the start.
    // Idle exit is turned off because the daemon may have no client for a while, and module
    // loading stays allowed for loadModule().
    std::vector<std::string> args = {"pulseaudio",
                                     "-n",
                                     "--daemonize=no",
                                     "--exit-idle-time=-1",
                                     "--use-pid-file=no",
                                     "--system=no",
                                     "--realtime=no",
                                     "--high-priority=no",
                                     "--disallow-module-loading=no",
                                     "--log-target=file:" + log,
                                     "-L",
                                     socket,
                                     "-L",
                                     sink,
                                     "-L",
                                     source};
    // This is the child's whole environment. Nothing is inherited, so variables of the caller such
    // as PULSE_SERVER can't reach the daemon.
    std::map<std::string, std::string> env = {
        {"HOME", dir_.string()},
        {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
        {"XDG_CONFIG_HOME", (dir_ / "config").string()},
        {"PULSE_RUNTIME_PATH", (dir_ / "runtime").string()},
        {"PULSE_STATE_PATH", (dir_ / "state").string()},
        {"PATH", "/usr/bin:/bin"},
    };
    const pid_t pid = ::fork();
    if (pid < 0) {
        error_ = "fork failed";
        return false;
    }
    if (pid == 0) {
        // The groups go first, because after setuid the process no longer has the right to change
        // them.
        if (nobody && (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
                       ::setuid(nobody->pw_uid) != 0))
            ::_exit(126);
        // Goes with this process, however it ends (set after the change of user, which clears it).
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        std::vector<std::string> envStrings;
        for (const auto& [k, v] : env)
            envStrings.push_back(k + "=" + v);
        // The pointers are taken only when envStrings is complete, since growing the vector could
        // move its strings.
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : envStrings)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        ::execve("/usr/bin/pulseaudio", argv.data(), envp.data());
        ::_exit(127);
    }
    pid_ = pid;
    // The wait ends when the socket file appears or the child exits. Both return true to stop the
    // polling, and pid_ set to -1 tells the second case apart.
    const bool up = waitUntil([&] {
        if (std::filesystem::exists(dir_ / "native"))
            return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        return false;
    });
    // After a time-out pid_ is still set, and the destructor ends the daemon.
    if (pid_ < 0 || !up) {
        std::ifstream in(log);
        error_ = "the sound server did not start: " +
                 std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return false;
    }
    // exportEnvironment() points clients at this file. Without autospawn they can't start a daemon
    // of their own when this one doesn't answer.
    std::ofstream(dir_ / "client.conf") << "autospawn = no\n";
    return true;
}

void PulseTestServer::exportEnvironment() const {
    ::setenv("PULSE_SERVER", address_.c_str(), 1);
    ::setenv("PULSE_CLIENTCONFIG", (dir_ / "client.conf").c_str(), 1);
    ::setenv("PULSE_COOKIE", (dir_ / "cookie").c_str(), 1);
}

// The loop must be running before the first try, because connectOnce() sleeps until the loop
// thread signals it.
bool PulseTestServer::connect() {
    loop_ = pa_threaded_mainloop_new();
    pa_threaded_mainloop_start(loop_);
    // The socket file is there from the daemon's bind, a moment before it listens: a refused
    // first try is asked again while the daemon lives.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        if (connectOnce())
            return true;
        // A daemon that has died won't answer later, so the tries end here; error_ keeps the
        // message of the last one.
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Makes a new context for each try, as one that has failed can't be connected again. context_ is
// set only when the context is ready, so ok() never reports a half-made connection.
bool PulseTestServer::connectOnce() {
    Locked lock(loop_);
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "quilloras-test-control");
    // The cookie file is named here, so that the machine's home directory is never touched.
    ::setenv("PULSE_COOKIE", (dir_ / "cookie").c_str(), 1);
    pa_context* c =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "control", props);
    pa_proplist_free(props);
    // Runs on the loop thread at each change of state and only wakes the waiting loop below, which
    // reads the state itself.
    pa_context_set_state_callback(
        c,
        [](pa_context*, void* loop) {
            pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
        },
        loop_);
    if (pa_context_connect(c, address_.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error_ = "can't connect to the sound server";
        pa_context_unref(c);
        return false;
    }
    // The lock has been held since before the connect, so no change can slip in between reading
    // the state and waiting. The wait gives up the lock while it sleeps.
    for (;;) {
        const pa_context_state_t s = pa_context_get_state(c);
        if (s == PA_CONTEXT_READY)
            break;
        // Failed or terminated. The error text is fetched before the context is released, since it
        // is read from it.
        if (!PA_CONTEXT_IS_GOOD(s)) {
            error_ = std::string("can't connect to the sound server: ") +
                     pa_strerror(pa_context_errno(c));
            pa_context_unref(c);
            return false;
        }
        pa_threaded_mainloop_wait(loop_);
    }
    context_ = c;
    return true;
}

// Calls op under the lock and sleeps until the operation it returns has ended. The callback given
// to that operation has to signal the loop, or this may sleep on. A null operation means that the
// request wasn't sent, and a cancelled one also gives false.
template <typename Op> bool PulseTestServer::run(Op op) {
    Locked lock(loop_);
    pa_operation* o = op();
    if (!o)
        return false;
    while (pa_operation_get_state(o) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(loop_);
    const bool done = pa_operation_get_state(o) == PA_OPERATION_DONE;
    pa_operation_unref(o);
    return done;
}

namespace {

// Carries a result from a callback on the loop thread to the caller. It lives on the caller's
// stack, which works because run() doesn't return while the operation is still running. The
// initial values double as the answer when nothing was sent or the server refused.
struct Answer {
    explicit Answer(pa_threaded_mainloop* l) : loop(l) {}
    pa_threaded_mainloop* loop;
    std::int64_t index = -1;
    bool success = false;
    std::string name;
    std::vector<PulseTestServer::StreamInfo> streams;
    // Wakes run(), which looks at the operation's state again, so a signal for each entry of a
    // list is harmless.
    void done() { pa_threaded_mainloop_signal(loop, 0); }
};

} // namespace

std::int64_t PulseTestServer::loadModule(const std::string& name, const std::string& arguments) {
    Answer a{loop_};
    run([&] {
        return pa_context_load_module(
            context_, name.c_str(), arguments.c_str(),
            [](pa_context*, uint32_t index, void* userdata) {
                // The invalid index is the largest 32-bit value and would turn into 4294967295 in
                // the wider field, so it is left out and -1 stays. Index 0 is a valid module.
                auto* a = static_cast<Answer*>(userdata);
                if (index != PA_INVALID_INDEX)
                    a->index = index;
                a->done();
            },
            &a);
    });
    return a.index;
}

static void successCallback(pa_context*, int success, void* userdata) {
    auto* a = static_cast<Answer*>(userdata);
    a->success = success != 0;
    a->done();
}

// Expects an index from loadModule() or moduleOfSink(). Their -1 would be converted to 4294967295,
// which is PA_INVALID_INDEX and no module.
bool PulseTestServer::unloadModule(std::int64_t index) {
    Answer a{loop_};
    run([&] { return pa_context_unload_module(context_, uint32_t(index), successCallback, &a); });
    return a.success;
}

bool PulseTestServer::setDefaultSink(const std::string& name) {
    Answer a{loop_};
    run([&] { return pa_context_set_default_sink(context_, name.c_str(), successCallback, &a); });
    return a.success;
}

bool PulseTestServer::setDefaultSource(const std::string& name) {
    Answer a{loop_};
    run([&] { return pa_context_set_default_source(context_, name.c_str(), successCallback, &a); });
    return a.success;
}

std::int64_t PulseTestServer::moduleOfSink(const std::string& name) {
    Answer a{loop_};
    run([&] {
        return pa_context_get_sink_info_by_name(
            context_, name.c_str(),
            [](pa_context*, const pa_sink_info* i, int, void* userdata) {
                // The callback comes once with the sink and once more with a null pointer at the
                // end, or only with null when there is no such sink. The second call must not
                // touch the index.
                auto* a = static_cast<Answer*>(userdata);
                if (i && i->owner_module != PA_INVALID_INDEX)
                    a->index = i->owner_module;
                a->done();
            },
            &a);
    });
    return a.index;
}

namespace {

// Joins the two queries of streams(): the first fills devices with names by index, the second
// looks up each stream's device there. Sinks and sources are numbered separately, so one Lookup
// may hold only one of the two kinds.
struct Lookup {
    Answer* answer;
    std::map<uint32_t, std::string> devices;

    void add(pa_proplist* props, uint32_t device, bool corked) {
        // The name has to match exactly, and streams without one are skipped. Other missing
        // properties become empty strings, and so does the name of a device that wasn't in the
        // first list, because operator[] inserts an empty entry.
        const char* app = pa_proplist_gets(props, PA_PROP_APPLICATION_NAME);
        if (!app || answer->name != app)
            return;
        const char* role = pa_proplist_gets(props, PA_PROP_MEDIA_ROLE);
        const char* icon = pa_proplist_gets(props, PA_PROP_APPLICATION_ICON_NAME);
        answer->streams.push_back({role ? role : "", devices[device], icon ? icon : "", corked});
    }
};

} // namespace

std::vector<PulseTestServer::StreamInfo>
PulseTestServer::streams(const std::string& applicationName, bool recordings) {
    Answer a{loop_};
    a.name = applicationName;
    Lookup lookup{&a, {}};
    // Devices must be listed before the streams, as add() resolves names at once. The two queries
    // are separate requests, so the server's state may change between them.
    run([&] {
        if (recordings)
            return pa_context_get_source_info_list(
                context_,
                [](pa_context*, const pa_source_info* i, int, void* userdata) {
                    auto* l = static_cast<Lookup*>(userdata);
                    if (i)
                        l->devices[i->index] = i->name;
                    l->answer->done();
                },
                &lookup);
        return pa_context_get_sink_info_list(
            context_,
            [](pa_context*, const pa_sink_info* i, int, void* userdata) {
                auto* l = static_cast<Lookup*>(userdata);
                if (i)
                    l->devices[i->index] = i->name;
                l->answer->done();
            },
            &lookup);
    });
    run([&] {
        if (recordings)
            return pa_context_get_source_output_info_list(
                context_,
                [](pa_context*, const pa_source_output_info* i, int, void* userdata) {
                    auto* l = static_cast<Lookup*>(userdata);
                    if (i)
                        l->add(i->proplist, i->source, i->corked != 0);
                    l->answer->done();
                },
                &lookup);
        return pa_context_get_sink_input_info_list(
            context_,
            [](pa_context*, const pa_sink_input_info* i, int, void* userdata) {
                auto* l = static_cast<Lookup*>(userdata);
                if (i)
                    l->add(i->proplist, i->sink, i->corked != 0);
                l->answer->done();
            },
            &lookup);
    });
    return a.streams;
}

PulseTestServer::Stream::~Stream() {
    // The callbacks hold a bare pointer to this object and libpulse may keep the stream for a
    // while after the disconnect, so they are cleared first, with the lock keeping the loop thread
    // out.
    Locked lock(server_->loop_);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
}

std::unique_ptr<PulseTestServer::Stream> PulseTestServer::record(const std::string& source) {
    auto s = std::make_unique<Stream>();
    s->server_ = this;
    s->record_ = true;
    // Held until the stream is set up, so no callback runs before then. The stream is returned
    // while still connecting, and frames() stays 0 until the first audio arrives.
    Locked lock(loop_);
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 48000, 1};
    s->stream_ = pa_stream_new(context_, "monitor", &spec, nullptr);
    pa_stream_set_read_callback(
        s->stream_,
        [](pa_stream* st, std::size_t, void* userdata) {
            auto* self = static_cast<Stream*>(userdata);
            const void* data;
            std::size_t n;
            // Takes all that is buffered; a size of 0 means empty. Null data with a size is a hole
            // in the recording, which counts as frames but not as loud ones, and still has to be
            // dropped to move on.
            while (pa_stream_peek(st, &data, &n) == 0 && n > 0) {
                if (data) {
                    const auto* f = static_cast<const float*>(data);
                    std::uint64_t loud = 0;
                    // An amplitude of 0.01 is -40 dB, as 20 * log10(0.01) = -40.
                    for (std::size_t i = 0; i < n / sizeof(float); ++i)
                        loud += std::fabs(f[i]) > 0.01f;
                    self->loud_ += loud;
                }
                self->frames_ += n / sizeof(float);
                pa_stream_drop(st);
            }
        },
        s.get());
    // Only the last field, the fragment size, matters for recording; -1 leaves the others to the
    // server. 10 ms is 480 frames of 4 bytes at 48000 Hz, so 1920 bytes.
    pa_buffer_attr attr{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1),
                        uint32_t(pa_usec_to_bytes(10 * PA_USEC_PER_MSEC, &spec))};
    pa_stream_connect_record(s->stream_, source.c_str(), &attr, PA_STREAM_ADJUST_LATENCY);
    return s;
}

std::unique_ptr<PulseTestServer::Stream> PulseTestServer::play(const std::string& role,
                                                               const std::string& sink) {
    auto s = std::make_unique<Stream>();
    s->server_ = this;
    Locked lock(loop_);
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, 48000, 1};
    pa_proplist* props = pa_proplist_new();
    // With no role the property is left unset, and streams() shows it as an empty string.
    if (!role.empty())
        pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, role.c_str());
    s->stream_ = pa_stream_new_with_proplist(context_, "call", &spec, nullptr, props);
    pa_proplist_free(props);
    pa_stream_set_write_callback(
        s->stream_,
        [](pa_stream* st, std::size_t bytes, void* userdata) {
            auto* self = static_cast<Stream*>(userdata);
            void* data;
            // pa_stream_begin_write may lower n to the room it really gives, so the silence, the
            // write and the frame count all use n and not bytes. The buffer is libpulse's own,
            // hence no free callback.
            std::size_t n = bytes;
            if (pa_stream_begin_write(st, &data, &n) < 0 || !data)
                return;
            std::memset(data, 0, n);
            pa_stream_write(st, data, n, nullptr, 0, PA_SEEK_RELATIVE);
            self->frames_ += n / sizeof(float);
        },
        s.get());
    // Here the second field, the target length, sets the latency: again 1920 bytes, or 10 ms.
    pa_buffer_attr attr{uint32_t(-1), uint32_t(pa_usec_to_bytes(10 * PA_USEC_PER_MSEC, &spec)),
                        uint32_t(-1), uint32_t(-1), uint32_t(-1)};
    pa_stream_connect_playback(s->stream_, sink.empty() ? nullptr : sink.c_str(), &attr,
                               PA_STREAM_ADJUST_LATENCY, nullptr, nullptr);
    return s;
}

std::unique_ptr<PulseTestServer::Stream> PulseTestServer::clock(const std::string& sink) {
    auto s = play("", sink);
    // The lock is taken for each check and not around the wait, since the loop thread needs it to
    // bring the stream up. A failed stream ends this wait too.
    waitUntil([&] {
        Locked lock(loop_);
        return pa_stream_get_state(s->stream_) != PA_STREAM_CREATING;
    });
    // Frames are counted once the server asks for data, so the stream is in use before the sink is
    // suspended. The counter is atomic and needs no lock.
    waitUntil([&] { return s->frames() > 0; });
    // Suspending and resuming restarts the sink's clock, now with the short blocks.
    Answer a{loop_};
    // 1 suspends and 0 resumes. run() waits for each answer, so the two reach the server in this
    // order.
    for (int suspend : {1, 0})
        run([&] {
            return pa_context_suspend_sink_by_name(context_, sink.c_str(), suspend, successCallback,
                                                   &a);
        });
    return s;
}
