#pragma once

#include "Result.h"

#include <filesystem>
#include <string>

/// Uploads kept as files in a directory instead of in the store's rows: a directory that
/// server processes on several machines share (a network file system), so that the database
/// holds no recordings. Each upload is two files named by its voice key, the recording and
/// the tone made from it, written whole and synced under a temporary name, then renamed.
class UploadFiles {
  public:
    explicit UploadFiles(std::filesystem::path directory) : directory_(std::move(directory)) {}

    /// Writes both files; fails, leaving neither, when it cannot.
    Result<void> put(const std::string& voiceKey, const std::string& recording,
                     const std::string& tone) const;
    /// The tone of an upload; fails when its file cannot be read.
    Result<std::string> tone(const std::string& voiceKey) const;
    /// Removes both files; a file already gone is no error.
    void remove(const std::string& voiceKey) const;
    const std::filesystem::path& directory() const { return directory_; }

  private:
    Result<void> write(const std::filesystem::path& file, const std::string& bytes) const;
    std::filesystem::path directory_;
};
