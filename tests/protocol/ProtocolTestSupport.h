/*
 * Isolates the process-wide state that protocol tests touch: SetUp redirects the directories and
 * resets the settings, and TearDown undoes both before deleting the files.
 */
#pragma once

#include "Properties.h"
#include "ResponseWriter.h"

#include "Directories.h"
#include "Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

/// Quiet log, a private documents directory and a fresh Properties store per test.
class ProtocolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::setEnabled(false);
        std::random_device random;
        dir_ = std::filesystem::temp_directory_path() /
               ("quilloras-protocol-test-" + std::to_string(random()));
        std::filesystem::create_directories(dir_ / "documents");
        std::filesystem::create_directories(dir_ / "tmp");
        Directories::redirect(dir_ / "documents", dir_ / "tmp");
        // Clears a path left by an earlier test; the reset then makes the next sharedInstance()
        // call start over.
        Properties::setPropertiesFilePath(std::nullopt);
        Properties::resetSharedInstance();
    }
    void TearDown() override {
        Properties::resetSharedInstance();
        Properties::setPropertiesFilePath(std::nullopt);
        Directories::reset();
        // Drops the sink, which holds this fixture's pointer, before the fixture is destroyed.
        Log::setSink({});
        Log::setEnabled(true);
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing.
        std::filesystem::remove_all(dir_, ec);
    }

    /// Captures log lines until the test ends.
    std::vector<std::string>& captureLog() {
        Log::setEnabled(true);
        Log::setSink([this](std::string_view line) { log_.emplace_back(line); });
        return log_;
    }

    std::filesystem::path dir_;
    std::vector<std::string> log_;
};
