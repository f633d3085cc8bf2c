#pragma once

// Tells whether anything opened one of a set of FIFOs for reading, and keeps such an open from
// hanging the test: a watcher keeps trying to open each FIFO's writing end, which succeeds only
// while a reader holds it open (and releases a reader blocked in open, which then reads the end
// of the file). Code that should never open them is tested to have opened none.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class FifoWatch {
  public:
    explicit FifoWatch(std::vector<std::filesystem::path> fifos) : fifos_(std::move(fifos)) {
        for (const auto& fifo : fifos_)
            ::mkfifo(fifo.c_str(), 0600);
        thread_ = std::thread([this] {
            while (!stop_) {
                for (const auto& fifo : fifos_) {
                    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) {
                        ::close(fd); // the reader sees the end of the file
                        std::lock_guard lock(mutex_);
                        opened_.insert(fifo.filename().string());
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~FifoWatch() {
        stop_ = true;
        thread_.join();
    }
    /// File names of the FIFOs something opened.
    std::set<std::string> opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }

  private:
    std::vector<std::filesystem::path> fifos_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::set<std::string> opened_;
    std::thread thread_;
};
