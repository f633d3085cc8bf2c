/*
 * Keeps an upload as a recording and a tone in one directory, both named from a voice key that is
 * checked before it becomes part of a path. The recording is written before the tone, and a failed
 * tone takes the recording with it. Failed writes and reads surface as runtime errors, while a
 * failed deletion is ignored.
 */
#include "UploadFiles.h"

#include "DurableFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace {

// Voice keys are made by the store ("V" and hex digits); anything else never names a file.
void checkKey(const std::string& key) {
    // Neither dot nor slash is in the allowed set, so a key cannot lead out of the directory.
    if (key.empty() || key.size() > 64 ||
        key.find_first_not_of("0123456789abcdefVT") != std::string::npos)
        throw std::runtime_error("uploads: not a voice key");
}

} // namespace

void UploadFiles::write(const std::filesystem::path& file, const std::string& bytes) const {
    try {
        writeWholeFile(file.string() + ".tmp", file, bytes);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string("uploads: ") + e.what());
    }
}

void UploadFiles::put(const std::string& voiceKey, const std::string& recording,
                      const std::string& tone) const {
    checkKey(voiceKey);
    std::error_code ec;
    std::filesystem::create_directories(directory_, ec);
    if (ec)
        throw std::runtime_error("uploads: cannot create " + directory_.string() + ": " +
                                 ec.message());
    write(directory_ / (voiceKey + ".recording.wav"), recording);
    try {
        write(directory_ / (voiceKey + ".wav"), tone);
    } catch (...) {
        // Drops the recording already written; the bare throw then passes on the original error.
        remove(voiceKey);
        throw;
    }
}

std::string UploadFiles::tone(const std::string& voiceKey) const {
    checkKey(voiceKey);
    const auto file = directory_ / (voiceKey + ".wav");
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        throw std::runtime_error("uploads: cannot read " + file.string());
    // An empty file is refused too, so no caller gets zero bytes as a tone.
    if (bytes.empty())
        throw std::runtime_error("uploads: " + file.string() + " is missing or empty");
    return bytes;
}

void UploadFiles::remove(const std::string& voiceKey) const {
    checkKey(voiceKey);
    // The code is not looked at, so a failure on the first file does not keep the second from
    // being tried.
    std::error_code ec;
    std::filesystem::remove(directory_ / (voiceKey + ".recording.wav"), ec);
    std::filesystem::remove(directory_ / (voiceKey + ".wav"), ec);
}
