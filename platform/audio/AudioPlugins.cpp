/*
 * Finds and loads the two audio plugins with dlopen and keeps the function table each one returns.
 * The first request for a plugin locates its library, binds it, calls its entry function and
 * publishes the result in an atomic pointer; later requests just read that pointer. The loaded
 * checks read the same pointer and never start a load.
 */
#include "AudioPlugins.h"

#include "Log.h"

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

/// An installed program finds its plugins in bin/<relative libdir>/quilloras; one run from the
/// build tree finds them where the build put them.
std::string locate(const char* file) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path installed = exe.parent_path() / QUILLORAS_AUDIO_PLUGIN_RELATIVE_DIR / file;
        // Without a regular file here, or when the link cannot be read, the build tree path below
        // is returned unchecked; dlopen then reports a missing one.
        if (fs::is_regular_file(installed, ec))
            return installed.lexically_normal().string();
    }
    return (fs::path(QUILLORAS_AUDIO_PLUGIN_BUILD_DIR) / file).string();
}

template <class Table> struct Plugin {
    const char* file;
    const char* entry;
    std::once_flag once;
    std::atomic<const Table*> table{nullptr};

    const Table* get() {
        // A failed load also completes the call_once, so it is logged once and each later call
        // returns nullptr without trying again.
        std::call_once(once, [this] {
            const std::string path = locate(file);
            // Local binding: the plugin's libraries stay out of the program's namespace.
            void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                QLOG_ERROR("audio: cannot load %s: %s", path.c_str(), dlerror());
                return;
            }
            using Entry = const Table* (*)();
            auto fn = reinterpret_cast<Entry>(dlsym(handle, entry));
            if (!fn) {
                QLOG_ERROR("audio: %s has no %s", path.c_str(), entry);
                return;
            }
            QLOG("audio: loaded %s", path.c_str());
            // The handle is never closed, which keeps the table and its functions valid.
            table.store(fn(), std::memory_order_release);
        });
        return table.load(std::memory_order_acquire);
    }
};

Plugin<AudioSoundPlugin> gSound{"libquilloras-audio-sound.so", QUILLORAS_AUDIO_SOUND_ENTRY, {}, {}};
Plugin<AudioMidiPlugin> gMidi{"libquilloras-audio-midi.so", QUILLORAS_AUDIO_MIDI_ENTRY, {}, {}};

} // namespace

namespace AudioPlugins {

const AudioSoundPlugin* sound() {
    return gSound.get();
}

const AudioMidiPlugin* midi() {
    return gMidi.get();
}

bool soundLoaded() {
    return gSound.table.load(std::memory_order_acquire) != nullptr;
}

bool midiLoaded() {
    return gMidi.table.load(std::memory_order_acquire) != nullptr;
}

} // namespace AudioPlugins
