#pragma once

#include "Result.h"

#include <atomic>
#include <mutex>
#include <string>

/// Plugins: libraries of this project that carry large third-party libraries (the audio stack,
/// the HTTP transport) and are opened with dlopen the first time they are needed, so that a
/// launch does not map what it does not use yet. They are built into lib/quilloras of the build
/// tree and installed into <libdir>/quilloras; a program finds them next to where it was
/// installed, else in the build tree it was built in.
namespace Plugins {

/// Where the plugin file (e.g. "libquilloras-http.so") is looked for first: the directory
/// relative to the running program's own.
std::string installedPath(const char* file);
/// The path the plugin file is loaded from.
std::string locate(const char* file);

/// Opens the plugin file and looks up its entry, a function without arguments that returns the
/// plugin's table, or an error saying why either failed. path is where it was looked for. The
/// library stays loaded for the life of the process.
Result<void*> entry(const char* file, const char* entry, std::string& path);
/// Logs the outcome of loading a plugin for what ("audio", "http").
void report(const char* what, const std::string& path, const std::string& error);

} // namespace Plugins

/// A plugin loaded at most once per process, on the first get(), by whichever thread asks
/// first (others asking meanwhile wait for it). A failure is logged once and remembered.
template <class Table> class LazyPlugin {
  public:
    /// what names the plugin's user in the log ("audio", "http").
    LazyPlugin(const char* what, const char* file, const char* entry)
        : what_(what), file_(file), entry_(entry) {}

    /// The plugin's table, loading it now if need be; nullptr when it cannot be loaded.
    const Table* get() {
        std::call_once(once_, [this] {
            std::string path;
            using Entry = const Table* (*)();
            const Result<void*> found = Plugins::entry(file_, entry_, path);
            const auto fn = found ? reinterpret_cast<Entry>(*found) : nullptr;
            if (!found)
                error_ = found.error();
            const Table* table = fn ? fn() : nullptr;
            if (fn && !table)
                error_ = path + ": " + entry_ + " gave no table";
            Plugins::report(what_, path, error_);
            table_.store(table, std::memory_order_release);
        });
        return table_.load(std::memory_order_acquire);
    }
    /// Whether it has been loaded so far; loads nothing.
    bool loaded() const { return table_.load(std::memory_order_acquire) != nullptr; }
    /// Why it could not be loaded; only after get() returned nullptr.
    const std::string& error() const { return error_; }

  private:
    const char* what_;
    const char* file_;
    const char* entry_;
    std::once_flag once_;
    std::atomic<const Table*> table_{nullptr};
    std::string error_;
};
