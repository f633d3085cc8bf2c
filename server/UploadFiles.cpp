#include "UploadFiles.h"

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
    if (key.empty() || key.size() > 64 ||
        key.find_first_not_of("0123456789abcdefVT") != std::string::npos)
        throw std::runtime_error("uploads: not a voice key");
}

} // namespace

void UploadFiles::write(const std::filesystem::path& file, const std::string& bytes) const {
    const auto temp = file.string() + ".tmp";
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw std::runtime_error("uploads: cannot write " + temp + ": " + std::strerror(errno));
    std::size_t done = 0;
    int failure = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failure = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (!failure && ::fsync(fd) != 0)
        failure = errno;
    if (::close(fd) != 0 && !failure)
        failure = errno;
    if (!failure && ::rename(temp.c_str(), file.c_str()) != 0)
        failure = errno;
    if (failure) {
        ::unlink(temp.c_str());
        throw std::runtime_error("uploads: cannot write " + file.string() + ": " +
                                 std::strerror(failure));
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
    if (bytes.empty())
        throw std::runtime_error("uploads: " + file.string() + " is missing or empty");
    return bytes;
}

void UploadFiles::remove(const std::string& voiceKey) const {
    checkKey(voiceKey);
    std::error_code ec;
    std::filesystem::remove(directory_ / (voiceKey + ".recording.wav"), ec);
    std::filesystem::remove(directory_ / (voiceKey + ".wav"), ec);
}
