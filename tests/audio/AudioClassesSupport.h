#pragma once

#include "AudioTestSupport.h"

#include "Directories.h"
#include "NotificationCenter.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace audiotest {

/// Counts a named notification (posted on any thread) while it lives.
class NotificationCounter {
  public:
    explicit NotificationCounter(const std::string& name)
        : id_(NotificationCenter::defaultCenter().addObserver(name, [this](const Notification& n) {
              ++count;
              withObject += n.object.has_value() ? 1 : 0;
          })) {}
    ~NotificationCounter() { NotificationCenter::defaultCenter().removeObserver(id_); }
    std::atomic<int> count{0};
    std::atomic<int> withObject{0};

  private:
    NotificationCenter::ObserverId id_;
};

/// Standard output and error of the code under test, captured while it lives.
class CapturedOutput {
  public:
    CapturedOutput() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    ~CapturedOutput() {
        if (!done_)
            take();
    }
    /// Stops capturing; out and err then hold what was printed.
    void take() {
        std::fflush(stdout);
        std::fflush(stderr);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        done_ = true;
    }
    std::string out, err;

  private:
    bool done_ = false;
};

/// AudioTest with the temporary directory pointed into the scratch directory (whose name has
/// a space).
class AudioClassesTest : public AudioTest {
  protected:
    void SetUp() override {
        AudioTest::SetUp();
        Directories::redirect(scratch.path() / "docs", scratch.path() / "tmp dir");
        std::filesystem::create_directories(scratch.path() / "tmp dir");
    }
    void TearDown() override {
        AudioTest::TearDown();
        Directories::reset();
    }
};

} // namespace audiotest
