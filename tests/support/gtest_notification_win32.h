// GoogleTest's Notification for the Windows builds, included before every
// source of the tests there. GoogleTest builds its own on std::mutex and
// std::condition_variable, which the C++ library of mingw-w64's win32
// thread model does not have; it uses a Notification only to start threads
// of its own tests, so a flag that is waited for by spinning does.
#pragma once

#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

class Notification {
  public:
    Notification() = default;
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { notified_.store(true, std::memory_order_release); }
    void WaitForNotification() {
        while (!notified_.load(std::memory_order_acquire)) {
        }
    }

  private:
    std::atomic<bool> notified_{false};
};

} // namespace testing::internal
