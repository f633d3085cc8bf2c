#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

/// A private PulseAudio daemon for one test or benchmark program: started with no default
/// script, its native socket and its state in a temporary directory, null sinks and sources
/// for devices, nothing of the machine's own sound set-up. PulseAudio refuses to run as root
/// outside system mode, so under root it runs as the unprivileged user "nobody".
///
/// The control side speaks to it through libpulse like any client: modules are loaded and
/// unloaded, streams of other applications are played (a phone call) and recorded (a sink's
/// monitor).
class PulseTestServer {
  public:
    /// Starts the daemon with one null sink (sinkName) and one null source (sourceName), the
    /// defaults. Check ok() before use.
    PulseTestServer();
    ~PulseTestServer();
    PulseTestServer(const PulseTestServer&) = delete;
    PulseTestServer& operator=(const PulseTestServer&) = delete;

    bool ok() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }
    /// The address libpulse clients are given: "unix:<directory>/native".
    const std::string& address() const { return address_; }
    static constexpr const char* sinkName = "quilloras_test_sink";
    static constexpr const char* sourceName = "quilloras_test_mic";

    /// Points this process's libpulse clients at the daemon (PULSE_SERVER, a cookie and a
    /// client configuration of its own directory), ALSA's pulse plugin included.
    void exportEnvironment() const;

    /// Module index, or -1.
    std::int64_t loadModule(const std::string& name, const std::string& arguments);
    bool unloadModule(std::int64_t index);
    bool setDefaultSink(const std::string& name);
    bool setDefaultSource(const std::string& name);
    /// The index of the module that made the named sink, or -1.
    std::int64_t moduleOfSink(const std::string& name);
    /// The streams of the named application, in the server's order: its playback streams (sink
    /// inputs) or its recordings (source outputs).
    struct StreamInfo {
        std::string role;
        std::string device; // the sink or source's name
        std::string iconName;
        bool corked = false;
    };
    std::vector<StreamInfo> streams(const std::string& applicationName, bool recordings = false);

    /// A stream of another application. A recording counts the frames it is given and how many
    /// of them are louder than -40 dB; a playback stream plays silence.
    class Stream {
      public:
        ~Stream();
        std::uint64_t frames() const { return frames_.load(); }
        std::uint64_t loudFrames() const { return loud_.load(); }

      private:
        friend class PulseTestServer;
        PulseTestServer* server_ = nullptr;
        pa_stream* stream_ = nullptr;
        bool record_ = false;
        std::atomic<std::uint64_t> frames_{0};
        std::atomic<std::uint64_t> loud_{0};
    };
    /// Records from a source (a sink's monitor is "<sink>.monitor").
    std::unique_ptr<Stream> record(const std::string& source);
    /// Plays silence with the given media role (none when empty) on a sink (the default when
    /// empty), asking for a short latency.
    std::unique_ptr<Stream> play(const std::string& role, const std::string& sink = "");
    /// A null sink with no stream that asks for a short latency renders ahead in blocks of two
    /// seconds, and a stream joining it is heard only after the block. This keeps the sink
    /// clocked in short blocks, as a sound card is, while the returned silent stream lives.
    std::unique_ptr<Stream> clock(const std::string& sink);

    /// Polls the condition until it holds or the time has passed; returns it.
    static bool waitUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

  private:
    bool start();
    bool connect();
    bool connectOnce();
    template <typename Op> bool run(Op op);

    std::filesystem::path dir_;
    std::string address_;
    std::string error_;
    int pid_ = -1;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};
