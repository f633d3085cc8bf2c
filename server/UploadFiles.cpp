/*
 * Keeps the two files of an upload under names built from its voice key. put writes the recording
 * and then the tone, tone reads back only the latter, and remove deletes both. Each of them checks
 * the key before making a path of it.
 */
#include "UploadFiles.h"

#include "DurableFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace {

// Voice keys are made by the store ("V" and hex digits); anything else never names a file.
Result<void> checkKey(const std::string& key) {
    // Neither a dot nor a slash passes, so a key cannot lead out of the directory.
    if (key.empty() || key.size() > 64 ||
        key.find_first_not_of("0123456789abcdefVT") != std::string::npos)
        return fail("uploads: not a voice key");
    return {};
}

} // namespace

Result<void> UploadFiles::write(const std::filesystem::path& file, const std::string& bytes) const {
    // The temporary file lies beside the final one, which keeps the rename within one directory.
    if (auto written = writeWholeFile(file.string() + ".tmp", file, bytes); !written)
        return fail("uploads: " + written.error());
    return {};
}

Result<void> UploadFiles::put(const std::string& voiceKey, const std::string& recording,
                              const std::string& tone) const {
    if (auto key = checkKey(voiceKey); !key)
        return key;
    std::error_code ec;
    std::filesystem::create_directories(directory_, ec);
    if (ec)
        return fail("uploads: cannot create " + directory_.string() + ": " + ec.message());
    if (auto written = write(directory_ / (voiceKey + ".recording.wav"), recording); !written)
        return written;
    // The recording is already in place here, so a failure has to take it back.
    if (auto written = write(directory_ / (voiceKey + ".wav"), tone); !written) {
        remove(voiceKey);
        return written;
    }
    return {};
}

Result<std::string> UploadFiles::tone(const std::string& voiceKey) const {
    if (auto key = checkKey(voiceKey); !key)
        return fail(key.error());
    const auto file = directory_ / (voiceKey + ".wav");
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that did not open ends here; one that opened but holds nothing is caught by the next
    // check.
    if (!in.good() && !in.eof())
        return fail("uploads: cannot read " + file.string());
    if (bytes.empty())
        return fail("uploads: " + file.string() + " is missing or empty");
    return bytes;
}

void UploadFiles::remove(const std::string& voiceKey) const {
    if (!checkKey(voiceKey))
        return;
    std::error_code ec;
    // With an error code instead of an exception, the second file is tried even when the first
    // cannot be deleted.
    std::filesystem::remove(directory_ / (voiceKey + ".recording.wav"), ec);
    std::filesystem::remove(directory_ / (voiceKey + ".wav"), ec);
}
