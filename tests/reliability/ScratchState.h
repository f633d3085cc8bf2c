/*
 * Each instance builds its own directory tree and points the process-wide Directories and
 * Properties at it, so only one should be alive at a time: a second takes over the redirection,
 * and whichever is destroyed first resets it for both.
 */
#pragma once

// Private documents and temporary directories and a settings store with only the given
// settings, for one test; everything is put back and removed afterwards.

#include "Properties.h"

#include "Directories.h"
#include "Log.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>

class ScratchState {
  public:
    explicit ScratchState(std::map<std::string, std::string> settings = {}) {
        static std::atomic<int> counter{0};
        // The process id keeps parallel test processes apart and the counter keeps instances
        // within one apart: process 812 gets names ending in 812-0, then 812-1.
        root_ = std::filesystem::temp_directory_path() /
                ("quilloras-reliability-" + std::to_string(::getpid()) + "-" +
                 std::to_string(counter++));
        // Process ids are reused, so a tree left by a run that crashed could have this name.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(documents());
        std::filesystem::create_directories(temporary());
        Directories::redirect(documents(), temporary());
        Properties::setPropertiesFilePath(root_ / "no-settings.plist");
        Properties::resetSharedInstance();
        Properties::sharedInstance().updatePropertiesFrom(settings);
    }
    ~ScratchState() {
        Log::setSink({});
        Properties::resetSharedInstance();
        Properties::setPropertiesFilePath(std::nullopt);
        Directories::reset();
        // Removed last, once nothing is redirected into the tree any more.
        std::filesystem::remove_all(root_);
    }
    ScratchState(const ScratchState&) = delete;
    ScratchState& operator=(const ScratchState&) = delete;

    std::filesystem::path root() const { return root_; }
    std::filesystem::path documents() const { return root_ / "documents"; }
    std::filesystem::path temporary() const { return root_ / "temp"; }

  private:
    std::filesystem::path root_;
};
