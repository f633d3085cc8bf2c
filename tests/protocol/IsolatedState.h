#pragma once

// Gives a test its own documents and temporary directories and a fresh Properties store with
// the given settings, and puts everything back afterwards. No test touches the real home.

#include "Properties.h"

#include "Directories.h"
#include "Files.h"
#include "Log.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>

class IsolatedState {
  public:
    using Setting = std::pair<const std::string, std::string>;

    IsolatedState() : IsolatedState(std::initializer_list<Setting>{}) {}
    explicit IsolatedState(std::initializer_list<Setting> settings) : settings_(settings) {
        static std::atomic<int> counter{0};
        root_ = std::filesystem::temp_directory_path() /
                ("quilloras-wire-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(documents());
        std::filesystem::create_directories(temporary());
        Directories::redirect(documents(), temporary());
        // No shipped settings: every test says which ones it needs.
        Properties::setPropertiesFilePath(root_ / "no-settings.plist");
        newRun();
    }
    ~IsolatedState() {
        Log::setSink({});
        Properties::resetSharedInstance();
        Properties::setPropertiesFilePath(std::nullopt);
        Directories::reset();
        std::filesystem::remove_all(root_);
    }
    IsolatedState(const IsolatedState&) = delete;
    IsolatedState& operator=(const IsolatedState&) = delete;

    /// What a fresh start of the app sees: a new store with the settings, the files as they are.
    Properties& newRun() {
        Properties::resetSharedInstance();
        Properties& p = Properties::sharedInstance();
        p.updatePropertiesFrom(settings_);
        return p;
    }
    void setSetting(const std::string& key, const std::string& value) {
        settings_[key] = value;
        Properties::sharedInstance().updatePropertiesFrom({{key, value}});
    }

    std::filesystem::path root() const { return root_; }
    std::filesystem::path documents() const { return root_ / "documents"; }
    std::filesystem::path temporary() const { return root_ / "temp"; }
    std::optional<std::string> subscriberFile() const {
        auto content = Files::readAll(documents() / "subscriberid");
        return content ? std::optional(std::move(*content)) : std::nullopt;
    }

  private:
    std::filesystem::path root_;
    std::map<std::string, std::string> settings_;
};
